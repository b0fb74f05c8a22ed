#ifndef TESTS_HOSTGATE_CHANNEL_DRIVER_H_
#define TESTS_HOSTGATE_CHANNEL_DRIVER_H_

// Plays the application's side of a platform channel through the stand-in
// embedding: delivers message bytes and collects the reply.

#include <flutter/encodable_value.h>
#include <flutter_standin_driver.h>

#include <memory>
#include <string>

#include "codec_test_support.h"

namespace hostgate_test {

struct Delivery {
  // How often the receiver answered (1 as it must), or -1 when nothing
  // listened on the channel.
  int responses = 0;
  Bytes reply;
};

Delivery Deliver(FlutterDesktopPluginRegistrarRef registrar,
                 const std::string& channel,
                 const Bytes& message);

// The standard method codec's encoding of a call.
Bytes EncodeCall(const std::string& method,
                 std::unique_ptr<flutter::EncodableValue> arguments = nullptr);

// The arguments of "StartProxy".
std::unique_ptr<flutter::EncodableValue> StartArguments(
    int32_t port,
    const std::vector<std::string>& bypass);

}  // namespace hostgate_test

#endif  // TESTS_HOSTGATE_CHANNEL_DRIVER_H_
