/*
 * Supplies the error category behind body_too_large_for_memory() as one function-local static
 * instance, so every such error code shares the same category object.
 */
#include "service/hub/http1_bodies.h"

namespace hub {
namespace {

class BodyMemoryCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "request body"; }
  std::string message(int) const override { return "the body does not fit in memory"; }
};

}  // namespace

const boost::system::error_category& body_memory_category() {
  static const BodyMemoryCategory category;
  return category;
}

}  // namespace hub
