#ifndef HOSTGATE_SYSTEM_PROXY_CONFIGURATOR_H_
#define HOSTGATE_SYSTEM_PROXY_CONFIGURATOR_H_

// Switches the Windows system proxy of every connection (the LAN connection,
// then each RAS phone-book entry in enumeration order) to the local proxy or
// back to direct access, then tells WinINet the settings changed. Results of
// the writes are not checked; only a failed RAS enumeration cuts the work
// short (after the LAN write).

#include <cstdint>
#include <string>
#include <vector>

#include "wininet_ras_api.h"

namespace proxy {

// Points every connection at "127.0.0.1:<port>" (flags direct|proxy) with the
// bypass entries joined by ";".
void EnableSystemProxy(int32_t port, const std::vector<std::string>& entries);

// Sets every connection's flags to direct access; the server and bypass
// values stay as they are.
void DisableSystemProxy();

// The same on a given WinINet and RAS.
void EnableSystemProxy(WinInetRasApi& api,
                       int32_t port,
                       const std::vector<std::string>& entries);
void DisableSystemProxy(WinInetRasApi& api);

// The wide text WinINet receives for narrow text: each byte becomes one
// UTF-16 unit, widened with its sign (0xE4 becomes 0xFFE4). No UTF-8 decoding
// takes place.
std::basic_string<WideChar> WidenBytes(const std::string& narrow);

// "127.0.0.1:" and the port in decimal.
std::basic_string<WideChar> ProxyServerText(int32_t port);

// The entries in order; ";" goes before an entry whenever the text built so
// far is not empty.
std::basic_string<WideChar> BypassText(const std::vector<std::string>& entries);

}  // namespace proxy

#endif  // HOSTGATE_SYSTEM_PROXY_CONFIGURATOR_H_
