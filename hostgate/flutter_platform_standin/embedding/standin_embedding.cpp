// Stand-in for the Flutter Windows embedding's plugin registrar and messenger,
// with the driver entries that let tests play the engine's part.

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "flutter_messenger.h"
#include "flutter_plugin_registrar.h"
#include "flutter_standin_driver.h"

// The token handed out with one delivered message. It lives on the stack of
// FlutterStandinDeliverMessage and is valid only while the delivery runs.
struct FlutterDesktopMessageResponseHandle {
  // responses counts every SendResponse for this message, so the driver can return the count and
  // later answers can be refused.
  FlutterDesktopBinaryReply on_reply = nullptr;
  void* user_data = nullptr;
  int responses = 0;
};

struct FlutterDesktopMessenger {
  struct Callback {
    FlutterDesktopMessageCallback function = nullptr;
    void* user_data = nullptr;
  };
  // std::less<> lets find look up a const char* channel name without constructing a std::string.
  std::map<std::string, Callback, std::less<>> callbacks;
  // Handles of messages that are being delivered and may still be answered.
  std::set<const FlutterDesktopMessageResponseHandle*> awaiting_response;
};

struct FlutterDesktopPluginRegistrar {
  // The messenger is embedded by value, so the pointer GetMessenger returns lives exactly as long
  // as the registrar.
  FlutterDesktopMessenger messenger;
  FlutterDesktopOnPluginRegistrarDestroyed on_destroyed = nullptr;
};

namespace {

// Every registrar the stand-in has created and not yet destroyed; it owns them.
std::map<FlutterDesktopPluginRegistrarRef,
         std::unique_ptr<FlutterDesktopPluginRegistrar>>&
LiveRegistrars() {
  // This function-local static is built on first use. Handles passed in are checked against its
  // keys before they are dereferenced.
  static std::map<FlutterDesktopPluginRegistrarRef,
                  std::unique_ptr<FlutterDesktopPluginRegistrar>>
      registrars;
  return registrars;
}

bool IsLive(FlutterDesktopPluginRegistrarRef registrar) {
  return LiveRegistrars().count(registrar) != 0;
}

void ReportMisuse(const char* what) {
  // Misuse is only reported on stderr, and the offending call then does nothing.
  std::fprintf(stderr, "flutter stand-in: %s\n", what);
}

// Removes a handle from the awaiting set when the delivery ends, on every path.
class AwaitingResponse {
 public:
  // The handle is inserted on construction and erased on destruction. Once delivery returns or
  // unwinds, a response using this handle is refused.
  AwaitingResponse(FlutterDesktopMessenger& messenger,
                   const FlutterDesktopMessageResponseHandle& handle)
      : messenger_(messenger), handle_(handle) {
    messenger_.awaiting_response.insert(&handle_);
  }
  ~AwaitingResponse() { messenger_.awaiting_response.erase(&handle_); }
  // Copying is deleted so that each insert is matched by exactly one erase.
  AwaitingResponse(const AwaitingResponse&) = delete;
  AwaitingResponse& operator=(const AwaitingResponse&) = delete;

 private:
  FlutterDesktopMessenger& messenger_;
  const FlutterDesktopMessageResponseHandle& handle_;
};

}  // namespace

extern "C" {

FlutterDesktopMessengerRef FlutterDesktopPluginRegistrarGetMessenger(
    FlutterDesktopPluginRegistrarRef registrar) {
  if (!IsLive(registrar)) {
    ReportMisuse("messenger requested for an unknown registrar");
    return nullptr;
  }
  return &registrar->messenger;
}

void FlutterDesktopPluginRegistrarSetDestructionHandler(
    FlutterDesktopPluginRegistrarRef registrar,
    FlutterDesktopOnPluginRegistrarDestroyed callback) {
  if (!IsLive(registrar)) {
    ReportMisuse("destruction handler set on an unknown registrar");
    return;
  }
  // Replaces any earlier handler; a null callback clears it.
  registrar->on_destroyed = callback;
}

void FlutterDesktopMessengerSetCallback(FlutterDesktopMessengerRef messenger,
                                        const char* channel,
                                        FlutterDesktopMessageCallback callback,
                                        void* user_data) {
  if (messenger == nullptr || channel == nullptr) {
    ReportMisuse("callback set without a messenger or a channel name");
    return;
  }
  if (callback == nullptr) {
    // Removing a channel that has no callback does nothing.
    messenger->callbacks.erase(channel);
    return;
  }
  // operator[] inserts or overwrites, which keeps one callback per channel.
  messenger->callbacks[channel] = {callback, user_data};
}

void FlutterDesktopMessengerSendResponse(
    FlutterDesktopMessengerRef messenger,
    const FlutterDesktopMessageResponseHandle* handle,
    const uint8_t* data,
    size_t data_length) {
  // A handle is accepted only while its delivery runs and only on the messenger that delivered it.
  if (messenger == nullptr ||
      messenger->awaiting_response.count(handle) == 0) {
    ReportMisuse("response for a message that is not awaiting one");
    return;
  }
  // The handle is one of ours, alive on the delivering stack frame.
  auto& pending = const_cast<FlutterDesktopMessageResponseHandle&>(*handle);
  // The count rises before the duplicate check, so a second answer is still counted for the driver
  // even though its data is dropped.
  ++pending.responses;
  if (pending.responses > 1) {
    ReportMisuse("second response to one message");
    return;
  }
  if (pending.on_reply != nullptr) {
    // A zero length always arrives as a null pointer, whatever data was passed.
    pending.on_reply(data_length == 0 ? nullptr : data, data_length,
                     pending.user_data);
  }
}

FlutterDesktopPluginRegistrarRef FlutterStandinCreateRegistrar(void) {
  auto registrar = std::make_unique<FlutterDesktopPluginRegistrar>();
  FlutterDesktopPluginRegistrarRef handle = registrar.get();
  // The map owns the registrar; the raw pointer serves both as the key and as the handle returned.
  LiveRegistrars().emplace(handle, std::move(registrar));
  return handle;
}

int FlutterStandinDeliverMessage(FlutterDesktopPluginRegistrarRef registrar,
                                 const char* channel,
                                 const uint8_t* message,
                                 size_t message_size,
                                 FlutterDesktopBinaryReply on_reply,
                                 void* user_data) {
  // Returns -1 for an unknown registrar, a null channel or a channel with no callback. Otherwise
  // it returns the responses made during the callback; 0 means none, and none can follow later.
  if (!IsLive(registrar) || channel == nullptr) {
    return -1;
  }
  FlutterDesktopMessenger& messenger = registrar->messenger;
  const auto found = messenger.callbacks.find(channel);
  if (found == messenger.callbacks.end()) {
    return -1;
  }
  // Copy: the callback may replace or remove its own registration.
  const FlutterDesktopMessenger::Callback callback = found->second;

  FlutterDesktopMessageResponseHandle handle;
  handle.on_reply = on_reply;
  handle.user_data = user_data;
  // This must exist before the callback runs so that SendResponse finds the handle in the set.
  AwaitingResponse awaiting(messenger, handle);

  FlutterDesktopMessage delivered{};
  delivered.struct_size = sizeof delivered;
  delivered.channel = channel;
  delivered.message = message;
  delivered.message_size = message_size;
  delivered.response_handle = &handle;
  callback.function(&messenger, &delivered, callback.user_data);
  return handle.responses;
}

int FlutterStandinDestroyRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  auto& registrars = LiveRegistrars();
  const auto found = registrars.find(registrar);
  if (found == registrars.end()) {
    return -1;
  }
  // The handler runs while the registrar is still live, so it can still get the messenger and
  // clear its callbacks.
  if (registrar->on_destroyed != nullptr) {
    registrar->on_destroyed(registrar);
  }
  // The count is taken after the handler has run; the erase then frees the registrar and its
  // messenger.
  const int left_over = static_cast<int>(registrar->messenger.callbacks.size());
  registrars.erase(found);
  return left_over;
}

}  // extern "C"
