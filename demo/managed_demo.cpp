// A small stand-in for the managed program: it takes one argument and runs until it
// is ended. Builds that pin no digest of their own accept exactly this program, so a
// fresh checkout can start and stop something real through the helper.
#include <chrono>
#include <thread>

int main(int, char**) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}
