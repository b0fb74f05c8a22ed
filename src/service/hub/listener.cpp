/*
 * Formats an endpoint as four dotted decimal octets, a colon and the decimal port.
 */
#include "service/hub/listener.h"

namespace hub {

std::string ListenEndpoint::to_string() const {
  return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
         std::to_string(address[3]) + ":" + std::to_string(port);
}

}  // namespace hub
