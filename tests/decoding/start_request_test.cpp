/*
 * Tests hub::decode_start_request by running it as a coroutine to completion on a private
 * io_context (run_decode), with FakeBody standing in for the request body and counting its reads.
 * An absent content type, or JSON in any letter case with or without a charset parameter, decodes
 * to StartParams after exactly one read. Any other content type fails with status 415 and the body
 * is never read. A body read error or undecodable JSON fails with status 400, and the text carries
 * the server's description or the reader's message and position.
 */
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "service/hub/start_request.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace {

using hub::StartParams;
using hub::StartRequestFailure;
using Outcome = std::variant<StartParams, StartRequestFailure>;

// A body that yields a fixed result and counts how often it was read.
class FakeBody : public hub::BodyStream {
 public:
  // Keeps the one result that every read_all call hands back, whether text or a read error.
  explicit FakeBody(std::variant<std::string, hub::BodyReadError> result) : result_(std::move(result)) {}

  // Gives back the same stored result on each call and bumps reads first, so a test can tell
  // whether the decoder touched the body at all, and how often.
  boost::asio::awaitable<std::variant<std::string, hub::BodyReadError>> read_all() override {
    ++reads;
    co_return result_;
  }

  // Public so tests can read the count directly after the decode.
  int reads = 0;

 private:
  std::variant<std::string, hub::BodyReadError> result_;
};

// co_spawn's completion handler stores either the exception or the outcome, and io.run() returns
// once the coroutine has finished. An exception from inside the decoder is rethrown here so the
// test fails with it. When the handler ran without an error, outcome is set and value() returns
// it.
Outcome run_decode(std::optional<std::string> content_type, FakeBody& body) {
  boost::asio::io_context io;
  std::optional<Outcome> outcome;
  std::exception_ptr thrown;
  // content_type is moved into the coroutine's parameters, so the decoder owns its own copy while
  // it runs.
  boost::asio::co_spawn(io, hub::decode_start_request(std::move(content_type), body),
                        [&](std::exception_ptr error, Outcome value) {
                          thrown = error;
                          if (!error) outcome = std::move(value);
                        });
  io.run();
  // Rethrowing here, outside the handler, lets gtest report the decoder's exception against the
  // test that caused it.
  if (thrown) std::rethrow_exception(thrown);
  return outcome.value();
}

// The raw string keeps the JSON escapes, so "C:\\p\\core.exe" in the body decodes to a path with
// single backslashes, as the expected StartParams in the test below spells it.
const std::string kValidBody = R"({"path":"C:\\p\\core.exe","arg":"-d x"})";

TEST(StartRequest, DecodesWithOrWithoutJsonContentType) {
  // An absent header is accepted. Matching ignores letter case and a "charset=utf-8" parameter.
  for (const std::optional<std::string>& content_type :
       {std::optional<std::string>{}, std::optional<std::string>{"application/json"},
        std::optional<std::string>{"application/json; charset=utf-8"},
        std::optional<std::string>{"APPLICATION/JSON"}}) {
    FakeBody body(kValidBody);
    const Outcome outcome = run_decode(content_type, body);
    ASSERT_TRUE(std::holds_alternative<StartParams>(outcome)) << content_type.value_or("(none)");
    EXPECT_EQ(std::get<StartParams>(outcome), (StartParams{"C:\\p\\core.exe", "-d x"}));
    EXPECT_EQ(body.reads, 1);
  }
}

TEST(StartRequest, WrongContentTypeIsRefusedWithoutReadingTheBody) {
  for (const char* content_type : {"text/plain", "*/*", "application/problem+json", "application/json; charset"}) {
    FakeBody body(kValidBody);
    const Outcome outcome = run_decode(std::string(content_type), body);
    ASSERT_TRUE(std::holds_alternative<StartRequestFailure>(outcome)) << content_type;
    const auto& failure = std::get<StartRequestFailure>(outcome);
    EXPECT_EQ(failure.kind, StartRequestFailure::Kind::UnsupportedContentType);
    EXPECT_EQ(failure.status(), 415u);
    EXPECT_EQ(failure.text, "The request's content-type is not supported");
    // Zero reads proves the content type is checked before the body is requested.
    EXPECT_EQ(body.reads, 0) << content_type;
  }
}

TEST(StartRequest, BodyReadErrorIsReportedWithTheServersDescription) {
  FakeBody body(hub::BodyReadError{"connection reset before the end of the body"});
  const Outcome outcome = run_decode(std::nullopt, body);
  ASSERT_TRUE(std::holds_alternative<StartRequestFailure>(outcome));
  const auto& failure = std::get<StartRequestFailure>(outcome);
  EXPECT_EQ(failure.kind, StartRequestFailure::Kind::BodyReadFailure);
  EXPECT_EQ(failure.status(), 400u);
  // The failure text is a fixed prefix followed by the body stream's own description, unchanged.
  EXPECT_EQ(failure.text, "Request body read error: connection reset before the end of the body");
}

TEST(StartRequest, UndecodableBodyCarriesTheReadersMessage) {
  struct Case {
    std::string body;
    std::string text;
  };
  for (const Case& c : {
           // The reader's position is kept in the message. The empty body fails at column 0.
           // {"path":"a"} is 12 characters long, so the missing arg is reported at column 12, and
           // "{}" at column 2, the end of each input.
           Case{"", "Request body deserialize error: EOF while parsing a value at line 1 column 0"},
           Case{R"({"path":"a"})", "Request body deserialize error: missing field `arg` at line 1 column 12"},
           Case{"{}", "Request body deserialize error: missing field `path` at line 1 column 2"},
       }) {
    FakeBody body(c.body);
    const Outcome outcome = run_decode(std::string("application/json"), body);
    ASSERT_TRUE(std::holds_alternative<StartRequestFailure>(outcome)) << c.body;
    const auto& failure = std::get<StartRequestFailure>(outcome);
    EXPECT_EQ(failure.kind, StartRequestFailure::Kind::BodyDecodeFailure);
    EXPECT_EQ(failure.status(), 400u);
    EXPECT_EQ(failure.text, c.text);
  }
}

}  // namespace
