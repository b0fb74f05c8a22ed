#include "channel_driver.h"

#include <flutter/method_call.h>
#include <flutter/standard_method_codec.h>

namespace hostgate_test {

namespace {

// user_data is the Delivery's reply vector. Each call replaces its contents, so the last answer
// wins.
void CollectReply(const uint8_t* data, size_t size, void* user_data) {
  auto& reply = *static_cast<Bytes*>(user_data);
  reply.assign(data, data + size);
}

}  // namespace

Delivery Deliver(FlutterDesktopPluginRegistrarRef registrar,
                 const std::string& channel,
                 const Bytes& message) {
  Delivery delivery;
  // reply is passed by address so the callback fills it in place. When nothing answers, reply
  // keeps its default empty state.
  delivery.responses = FlutterStandinDeliverMessage(
      registrar, channel.c_str(), message.data(), message.size(), CollectReply,
      &delivery.reply);
  return delivery;
}

Bytes EncodeCall(const std::string& method,
                 std::unique_ptr<flutter::EncodableValue> arguments) {
  const flutter::MethodCall<flutter::EncodableValue> call(method,
                                                          std::move(arguments));
  // Dereferencing copies the codec's encoded buffer into the returned Bytes.
  return *flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(call);
}

std::unique_ptr<flutter::EncodableValue> StartArguments(
    int32_t port,
    const std::vector<std::string>& bypass) {
  flutter::EncodableList entries;
  for (const std::string& entry : bypass) {
    entries.emplace_back(entry);
  }
  // "port" is an int32 and "bypassDomain" a list of strings in the order given. The plugin tests
  // rely on both types.
  return std::make_unique<flutter::EncodableValue>(flutter::EncodableMap{
      {flutter::EncodableValue("port"), flutter::EncodableValue(port)},
      {flutter::EncodableValue("bypassDomain"),
       flutter::EncodableValue(std::move(entries))}});
}

}  // namespace hostgate_test
