#ifndef FLUTTER_PLATFORM_STANDIN_METHOD_CALL_H_
#define FLUTTER_PLATFORM_STANDIN_METHOD_CALL_H_

#include <memory>
#include <string>
#include <utility>

namespace flutter {

class EncodableValue;

// A method call received on (or sent over) a method channel: the method's name
// and its arguments.
template <typename T = EncodableValue>
class MethodCall {
 public:
  MethodCall(const std::string& method_name, std::unique_ptr<T> arguments)
      : method_name_(method_name), arguments_(std::move(arguments)) {}

  MethodCall(const MethodCall&) = delete;
  MethodCall& operator=(const MethodCall&) = delete;

  const std::string& method_name() const { return method_name_; }

  // The arguments; null when the call was made without any.
  const T* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<T> arguments_;
};

}  // namespace flutter

#endif  // FLUTTER_PLATFORM_STANDIN_METHOD_CALL_H_
