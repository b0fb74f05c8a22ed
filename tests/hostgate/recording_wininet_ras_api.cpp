/*
 * Records what the code under test sends to WinINet and RAS and answers as those APIs would,
 * behind the proxy::WinInetRasApi interface. InternetSetOption copies each per-connection option
 * list while the caller's buffers are still alive, and folds flags, server and bypass into the
 * settings map. RasEnumEntries counts the call and runs the test's hook. It then takes its result
 * from the forced queue, the override, a record-size check or the phone book, in that order. Both
 * methods append to one calls vector, so their relative order is kept. A single static instance
 * serves the whole test program, so tests call Reset between cases.
 */
#include "recording_wininet_ras_api.h"

#include <algorithm>
#include <cstring>

namespace hostgate_test {

namespace {

constexpr Dword kErrorInvalidSize = 632;  // ERROR_INVALID_SIZE
// One record's size: RasEnumEntries checks the caller's first dwSize against it and multiplies it
// by the entry count to get the bytes needed.
constexpr Dword kRecordSize = static_cast<Dword>(sizeof(proxy::RasEntryName));

}  // namespace

// Copies code units up to but not including the zero terminator, so the copy outlives the caller's
// buffer.
std::u16string ToU16(const proxy::WideChar* text) {
  std::u16string copy;
  for (; *text != 0; ++text) {
    copy.push_back(static_cast<char16_t>(*text));
  }
  return copy;
}

// Truncates to one less than the array's capacity so the terminator always fits; with room for N
// characters, a longer name keeps its first N-1.
void SetEntryName(proxy::RasEntryName& record, const std::u16string& name) {
  const std::size_t length =
      std::min(name.size(), std::size(record.szEntryName) - 1);
  for (std::size_t index = 0; index < length; ++index) {
    record.szEntryName[index] = static_cast<proxy::WideChar>(name[index]);
  }
  record.szEntryName[length] = 0;
}

bool RecordingWinInetRasApi::InternetSetOption(void* internet,
                                               Dword option,
                                               void* buffer,
                                               Dword buffer_length) {
  RecordedCall call;
  call.kind = RecordedCall::Kind::kSetOption;
  call.internet = internet;
  call.option = option;
  call.buffer = buffer;
  call.buffer_length = buffer_length;
  if (option == proxy::kOptionPerConnection && buffer != nullptr) {
    const auto& list = *static_cast<const proxy::PerConnectionOptionList*>(buffer);
    call.list_size = list.dwSize;
    if (list.pszConnection != nullptr) {
      // With no connection name the key stays std::nullopt, which the settings map treats as the
      // LAN connection.
      call.connection = ToU16(list.pszConnection);
    }
    call.option_count = list.dwOptionCount;
    call.options_address = list.pOptions;
    // operator[] creates default settings on a connection's first write, so even an empty option
    // list leaves an entry.
    ConnectionSettings& stored = settings[call.connection];
    for (Dword index = 0; index < list.dwOptionCount; ++index) {
      const proxy::PerConnectionOption& option_record = list.pOptions[index];
      RecordedOption recorded;
      recorded.id = option_record.dwOption;
      // Unknown option IDs are recorded with their id only and leave the stored settings
      // unchanged.
      switch (option_record.dwOption) {
        case proxy::kPerConnectionFlags:
          recorded.number = option_record.Value.dwValue;
          stored.flags = recorded.number;
          break;
        case proxy::kPerConnectionProxyServer:
          recorded.text = ToU16(option_record.Value.pszValue);
          // Only the fields named in this call are replaced; the others keep the values from
          // earlier writes.
          stored.server = *recorded.text;
          break;
        case proxy::kPerConnectionProxyBypass:
          recorded.text = ToU16(option_record.Value.pszValue);
          stored.bypass = *recorded.text;
          break;
        default:
          break;
      }
      call.options.push_back(recorded);
    }
  }
  calls.push_back(std::move(call));
  return set_option_result;
}

Dword RecordingWinInetRasApi::RasEnumEntries(const proxy::WideChar* reserved,
                                             const proxy::WideChar* phonebook,
                                             proxy::RasEntryName* entries,
                                             Dword* byte_count,
                                             Dword* entry_count) {
  RecordedCall call;
  call.kind = RecordedCall::Kind::kEnumerateRas;
  call.reserved = reserved;
  call.phonebook = phonebook;
  call.records_address = entries;
  call.first_record_size = entries != nullptr ? entries[0].dwSize : 0;
  // byte_count is read before any branch, so it must point at a count even when the result is
  // forced.
  call.byte_count_in = *byte_count;

  // Counted before the hook runs, so the hook sees 1 on the first enumeration.
  ++enumerations_;
  if (before_enumeration) {
    before_enumeration(enumerations_);
  }

  Dword result = 0;
  // Forced results take precedence and leave the outputs untouched; the override comes next; the
  // record-size check runs only when neither is set.
  if (!forced_ras_results.empty()) {
    result = forced_ras_results.front();
    forced_ras_results.pop_front();
  } else if (enumerate_override) {
    result = enumerate_override(entries, byte_count, entry_count);
  } else if (entries == nullptr || entries[0].dwSize != kRecordSize) {
    result = kErrorInvalidSize;
  } else {
    const auto count = static_cast<Dword>(phone_book.size());
    // For example, three names need 3 * kRecordSize bytes; a smaller byte count gets that
    // requirement and the count written back, along with the buffer-too-small code.
    const Dword required = count * kRecordSize;
    if (*byte_count < required) {
      *byte_count = required;
      *entry_count = count;
      result = proxy::kErrorBufferTooSmall;
    } else {
      // Writes exactly as many records as the byte count allows; a buffer
      // smaller than the byte count shows up under AddressSanitizer.
      for (Dword index = 0; index < count; ++index) {
        entries[index].dwSize = kRecordSize;
        SetEntryName(entries[index], phone_book[index]);
      }
      *byte_count = required;
      *entry_count = count;
    }
  }
  call.result = result;
  calls.push_back(std::move(call));
  return result;
}

// Restores each setup field to its declared default, because the shared static double would
// otherwise carry state from one case into the next.
void RecordingWinInetRasApi::Reset() {
  phone_book.clear();
  forced_ras_results.clear();
  before_enumeration = nullptr;
  enumerate_override = nullptr;
  set_option_result = true;
  calls.clear();
  settings.clear();
  enumerations_ = 0;
}

// Keeps the set-option calls in call order and drops the enumerations.
std::vector<RecordedCall> RecordingWinInetRasApi::SetOptionCalls() const {
  std::vector<RecordedCall> set_calls;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(set_calls),
               [](const RecordedCall& call) {
                 return call.kind == RecordedCall::Kind::kSetOption;
               });
  return set_calls;
}

int RecordingWinInetRasApi::EnumerationCount() const {
  return enumerations_;
}

RecordingWinInetRasApi& SystemApiDouble() {
  static RecordingWinInetRasApi api;
  return api;
}

}  // namespace hostgate_test

namespace proxy {

// Code in this program that asks for the system API receives the recording double.
WinInetRasApi& SystemWinInetRasApi() {
  return hostgate_test::SystemApiDouble();
}

}  // namespace proxy
