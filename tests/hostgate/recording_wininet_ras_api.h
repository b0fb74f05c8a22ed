#ifndef TESTS_HOSTGATE_RECORDING_WININET_RAS_API_H_
#define TESTS_HOSTGATE_RECORDING_WININET_RAS_API_H_

// A WinINet and RAS double: it records every call with copies of what the
// call pointed at, keeps per-connection proxy settings the way WinINet would,
// and answers RasEnumEntriesW from a phone book the test fills, by the same
// rules as the system (603 with the required size when the buffer is too
// small, 632 for a wrong record size).

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wininet_ras_api.h"

namespace hostgate_test {

using proxy::Dword;

struct RecordedOption {
  Dword id = 0;
  Dword number = 0;                   // INTERNET_PER_CONN_FLAGS
  std::optional<std::u16string> text;  // server and bypass strings
};

struct RecordedCall {
  enum class Kind { kSetOption, kEnumerateRas };
  Kind kind = Kind::kSetOption;

  // InternetSetOptionW
  const void* internet = nullptr;
  Dword option = 0;
  const void* buffer = nullptr;
  Dword buffer_length = 0;
  // ... of a per-connection write: the list as it was during the call.
  Dword list_size = 0;
  std::optional<std::u16string> connection;  // empty: the LAN connection
  Dword option_count = 0;
  const void* options_address = nullptr;
  std::vector<RecordedOption> options;

  // RasEnumEntriesW
  const void* reserved = nullptr;
  const void* phonebook = nullptr;
  const void* records_address = nullptr;
  Dword first_record_size = 0;
  Dword byte_count_in = 0;
  Dword result = 0;
};

// What WinINet keeps for one connection.
struct ConnectionSettings {
  Dword flags = 0;
  std::u16string server;
  std::u16string bypass;
  bool operator==(const ConnectionSettings&) const = default;
};

class RecordingWinInetRasApi : public proxy::WinInetRasApi {
 public:
  bool InternetSetOption(void* internet,
                         Dword option,
                         void* buffer,
                         Dword buffer_length) override;
  Dword RasEnumEntries(const proxy::WideChar* reserved,
                       const proxy::WideChar* phonebook,
                       proxy::RasEntryName* entries,
                       Dword* byte_count,
                       Dword* entry_count) override;

  // Forgets calls, settings, phone book and scripted results.
  void Reset();

  // --- what the test sets up ---
  std::vector<std::u16string> phone_book;
  // Results returned by the next enumerations instead of the phone book's
  // answer (outputs untouched).
  std::deque<Dword> forced_ras_results;
  // Runs before each enumeration (after the call was counted), e.g. to add an
  // entry between the two calls of one operation.
  std::function<void(int call_number)> before_enumeration;
  // Replaces the phone book's answer entirely when set.
  std::function<Dword(proxy::RasEntryName*, Dword*, Dword*)> enumerate_override;
  // What InternetSetOption returns (the configurator must not care).
  bool set_option_result = true;

  // --- what the test inspects ---
  std::vector<RecordedCall> calls;
  // Settings per connection; the key std::nullopt is the LAN connection.
  std::map<std::optional<std::u16string>, ConnectionSettings> settings;

  std::vector<RecordedCall> SetOptionCalls() const;
  int EnumerationCount() const;

 private:
  int enumerations_ = 0;
};

// Wide text as the test writes it (u"...").
std::u16string ToU16(const proxy::WideChar* text);

// Writes `name` into a record's szEntryName.
void SetEntryName(proxy::RasEntryName& record, const std::u16string& name);

// The double that proxy::SystemWinInetRasApi() returns in test programs.
RecordingWinInetRasApi& SystemApiDouble();

}  // namespace hostgate_test

#endif  // TESTS_HOSTGATE_RECORDING_WININET_RAS_API_H_
