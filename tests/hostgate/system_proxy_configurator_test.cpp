// The configurator against the recording WinINet/RAS double: the texts it
// builds, the options it writes, the connections it writes them to and the
// order of every call.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "recording_wininet_ras_api.h"
#include "system_proxy_configurator.h"

namespace hostgate_test {
namespace {

using proxy::kOptionPerConnection;
using proxy::kOptionRefresh;
using proxy::kOptionSettingsChanged;
using Kind = RecordedCall::Kind;

// kListSize is the size every per-connection write must report twice: as the buffer length and in
// the list's own size field. kRecordSize is one RAS entry record: it is expected in the first
// record's size field and as the byte count of a single-record enumeration.
constexpr Dword kListSize = sizeof(proxy::PerConnectionOptionList);
constexpr Dword kRecordSize = sizeof(proxy::RasEntryName);

// Each test gets a fresh recording double in api_, so the call log, phone book, hooks and stored
// settings all start empty.
class ConfiguratorTest : public ::testing::Test {
 protected:
  // The texts of the one LAN write that EnableSystemProxy makes.
  RecordedCall EnableAndTakeLanWrite(int32_t port,
                                     const std::vector<std::string>& entries) {
    // With no phone book entries, an enable makes three SetOption calls, so element 0 is the LAN
    // write. EXPECT lets a wrong count still be reported, and at() throws instead of reading past
    // an empty vector.
    proxy::EnableSystemProxy(api_, port, entries);
    const std::vector<RecordedCall> writes = api_.SetOptionCalls();
    EXPECT_EQ(writes.size(), 3u);  // LAN write and the two notifications
    return writes.at(0);
  }

  RecordingWinInetRasApi api_;
};

// The options an enable write carries, in order.
void ExpectEnableOptions(const RecordedCall& write,
                         const std::u16string& server,
                         const std::u16string& bypass) {
  // Both the declared count and the recorded options are checked before indexing, so a short list
  // stops the helper. The order must be flags, then server, then bypass.
  ASSERT_EQ(write.option_count, 3u);
  ASSERT_EQ(write.options.size(), 3u);
  EXPECT_EQ(write.options[0].id, proxy::kPerConnectionFlags);
  EXPECT_EQ(write.options[0].number, 0x3u);
  EXPECT_EQ(write.options[1].id, proxy::kPerConnectionProxyServer);
  EXPECT_EQ(write.options[1].text, server);
  EXPECT_EQ(write.options[2].id, proxy::kPerConnectionProxyBypass);
  EXPECT_EQ(write.options[2].text, bypass);
}

// A null internet handle makes the write apply to the system rather than to one session. A
// connection of nullopt means the LAN write, and a name means that RAS entry.
void ExpectPerConnectionWrite(const RecordedCall& call,
                              const std::optional<std::u16string>& connection) {
  EXPECT_EQ(call.kind, Kind::kSetOption);
  EXPECT_EQ(call.internet, nullptr);
  EXPECT_EQ(call.option, kOptionPerConnection);
  EXPECT_EQ(call.buffer_length, kListSize);
  EXPECT_EQ(call.list_size, kListSize);
  EXPECT_EQ(call.connection, connection);
}

// A notification carries no buffer and a length of zero.
void ExpectNotification(const RecordedCall& call, Dword option) {
  EXPECT_EQ(call.kind, Kind::kSetOption);
  EXPECT_EQ(call.internet, nullptr);
  EXPECT_EQ(call.option, option);
  EXPECT_EQ(call.buffer, nullptr);
  EXPECT_EQ(call.buffer_length, 0u);
}

// The reserved pointer and phone book are null. The first record's size field must hold one
// record's size, and byte_count_in is the byte count passed into this call.
void ExpectEnumeration(const RecordedCall& call, Dword byte_count_in) {
  EXPECT_EQ(call.kind, Kind::kEnumerateRas);
  EXPECT_EQ(call.reserved, nullptr);
  EXPECT_EQ(call.phonebook, nullptr);
  EXPECT_EQ(call.first_record_size, kRecordSize);
  EXPECT_EQ(call.byte_count_in, byte_count_in);
}

struct ServerCase {
  int32_t port;
  const char16_t* server;
};

class ProxyServerTextTest : public ConfiguratorTest,
                            public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ProxyServerTextTest, PortIsWrittenInShortestDecimal) {
  const RecordedCall lan = EnableAndTakeLanWrite(GetParam().port, {"localhost"});
  ExpectEnableOptions(lan, GetParam().server, u"localhost");
}

INSTANTIATE_TEST_SUITE_P(
    Ports,
    ProxyServerTextTest,
    ::testing::Values(
        ServerCase{7890, u"127.0.0.1:7890"},
        ServerCase{0, u"127.0.0.1:0"},
        ServerCase{-1, u"127.0.0.1:-1"},
        ServerCase{65536, u"127.0.0.1:65536"},
        ServerCase{std::numeric_limits<int32_t>::max(), u"127.0.0.1:2147483647"},
        ServerCase{std::numeric_limits<int32_t>::min(),
                   u"127.0.0.1:-2147483648"}));

struct BypassCase {
  const char* name;
  std::vector<std::string> entries;
  std::u16string bypass;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const BypassCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class BypassTextTest : public ConfiguratorTest,
                       public ::testing::WithParamInterface<BypassCase> {};

TEST_P(BypassTextTest, EntriesAreJoinedBySeparatorRule) {
  // The cases show the joining rule: a separator goes before an entry only when the text built so
  // far is non-empty. For example, {"a.com", "", "b.com"} gives a.com, then a.com; after the empty
  // entry, then a.com;;b.com. Leading empty entries add nothing. Entries are neither trimmed nor
  // deduplicated.
  const RecordedCall lan = EnableAndTakeLanWrite(7890, GetParam().entries);
  ExpectEnableOptions(lan, u"127.0.0.1:7890", GetParam().bypass);
}

INSTANTIATE_TEST_SUITE_P(
    Entries,
    BypassTextTest,
    ::testing::Values(
        // An empty list still writes the bypass option, with the empty text.
        BypassCase{"none", {}, u""},
        BypassCase{"two", {"a.com", "b.com"}, u"a.com;b.com"},
        BypassCase{"empty_in_middle", {"a.com", "", "b.com"}, u"a.com;;b.com"},
        BypassCase{"empty_first", {"", "a.com"}, u"a.com"},
        BypassCase{"empty_last", {"a.com", ""}, u"a.com;"},
        BypassCase{"only_empty", {"", ""}, u""},
        BypassCase{"empties_then_one", {"", "", "a.com"}, u"a.com"},
        BypassCase{"separator_inside", {"a.com;b.com"}, u"a.com;b.com"},
        BypassCase{"untrimmed_duplicates", {" a ", " a "}, u" a ; a "},
        BypassCase{"wildcards_kept", {"*.local", "<local>"}, u"*.local;<local>"},
        // Bytes are widened one by one with their sign; no UTF-8 decoding.
        BypassCase{"utf8_bytes", {"\xC3\xA9"}, u"\xFFC3\xFFA9"},
        BypassCase{"byte_range_edges", {"\x7F\x80\xFF"}, u"\x007F\xFF80\xFFFF"}),
    [](const ::testing::TestParamInfo<BypassCase>& case_info) {
      // The case name becomes the test name, so each name must be unique and made only of letters,
      // digits and underscores.
      return std::string(case_info.param.name);
    });

TEST_F(ConfiguratorTest, EnableWithoutRasEntriesMakesLanWriteAndNotifications) {
  proxy::EnableSystemProxy(api_, 7890, {"localhost", "127.0.0.1"});

  // Four calls in all, with no per-entry writes. The LAN write comes before the enumeration, and
  // the two notifications come last.
  ASSERT_EQ(api_.calls.size(), 4u);
  ExpectPerConnectionWrite(api_.calls[0], std::nullopt);
  ExpectEnableOptions(api_.calls[0], u"127.0.0.1:7890", u"localhost;127.0.0.1");
  ExpectEnumeration(api_.calls[1], kRecordSize);
  ExpectNotification(api_.calls[2], kOptionSettingsChanged);
  ExpectNotification(api_.calls[3], kOptionRefresh);
}

TEST_F(ConfiguratorTest, OneRasEntryFitsTheSingleRecord) {
  // One entry fits the single-record buffer, so one enumeration is enough and the entry write
  // follows it directly.
  api_.phone_book = {u"Office VPN"};
  proxy::EnableSystemProxy(api_, 7890, {"localhost"});

  ASSERT_EQ(api_.calls.size(), 5u);
  ExpectPerConnectionWrite(api_.calls[0], std::nullopt);
  ExpectEnumeration(api_.calls[1], kRecordSize);
  ExpectPerConnectionWrite(api_.calls[2], u"Office VPN");
  ExpectEnableOptions(api_.calls[2], u"127.0.0.1:7890", u"localhost");
  ExpectNotification(api_.calls[3], kOptionSettingsChanged);
  ExpectNotification(api_.calls[4], kOptionRefresh);
  EXPECT_EQ(api_.EnumerationCount(), 1);
}

TEST_F(ConfiguratorTest, ThreeRasEntriesAreEnumeratedAgainAndWrittenInOrder) {
  api_.phone_book = {u"Dial-up", u"VPN \u00e9t\u00e9", u"Backup line"};
  proxy::EnableSystemProxy(api_, 7890, {"localhost"});

  ASSERT_EQ(api_.calls.size(), 8u);
  ExpectPerConnectionWrite(api_.calls[0], std::nullopt);
  ExpectEnumeration(api_.calls[1], kRecordSize);
  // The first call, sized for one record, reports buffer too small together with the byte count
  // needed for three records.
  EXPECT_EQ(api_.calls[1].result, proxy::kErrorBufferTooSmall);
  // The retry passes the byte count the first call reported.
  ExpectEnumeration(api_.calls[2], 3 * kRecordSize);
  EXPECT_EQ(api_.calls[2].result, 0u);
  // Entries are written in phone book order, after the retry succeeds.
  ExpectPerConnectionWrite(api_.calls[3], u"Dial-up");
  ExpectPerConnectionWrite(api_.calls[4], u"VPN \u00e9t\u00e9");
  ExpectPerConnectionWrite(api_.calls[5], u"Backup line");
  ExpectNotification(api_.calls[6], kOptionSettingsChanged);
  ExpectNotification(api_.calls[7], kOptionRefresh);

  // One list, reused: the same structure and option array in every write,
  // with only the connection name changing.
  for (int index : {3, 4, 5}) {
    // The entry writes reuse the list and option array of the LAN write, with the same addresses.
    EXPECT_EQ(api_.calls[index].buffer, api_.calls[0].buffer);
    EXPECT_EQ(api_.calls[index].options_address, api_.calls[0].options_address);
    ExpectEnableOptions(api_.calls[index], u"127.0.0.1:7890", u"localhost");
  }
}

TEST_F(ConfiguratorTest, EntryNameOfMaximumLengthIsPassedWhole) {
  // A 256-unit name must reach the write whole. On disable the writes are the LAN write, this
  // entry and the two notifications, so writes[1] is the entry.
  const std::u16string longest(256, u'x');
  api_.phone_book = {longest};
  proxy::DisableSystemProxy(api_);

  const std::vector<RecordedCall> writes = api_.SetOptionCalls();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[1].connection, longest);
}

TEST_F(ConfiguratorTest, SecondBufferTooSmallEndsTheOperationAfterLanWrite) {
  // An entry appears between the two enumerations.
  api_.phone_book = {u"A", u"B"};
  // The hook runs before each enumeration with its call number. Adding C before the second makes
  // the retry, sized for two records, too small for three.
  api_.before_enumeration = [this](int call_number) {
    if (call_number == 2) {
      api_.phone_book.push_back(u"C");
    }
  };
  proxy::EnableSystemProxy(api_, 7890, {"localhost"});

  // Only the LAN write and the two enumerations are made. There is no third attempt, no entry
  // write and no notification.
  ASSERT_EQ(api_.calls.size(), 3u);
  ExpectPerConnectionWrite(api_.calls[0], std::nullopt);
  EXPECT_EQ(api_.calls[1].result, proxy::kErrorBufferTooSmall);
  EXPECT_EQ(api_.calls[2].result, proxy::kErrorBufferTooSmall);
  EXPECT_EQ(api_.EnumerationCount(), 2);
}

TEST_F(ConfiguratorTest, FailedEnumerationEndsTheOperationAfterLanWrite) {
  constexpr Dword kCannotOpenPhonebook = 621;
  api_.phone_book = {u"A"};
  // The first enumeration is forced to fail, which leaves only the LAN write and that enumeration,
  // with no notifications.
  api_.forced_ras_results = {kCannotOpenPhonebook};
  proxy::DisableSystemProxy(api_);

  ASSERT_EQ(api_.calls.size(), 2u);
  ExpectPerConnectionWrite(api_.calls[0], std::nullopt);
  EXPECT_EQ(api_.calls[1].result, kCannotOpenPhonebook);
}

TEST_F(ConfiguratorTest, FailureOnRetryEndsTheOperationAfterLanWrite) {
  constexpr Dword kCannotOpenPhonebook = 621;
  api_.phone_book = {u"A", u"B"};
  api_.before_enumeration = [this](int call_number) {
    if (call_number == 2) {
      api_.forced_ras_results = {kCannotOpenPhonebook};
    }
  };
  // The first enumeration reports too small for A and B, and the retry is forced to fail. The port
  // and the empty bypass list play no part here.
  proxy::EnableSystemProxy(api_, 1, {});

  ASSERT_EQ(api_.SetOptionCalls().size(), 1u);
  EXPECT_EQ(api_.EnumerationCount(), 2);
}

// Disable writes a single flags option holding 0x1 to the LAN and to every entry, then the two
// notifications.
TEST_F(ConfiguratorTest, DisableWritesDirectFlagsOnlyToEveryConnection) {
  api_.phone_book = {u"A", u"B"};
  proxy::DisableSystemProxy(api_);

  const std::vector<RecordedCall> writes = api_.SetOptionCalls();
  ASSERT_EQ(writes.size(), 5u);
  const std::optional<std::u16string> connections[] = {std::nullopt, u"A", u"B"};
  for (std::size_t index = 0; index < 3; ++index) {
    ExpectPerConnectionWrite(writes[index], connections[index]);
    ASSERT_EQ(writes[index].option_count, 1u);
    ASSERT_EQ(writes[index].options.size(), 1u);
    EXPECT_EQ(writes[index].options[0].id, proxy::kPerConnectionFlags);
    EXPECT_EQ(writes[index].options[0].number, 0x1u);
  }
  ExpectNotification(writes[3], kOptionSettingsChanged);
  ExpectNotification(writes[4], kOptionRefresh);
}

TEST_F(ConfiguratorTest, DisableAfterEnableKeepsServerAndBypass) {
  api_.phone_book = {u"A", u"B"};
  proxy::EnableSystemProxy(api_, 7890, {"localhost", "127.0.0.1"});
  proxy::DisableSystemProxy(api_);

  const ConnectionSettings expected{0x1, u"127.0.0.1:7890",
                                    u"localhost;127.0.0.1"};
  // The double stores settings per connection: the LAN, A and B. A flags-only disable leaves the
  // server and bypass that enable wrote.
  ASSERT_EQ(api_.settings.size(), 3u);
  for (const auto& [connection, stored] : api_.settings) {
    EXPECT_EQ(stored, expected);
  }
}

TEST_F(ConfiguratorTest, FailingWritesDoNotChangeTheSequence) {
  api_.phone_book = {u"A"};
  // Every SetOption reports failure. The configurator still writes to every connection and sends
  // both notifications.
  api_.set_option_result = false;
  proxy::EnableSystemProxy(api_, 7890, {});

  const std::vector<RecordedCall> writes = api_.SetOptionCalls();
  ASSERT_EQ(writes.size(), 4u);
  ExpectPerConnectionWrite(writes[0], std::nullopt);
  ExpectPerConnectionWrite(writes[1], u"A");
  ExpectNotification(writes[2], kOptionSettingsChanged);
  ExpectNotification(writes[3], kOptionRefresh);
}

// The system never reports more entries than fit the buffer, or a byte count
// beyond the entry count. Should it, the buffer still covers the byte count
// and nothing beyond the buffer is read.
TEST_F(ConfiguratorTest, RasReportsBeyondTheBufferAreNotFollowed) {
  int call_number = 0;
  // The double's enumeration is replaced. The first call asks for four records' bytes while
  // counting only two entries. The retry fills as many records as the byte count it receives
  // holds, then claims nine.
  api_.enumerate_override = [&call_number](proxy::RasEntryName* records,
                                           Dword* byte_count,
                                           Dword* entry_count) -> Dword {
    ++call_number;
    if (call_number == 1) {
      *byte_count = 4 * kRecordSize;  // more bytes than two records
      *entry_count = 2;
      return proxy::kErrorBufferTooSmall;
    }
    // Fills all the bytes it was promised, then claims nine entries.
    for (Dword index = 0; index < *byte_count / kRecordSize; ++index) {
      SetEntryName(records[index],
                   std::u16string(1, static_cast<char16_t>(u'a' + index)));
    }
    *entry_count = 9;
    return 0;
  };
  proxy::DisableSystemProxy(api_);

  const std::vector<RecordedCall> writes = api_.SetOptionCalls();
  // The LAN write, four entry writes and two notifications. The entry writes follow the four
  // records the buffer holds, named a to d, not the two first reported or the nine claimed.
  ASSERT_EQ(writes.size(), 1u + 4u + 2u);
  EXPECT_EQ(writes[1].connection, u"a");
  EXPECT_EQ(writes[4].connection, u"d");
}

}  // namespace
}  // namespace hostgate_test
