// The stand-in client wrapper's channel plumbing: every message is answered
// exactly once whatever the handler does, handlers outlive the channel object
// that set them, and the registrar table follows the embedding's handles.

#include <flutter/encodable_value.h>
#include <flutter/method_channel.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <flutter_standin_driver.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "channel_driver.h"
#include "codec_test_support.h"

namespace hostgate_test {
namespace {

using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::MethodResult;

class MethodChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registrar_ = FlutterStandinCreateRegistrar();
    // The manager returns the wrapper for this handle, creating it on first use. The last test
    // relies on getting the same pointer again.
    wrapper_ = flutter::PluginRegistrarManager::GetInstance()
                   ->GetRegistrar<flutter::PluginRegistrarWindows>(registrar_);
  }
  void TearDown() override {
    if (registrar_ != nullptr) {
      EXPECT_EQ(FlutterStandinDestroyRegistrar(registrar_), 0);
    }
  }

  // Sets a handler through a channel object that is gone when this returns.
  void SetHandler(flutter::MethodCallHandler<EncodableValue> handler) {
    // The channel object is local and is destroyed when SetHandler returns, while the handler must
    // stay registered with the messenger.
    const flutter::MethodChannel<EncodableValue> channel(
        wrapper_->messenger(), "test", &flutter::StandardMethodCodec::GetInstance());
    channel.SetMethodCallHandler(std::move(handler));
  }

  FlutterDesktopPluginRegistrarRef registrar_ = nullptr;
  flutter::PluginRegistrarWindows* wrapper_ = nullptr;
};

TEST_F(MethodChannelTest, HandlerOutlivesTheChannelObjectAndSeesTheCall) {
  std::string seen_method;
  SetHandler([&seen_method](const MethodCall<EncodableValue>& call,
                            std::unique_ptr<MethodResult<EncodableValue>> result) {
    seen_method = call.method_name();
    // Echoes the arguments back. It dereferences them, so the call must carry arguments, as the 42
    // below does.
    result->Success(*call.arguments());
  });
  const Delivery delivery = Deliver(
      registrar_, "test", EncodeCall("echo", std::make_unique<EncodableValue>(int32_t{42})));
  EXPECT_EQ(seen_method, "echo");
  EXPECT_EQ(delivery.responses, 1);
  // A success reply carrying the echoed int32 argument 42.
  EXPECT_EQ(delivery.reply, (Bytes{0, 3, 42, 0, 0, 0}));
}

TEST_F(MethodChannelTest, SecondAnswerIsDropped) {
  SetHandler([](const MethodCall<EncodableValue>&,
                std::unique_ptr<MethodResult<EncodableValue>> result) {
    result->Success(EncodableValue(true));
    // A second answer after Success is dropped. The wrapper writes a diagnostic containing "only
    // once".
    result->Error("late", "too late");
  });
  ::testing::internal::CaptureStderr();
  const Delivery delivery = Deliver(registrar_, "test", EncodeCall("m"));
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(delivery.responses, 1);
  // Only the first answer, success with true, reaches the sender.
  EXPECT_EQ(delivery.reply, (Bytes{0, 1}));
  EXPECT_NE(diagnostics.find("only once"), std::string::npos) << diagnostics;
}

TEST_F(MethodChannelTest, UnansweredCallGetsTheEmptyReply) {
  // The result is discarded unanswered. The wrapper still answers exactly once, with the empty
  // reply, and logs "not answered".
  SetHandler([](const MethodCall<EncodableValue>&,
                std::unique_ptr<MethodResult<EncodableValue>>) {});
  ::testing::internal::CaptureStderr();
  const Delivery delivery = Deliver(registrar_, "test", EncodeCall("m"));
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(delivery.responses, 1);
  EXPECT_TRUE(delivery.reply.empty());
  EXPECT_NE(diagnostics.find("not answered"), std::string::npos) << diagnostics;
}

TEST_F(MethodChannelTest, NullHandlerRemovesTheChannel) {
  SetHandler([](const MethodCall<EncodableValue>&,
                std::unique_ptr<MethodResult<EncodableValue>> result) {
    result->NotImplemented();
  });
  // A null handler unregisters the channel, so the later delivery finds no listener and returns
  // -1.
  SetHandler(nullptr);
  EXPECT_EQ(Deliver(registrar_, "test", EncodeCall("m")).responses, -1);
}

// The same handle always maps to the same wrapper, and a second handle gets its own. Destroying
// the second handle must succeed even while a channel handler is set through its wrapper.
TEST_F(MethodChannelTest, OneWrapperPerHandleUntilTheEmbeddingDestroysIt) {
  auto* manager = flutter::PluginRegistrarManager::GetInstance();
  EXPECT_EQ(manager->GetRegistrar<flutter::PluginRegistrarWindows>(registrar_),
            wrapper_);

  const FlutterDesktopPluginRegistrarRef other = FlutterStandinCreateRegistrar();
  auto* other_wrapper =
      manager->GetRegistrar<flutter::PluginRegistrarWindows>(other);
  EXPECT_NE(other_wrapper, wrapper_);
  // This temporary channel object is gone at the end of the statement, but its handler stays
  // registered on the other handle.
  flutter::MethodChannel<EncodableValue>(other_wrapper->messenger(), "other",
                                         &flutter::StandardMethodCodec::GetInstance())
      .SetMethodCallHandler([](const MethodCall<EncodableValue>&,
                               std::unique_ptr<MethodResult<EncodableValue>> result) {
        result->Success();
      });
  // The wrapper goes with the handle and takes its channel callbacks along.
  EXPECT_EQ(FlutterStandinDestroyRegistrar(other), 0);
}

}  // namespace
}  // namespace hostgate_test
