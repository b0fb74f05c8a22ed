#ifndef HOSTGATE_START_PROXY_ARGUMENTS_H_
#define HOSTGATE_START_PROXY_ARGUMENTS_H_

#include <flutter/encodable_value.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace proxy {

// What "StartProxy" needs from its arguments map.
struct StartProxyArguments {
  int32_t port = 0;
  std::vector<std::string> bypass_entries;
};

// Reads the arguments of "StartProxy": a map whose "port" is a 32-bit integer
// and whose "bypassDomain" is a list of strings; other keys are ignored. When
// a rule is broken the result is a message that names it.
std::variant<StartProxyArguments, std::string> ReadStartProxyArguments(
    const flutter::EncodableValue* arguments);

}  // namespace proxy

#endif  // HOSTGATE_START_PROXY_ARGUMENTS_H_
