#include "system_proxy_configurator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace proxy {

namespace {

constexpr Dword kRasEntryNameSize = static_cast<Dword>(sizeof(RasEntryName));

// Records enough to hold both the reported entry count and the reported byte
// count, and never fewer than one, so the buffer handed back to RAS is always
// as large as the byte count that goes with it.
std::size_t RecordsFor(Dword entry_count, Dword byte_count) {
  const std::size_t by_bytes =
      (std::size_t{byte_count} + sizeof(RasEntryName) - 1) /
      sizeof(RasEntryName);
  return std::max({std::size_t{1}, std::size_t{entry_count}, by_bytes});
}

// Writes `list` to the LAN connection, then to every RAS entry, then sends the
// two notifications. `list` is reused; only pszConnection changes.
void ApplyToAllConnections(WinInetRasApi& api, PerConnectionOptionList& list) {
  const auto list_size = static_cast<Dword>(sizeof list);

  list.pszConnection = nullptr;
  api.InternetSetOption(nullptr, kOptionPerConnection, &list, list_size);

  std::vector<RasEntryName> entries(1);
  entries[0].dwSize = kRasEntryNameSize;
  Dword byte_count = kRasEntryNameSize;
  Dword entry_count = 0;
  Dword result = api.RasEnumEntries(nullptr, nullptr, entries.data(),
                                    &byte_count, &entry_count);
  if (result == kErrorBufferTooSmall) {
    // New records are zero-filled.
    entries.resize(RecordsFor(entry_count, byte_count));
    entries[0].dwSize = kRasEntryNameSize;
    result = api.RasEnumEntries(nullptr, nullptr, entries.data(), &byte_count,
                                &entry_count);
  }
  if (result != 0) {
    return;
  }

  // RAS never reports more entries than the buffer holds; should it, the
  // records beyond the buffer do not exist and are not read.
  const std::size_t written = std::min<std::size_t>(entry_count, entries.size());
  for (std::size_t index = 0; index < written; ++index) {
    list.pszConnection = entries[index].szEntryName;
    api.InternetSetOption(nullptr, kOptionPerConnection, &list, list_size);
  }
  api.InternetSetOption(nullptr, kOptionSettingsChanged, nullptr, 0);
  api.InternetSetOption(nullptr, kOptionRefresh, nullptr, 0);
}

PerConnectionOptionList OptionList(PerConnectionOption* options,
                                   Dword option_count) {
  PerConnectionOptionList list{};
  list.dwSize = static_cast<Dword>(sizeof list);
  list.pszConnection = nullptr;
  list.dwOptionCount = option_count;
  list.pOptions = options;
  return list;
}

}  // namespace

std::basic_string<WideChar> WidenBytes(const std::string& narrow) {
  std::basic_string<WideChar> wide;
  wide.reserve(narrow.size());
  for (const char byte : narrow) {
    const auto sign_extended =
        static_cast<int16_t>(static_cast<signed char>(byte));
    wide.push_back(static_cast<WideChar>(sign_extended));
  }
  return wide;
}

std::basic_string<WideChar> ProxyServerText(int32_t port) {
  return WidenBytes("127.0.0.1:" + std::to_string(port));
}

std::basic_string<WideChar> BypassText(const std::vector<std::string>& entries) {
  std::basic_string<WideChar> bypass;
  for (const std::string& entry : entries) {
    if (!bypass.empty()) {
      bypass.push_back(WideChar{';'});
    }
    bypass += WidenBytes(entry);
  }
  return bypass;
}

void EnableSystemProxy(WinInetRasApi& api,
                       int32_t port,
                       const std::vector<std::string>& entries) {
  // Both texts stay alive (and NUL-terminated) until the last write.
  std::basic_string<WideChar> server = ProxyServerText(port);
  std::basic_string<WideChar> bypass = BypassText(entries);

  std::array<PerConnectionOption, 3> options{};
  options[0].dwOption = kPerConnectionFlags;
  options[0].Value.dwValue = kProxyTypeDirect | kProxyTypeProxy;
  options[1].dwOption = kPerConnectionProxyServer;
  options[1].Value.pszValue = server.data();
  options[2].dwOption = kPerConnectionProxyBypass;
  options[2].Value.pszValue = bypass.data();

  PerConnectionOptionList list =
      OptionList(options.data(), static_cast<Dword>(options.size()));
  ApplyToAllConnections(api, list);
}

void DisableSystemProxy(WinInetRasApi& api) {
  std::array<PerConnectionOption, 1> options{};
  options[0].dwOption = kPerConnectionFlags;
  options[0].Value.dwValue = kProxyTypeDirect;

  PerConnectionOptionList list =
      OptionList(options.data(), static_cast<Dword>(options.size()));
  ApplyToAllConnections(api, list);
}

void EnableSystemProxy(int32_t port, const std::vector<std::string>& entries) {
  EnableSystemProxy(SystemWinInetRasApi(), port, entries);
}

void DisableSystemProxy() {
  DisableSystemProxy(SystemWinInetRasApi());
}

}  // namespace proxy
