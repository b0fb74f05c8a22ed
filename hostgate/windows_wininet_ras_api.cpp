// The plugin's WinINet and RAS: the real system calls.

#include "wininet_ras_api.h"

namespace proxy {

namespace {

// Each override forwards its arguments unchanged to the system function, so the configurator's
// buffer sizing and retry see exactly what WinINet and RAS report.
class WindowsWinInetRasApi final : public WinInetRasApi {
 public:
  bool InternetSetOption(void* internet,
                         Dword option,
                         void* buffer,
                         Dword buffer_length) override {
    // InternetSetOptionW returns a BOOL, and any nonzero value counts as success.
    return ::InternetSetOptionW(internet, option, buffer, buffer_length) !=
           FALSE;
  }

  Dword RasEnumEntries(const WideChar* reserved,
                       const WideChar* phonebook,
                       RasEntryName* entries,
                       Dword* byte_count,
                       Dword* entry_count) override {
    return ::RasEnumEntriesW(reserved, phonebook, entries, byte_count,
                             entry_count);
  }
};

}  // namespace

WinInetRasApi& SystemWinInetRasApi() {
  // This is a function-local static, built on first use. Every call returns this one instance for
  // the life of the process.
  static WindowsWinInetRasApi api;
  return api;
}

}  // namespace proxy
