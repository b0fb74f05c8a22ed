// The plugin as a Flutter application sees it: registered through its entry
// point with a stand-in registrar, called with encoded messages on the
// channel "proxy", with the recording double in place of WinINet and RAS.

#include <flutter/encodable_value.h>
#include <flutter_standin_driver.h>
#include <gtest/gtest.h>
#include <hostgate/hostgate_c_api.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channel_driver.h"
#include "codec_test_support.h"
#include "recording_wininet_ras_api.h"

namespace hostgate_test {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

// The plugin is linked into the test and registered through its C entry point. Its system calls go
// to the recording double that SystemApiDouble returns. Every test shares that double, so it is
// reset before the plugin is registered.
class PluginChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before registration, so no call or setting left over from an earlier test is
    // counted.
    api().Reset();
    registrar_ = FlutterStandinCreateRegistrar();
    HostgateCApiRegisterWithRegistrar(registrar_);
  }
  void TearDown() override {
    if (registrar_ != nullptr) {
      EXPECT_EQ(FlutterStandinDestroyRegistrar(registrar_), 0);
    }
  }

  // Returns the one shared double that the plugin writes to.
  static RecordingWinInetRasApi& api() { return SystemApiDouble(); }

  // Delivers a message on "proxy", checks it was answered exactly once and
  // returns the answer.
  Answer Send(const Bytes& message) {
    const Delivery delivery = Deliver(registrar_, "proxy", message);
    EXPECT_EQ(delivery.responses, 1);
    // An empty reply decodes as kNotImplemented.
    return DecodeAnswer(delivery.reply);
  }
  Answer Call(const std::string& method,
              std::unique_ptr<EncodableValue> arguments = nullptr) {
    return Send(EncodeCall(method, std::move(arguments)));
  }

  FlutterDesktopPluginRegistrarRef registrar_ = nullptr;
};

// A success answer whose value is exactly true.
void ExpectTrue(const Answer& answer) {
  EXPECT_EQ(answer.kind, Answer::Kind::kSuccess);
  EXPECT_EQ(answer.value, EncodableValue(true));
}

TEST_F(PluginChannelTest, StartProxyAnswersTrueAfterWritingEveryConnection) {
  // With one phone-book entry, StartProxy writes both the LAN connection (the nullopt key) and
  // "VPN".
  api().phone_book = {u"VPN"};
  // Encoded as the application sends it: keys in insertion order.
  const Bytes message = MessageBytes()
                            .String("StartProxy")
                            .Of({13, 2})
                            .String("port")
                            .Of({3, 0xD2, 0x1E, 0, 0})
                            .String("bypassDomain")
                            .Of({12, 2})
                            .String("localhost")
                            .String("127.0.0.1");
  const Delivery delivery = Deliver(registrar_, "proxy", message);

  EXPECT_EQ(delivery.responses, 1);
  // The raw reply bytes are compared here, without decoding them.
  EXPECT_EQ(delivery.reply, (Bytes{0x00, 0x01}));  // success, true
  const ConnectionSettings expected{0x3, u"127.0.0.1:7890",
                                    u"localhost;127.0.0.1"};
  // settings is keyed by connection name, with nullopt for the LAN.
  EXPECT_EQ(api().settings[std::nullopt], expected);
  EXPECT_EQ(api().settings[u"VPN"], expected);
  const std::vector<RecordedCall> writes = api().SetOptionCalls();
  // The two connection writes come first, followed by the settings-changed option and then the
  // refresh option, in that order.
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[2].option, proxy::kOptionSettingsChanged);
  EXPECT_EQ(writes[3].option, proxy::kOptionRefresh);
}

TEST_F(PluginChannelTest, StartProxyWithEmptyBypassListWritesEmptyBypass) {
  // An empty list produces an empty bypass string, not a missing one.
  ExpectTrue(Call("StartProxy", StartArguments(7890, {})));
  EXPECT_EQ(api().settings[std::nullopt],
            (ConnectionSettings{0x3, u"127.0.0.1:7890", u""}));
}

TEST_F(PluginChannelTest, StartProxyIgnoresExtraKeys) {
  // The empty middle entry is kept, which puts ";;" in the joined bypass. The extra "mode" key has
  // no effect.
  auto arguments = StartArguments(8080, {"a.com", "", "b.com"});
  std::get<EncodableMap>(*arguments)[EncodableValue("mode")] = EncodableValue("global");
  ExpectTrue(Call("StartProxy", std::move(arguments)));
  EXPECT_EQ(api().settings[std::nullopt],
            (ConnectionSettings{0x3, u"127.0.0.1:8080", u"a.com;;b.com"}));
}

TEST_F(PluginChannelTest, StopProxyIgnoresWhateverArgumentsCome) {
  // Four argument shapes: none, an empty list, a full start map, and a string. Each one is moved
  // into its own call.
  std::vector<std::unique_ptr<EncodableValue>> arguments;
  arguments.push_back(nullptr);
  arguments.push_back(std::make_unique<EncodableValue>(EncodableList{}));
  arguments.push_back(StartArguments(1, {"x"}));
  arguments.push_back(std::make_unique<EncodableValue>("text"));
  for (auto& argument : arguments) {
    // Resetting on each pass makes the counts below describe only this call.
    api().Reset();
    ExpectTrue(Call("StopProxy", std::move(argument)));
    const std::vector<RecordedCall> writes = api().SetOptionCalls();
    ASSERT_EQ(writes.size(), 3u);
    // The connection write sets a single option, the flags, and leaves the server and bypass as
    // they were.
    EXPECT_EQ(writes[0].option_count, 1u);
    // 0x1 is the LAN flag value StopProxy leaves, as against 0x3 after StartProxy.
    EXPECT_EQ(api().settings[std::nullopt].flags, 0x1u);
  }
}

TEST_F(PluginChannelTest, AnswersTrueEvenWhenRasEnumerationFails) {
  // Forcing this RAS result makes the enumeration fail. The plugin still answers true, and the
  // settings-changed and refresh writes are absent.
  api().forced_ras_results = {621};
  ExpectTrue(Call("StartProxy", StartArguments(7890, {"localhost"})));
  EXPECT_EQ(api().SetOptionCalls().size(), 1u);  // the LAN write only
}

TEST_F(PluginChannelTest, OtherMethodNamesAreNotImplementedAndChangeNothing) {
  // The names differ only by case, spacing, truncation or emptiness, so a method name must match
  // exactly.
  for (const char* name : {"startproxy", "STOPPROXY", "StartProxy ", " StopProxy",
                           "StartProx", "Stop", ""}) {
    SCOPED_TRACE(name);
    const Answer answer = Call(name, StartArguments(7890, {"localhost"}));
    EXPECT_EQ(answer.kind, Answer::Kind::kNotImplemented);
  }
  // A name with a NUL byte inside is another name too.
  const Answer nul_inside = Call(std::string("StopProxy\0", 10));
  EXPECT_EQ(nul_inside.kind, Answer::Kind::kNotImplemented);
  // No system call is made for any refused name.
  EXPECT_TRUE(api().calls.empty());
}

// name becomes the test's name. arguments is a factory, so each run gets a fresh unique_ptr to
// move into the call. named_in_message must appear in the error text.
struct BadArgumentsCase {
  const char* name;
  std::function<std::unique_ptr<EncodableValue>()> arguments;
  const char* named_in_message;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const BadArgumentsCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

// A valid start map, which the helpers below change one key at a time.
EncodableMap StartMap() {
  return std::get<EncodableMap>(*StartArguments(7890, {"localhost"}));
}

// Replaces the key's value, or adds the key if it is absent.
std::unique_ptr<EncodableValue> StartMapWith(const char* key, EncodableValue value) {
  EncodableMap map = StartMap();
  map[EncodableValue(key)] = std::move(value);
  return std::make_unique<EncodableValue>(std::move(map));
}

std::unique_ptr<EncodableValue> StartMapWithout(const char* key) {
  EncodableMap map = StartMap();
  map.erase(EncodableValue(key));
  return std::make_unique<EncodableValue>(std::move(map));
}

class BadStartArgumentsTest
    : public PluginChannelTest,
      public ::testing::WithParamInterface<BadArgumentsCase> {};

TEST_P(BadStartArgumentsTest, AnswersBadArgumentsAndChangesNothing) {
  // The factory is called here, so every instantiation builds its own arguments.
  const Answer answer = Call("StartProxy", GetParam().arguments());
  EXPECT_EQ(answer.kind, Answer::Kind::kError);
  EXPECT_EQ(answer.code, "bad-arguments");
  EXPECT_NE(answer.message.find(GetParam().named_in_message), std::string::npos)
      << answer.message;
  // Arguments are checked before any system call is made, so a refused call leaves the double
  // untouched.
  EXPECT_TRUE(api().calls.empty());
}

// For list elements the error names the offending position. In ["a", 1] the int is at index 1, and
// a lone null value is at index 0.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    BadStartArgumentsTest,
    ::testing::Values(
        BadArgumentsCase{"none", [] { return nullptr; }, "map"},
        BadArgumentsCase{"list_instead_of_map",
                         [] { return std::make_unique<EncodableValue>(EncodableList{}); },
                         "map"},
        BadArgumentsCase{"port_missing", [] { return StartMapWithout("port"); },
                         "\"port\""},
        BadArgumentsCase{"port_64_bit",
                         [] { return StartMapWith("port", EncodableValue(int64_t{7890})); },
                         "64-bit"},
        BadArgumentsCase{"port_string",
                         [] { return StartMapWith("port", EncodableValue("7890")); },
                         "\"port\""},
        BadArgumentsCase{"port_double",
                         [] { return StartMapWith("port", EncodableValue(7890.0)); },
                         "\"port\""},
        BadArgumentsCase{"bypass_missing",
                         [] { return StartMapWithout("bypassDomain"); },
                         "\"bypassDomain\""},
        BadArgumentsCase{"bypass_string",
                         [] {
                           return StartMapWith("bypassDomain",
                                               EncodableValue("localhost"));
                         },
                         "\"bypassDomain\""},
        BadArgumentsCase{"bypass_typed_list",
                         [] {
                           return StartMapWith("bypassDomain",
                                               EncodableValue(std::vector<uint8_t>{1}));
                         },
                         "\"bypassDomain\""},
        BadArgumentsCase{"bypass_element_not_string",
                         [] {
                           return StartMapWith(
                               "bypassDomain",
                               EncodableValue(EncodableList{EncodableValue("a"),
                                                            EncodableValue(int32_t{1})}));
                         },
                         "index 1"},
        BadArgumentsCase{"bypass_element_null",
                         [] {
                           return StartMapWith(
                               "bypassDomain",
                               EncodableValue(EncodableList{EncodableValue()}));
                         },
                         "index 0"}),
    [](const ::testing::TestParamInfo<BadArgumentsCase>& case_info) {
      // The case names become test names, so they must be unique and valid as identifiers.
      return std::string(case_info.param.name);
    });

TEST_F(PluginChannelTest, UndecodableMessageIsReportedAndNotImplemented) {
  // None of these four byte strings is a complete method call. The last one holds the method name
  // and nothing after it.
  for (const Bytes& message :
       {Bytes{}, Bytes{0xFF}, Bytes{3, 1, 0, 0, 0, 0},
        MessageBytes().String("StartProxy").bytes()}) {
    ::testing::internal::CaptureStderr();
    // Even an undecodable message is answered exactly once.
    const Answer answer = Send(message);
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.kind, Answer::Kind::kNotImplemented);
    EXPECT_EQ(diagnostics,
              "Unable to construct method call from message on channel proxy\n");
  }
  EXPECT_TRUE(api().calls.empty());
}

TEST_F(PluginChannelTest, DestroyingTheRegistrarDropsThePluginAndKeepsTheProxy) {
  ExpectTrue(Call("StartProxy", StartArguments(7890, {"localhost"})));
  // Counting now shows that destroying the registrar writes nothing.
  const std::size_t calls_before = api().calls.size();

  // No channel callback is left behind, and nothing is written at teardown.
  EXPECT_EQ(FlutterStandinDestroyRegistrar(registrar_), 0);
  EXPECT_EQ(api().calls.size(), calls_before);
  // The LAN is still at the StartProxy flags.
  EXPECT_EQ(api().settings[std::nullopt].flags, 0x3u);
  // registrar_ still holds the destroyed handle. Delivering to it finds no listener, and the
  // assignment below gives TearDown a live handle again.
  EXPECT_EQ(Deliver(registrar_, "proxy", EncodeCall("StopProxy")).responses, -1);

  // A new registrar gets a new plugin.
  registrar_ = FlutterStandinCreateRegistrar();
  HostgateCApiRegisterWithRegistrar(registrar_);
  // The new plugin instance answers, and its StopProxy writes the direct flags.
  ExpectTrue(Call("StopProxy"));
  EXPECT_EQ(api().settings[std::nullopt].flags, 0x1u);
}

TEST_F(PluginChannelTest, OnlyTheProxyChannelIsServed) {
  // Channel names match case-sensitively, so "Proxy" reaches nothing and no call is made.
  EXPECT_EQ(Deliver(registrar_, "Proxy", EncodeCall("StopProxy")).responses, -1);
  EXPECT_TRUE(api().calls.empty());
}

}  // namespace
}  // namespace hostgate_test
