#ifndef HOSTGATE_WININET_RAS_API_H_
#define HOSTGATE_WININET_RAS_API_H_

// The two system calls that change the proxy settings, behind an interface so
// the configurator's logic runs against the real WinINet and RAS in the
// plugin and against a recording double in tests.
//
// On Windows the records are the SDK's own types. Elsewhere (the fast native
// test build) they are mirrors with the same layout, with char16_t for the
// UTF-16 code unit.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#include <ras.h>
#include <raserror.h>
#include <wininet.h>
#endif

namespace proxy {

#if defined(_WIN32)

using Dword = DWORD;
using WideChar = WCHAR;
using PerConnectionOption = INTERNET_PER_CONN_OPTIONW;
using PerConnectionOptionList = INTERNET_PER_CONN_OPTION_LISTW;
using RasEntryName = RASENTRYNAMEW;

#else

using Dword = std::uint32_t;
using WideChar = char16_t;

struct PerConnectionOption {
  Dword dwOption;
  union {
    Dword dwValue;
    WideChar* pszValue;
    struct {
      Dword dwLowDateTime;
      Dword dwHighDateTime;
    } ftValue;
  } Value;
};

struct PerConnectionOptionList {
  Dword dwSize;
  WideChar* pszConnection;
  Dword dwOptionCount;
  Dword dwOptionError;
  PerConnectionOption* pOptions;
};

inline constexpr std::size_t kRasMaxEntryName = 256;
inline constexpr std::size_t kMaxPath = 260;

struct RasEntryName {
  Dword dwSize;
  WideChar szEntryName[kRasMaxEntryName + 1];
  Dword dwFlags;
  WideChar szPhonebookPath[kMaxPath + 1];
};

#endif

static_assert(sizeof(WideChar) == 2);
#if INTPTR_MAX == INT64_MAX
// The sizes the system expects in a 64-bit process.
static_assert(sizeof(PerConnectionOptionList) == 32);
static_assert(sizeof(PerConnectionOption) == 16);
static_assert(sizeof(RasEntryName) == 1048);
#endif

// The SDK's values, fixed by the system's binary interface.
inline constexpr Dword kOptionPerConnection = 75;   // INTERNET_OPTION_PER_CONNECTION_OPTION
inline constexpr Dword kOptionSettingsChanged = 39; // INTERNET_OPTION_SETTINGS_CHANGED
inline constexpr Dword kOptionRefresh = 37;         // INTERNET_OPTION_REFRESH
inline constexpr Dword kPerConnectionFlags = 1;        // INTERNET_PER_CONN_FLAGS
inline constexpr Dword kPerConnectionProxyServer = 2;  // INTERNET_PER_CONN_PROXY_SERVER
inline constexpr Dword kPerConnectionProxyBypass = 3;  // INTERNET_PER_CONN_PROXY_BYPASS
inline constexpr Dword kProxyTypeDirect = 0x1;  // PROXY_TYPE_DIRECT
inline constexpr Dword kProxyTypeProxy = 0x2;   // PROXY_TYPE_PROXY
inline constexpr Dword kErrorBufferTooSmall = 603;  // ERROR_BUFFER_TOO_SMALL

#if defined(_WIN32)
static_assert(kOptionPerConnection == INTERNET_OPTION_PER_CONNECTION_OPTION);
static_assert(kOptionSettingsChanged == INTERNET_OPTION_SETTINGS_CHANGED);
static_assert(kOptionRefresh == INTERNET_OPTION_REFRESH);
static_assert(kPerConnectionFlags == INTERNET_PER_CONN_FLAGS);
static_assert(kPerConnectionProxyServer == INTERNET_PER_CONN_PROXY_SERVER);
static_assert(kPerConnectionProxyBypass == INTERNET_PER_CONN_PROXY_BYPASS);
static_assert(kProxyTypeDirect == PROXY_TYPE_DIRECT);
static_assert(kProxyTypeProxy == PROXY_TYPE_PROXY);
static_assert(kErrorBufferTooSmall == ERROR_BUFFER_TOO_SMALL);
#endif

// InternetSetOptionW and RasEnumEntriesW, with their parameters as the
// system defines them.
class WinInetRasApi {
 public:
  virtual ~WinInetRasApi() = default;

  // InternetSetOptionW(internet, option, buffer, buffer_length).
  virtual bool InternetSetOption(void* internet,
                                 Dword option,
                                 void* buffer,
                                 Dword buffer_length) = 0;

  // RasEnumEntriesW(reserved, phonebook, entries, byte_count, entry_count).
  virtual Dword RasEnumEntries(const WideChar* reserved,
                               const WideChar* phonebook,
                               RasEntryName* entries,
                               Dword* byte_count,
                               Dword* entry_count) = 0;
};

// The process's own WinINet and RAS. Each program provides exactly one
// definition: the plugin the real system calls, a test program its double.
WinInetRasApi& SystemWinInetRasApi();

}  // namespace proxy

#endif  // HOSTGATE_WININET_RAS_API_H_
