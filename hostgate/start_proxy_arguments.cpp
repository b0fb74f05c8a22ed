/*
 * Checks a StartProxy argument map and turns it into StartProxyArguments, or into a message naming
 * the first rule broken. The checks run in a fixed order: the map itself, then "port", then
 * "bypassDomain" and each of its elements. Only the first problem is reported.
 */
#include "start_proxy_arguments.h"

#include <utility>

namespace proxy {

namespace {

// Keys are looked up as string values, so a key of any other type never matches. The pointer
// returned points into the map.
const flutter::EncodableValue* Find(const flutter::EncodableMap& map,
                                    const char* key) {
  const auto found = map.find(flutter::EncodableValue(key));
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

std::variant<StartProxyArguments, std::string> ReadStartProxyArguments(
    const flutter::EncodableValue* arguments) {
  const auto* map = arguments == nullptr
                        ? nullptr
                        : std::get_if<flutter::EncodableMap>(arguments);
  if (map == nullptr) {
    return std::string("StartProxy expects a map of arguments");
  }

  StartProxyArguments read;

  const flutter::EncodableValue* port = Find(*map, "port");
  if (port == nullptr) {
    return std::string("StartProxy argument \"port\" is missing");
  }
  // A 64-bit port gets its own message and is refused even when its value would fit in 32 bits.
  if (std::holds_alternative<int64_t>(*port)) {
    return std::string(
        "StartProxy argument \"port\" must be a 32-bit integer, not a 64-bit "
        "one");
  }
  const auto* port_number = std::get_if<int32_t>(port);
  if (port_number == nullptr) {
    return std::string("StartProxy argument \"port\" must be a 32-bit integer");
  }
  read.port = *port_number;

  const flutter::EncodableValue* bypass = Find(*map, "bypassDomain");
  if (bypass == nullptr) {
    return std::string("StartProxy argument \"bypassDomain\" is missing");
  }
  const auto* list = std::get_if<flutter::EncodableList>(bypass);
  if (list == nullptr) {
    return std::string(
        "StartProxy argument \"bypassDomain\" must be a list of strings");
  }
  read.bypass_entries.reserve(list->size());
  for (std::size_t index = 0; index < list->size(); ++index) {
    const auto* entry = std::get_if<std::string>(&(*list)[index]);
    if (entry == nullptr) {
      // For example, ["a", 3] fails with "at index 1", and the entries read before it are
      // discarded.
      return "StartProxy argument \"bypassDomain\" has a non-string element "
             "at index " +
             std::to_string(index);
    }
    read.bypass_entries.push_back(*entry);
  }
  return read;
}

}  // namespace proxy
