// The route table: which route takes a request, and how refusals become replies.
#include <utility>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "service/hub/routes.h"

namespace hub {
namespace {

// The ping route's reply body.
constexpr std::string_view DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Reply body of a 405.
constexpr std::string_view NOT_ALLOWED = "HTTP method not allowed";
// Reply body of a 415.
constexpr std::string_view UNSUPPORTED = "The request's content-type is not supported";

// Returns its fixed content on each read and counts the reads, so tests can prove which routes
// read the body at all.
class FakeBody final : public BodyStream {
 public:
  explicit FakeBody(std::variant<std::string, BodyReadError> content) : content_(std::move(content)) {}
  boost::asio::awaitable<std::variant<std::string, BodyReadError>> read_all() override {
    ++reads;
    co_return content_;
  }
  int reads = 0;

 private:
  std::variant<std::string, BodyReadError> content_;
};

// Records what the route table asked of the launcher fakes.
struct LauncherCalls {
  std::vector<std::pair<std::string, std::string>> starts;
  int stops = 0;
};

struct Outcome {
  TextReply reply;
  LauncherCalls calls;
  int body_reads = 0;
};

// Builds a fresh table whose start and stop fakes write into the local outcome, then runs
// route_request on a private io_context until it finishes; future.get rethrows anything the
// coroutine threw. The request only points at method, target and the fake body, which all outlive
// io.run.
Outcome route(std::string_view method, std::string_view target, std::optional<std::string> content_type = {},
              std::variant<std::string, BodyReadError> body = std::string(), bool origin = false) {
  Outcome outcome;
  // The start fake answers "started:" plus the path, so a test can see that its text becomes the
  // reply body; stop answers an empty text.
  RouteTable table(RouteWork{
      .expected_digest = DIGEST,
      .start =
          [&](std::string_view path, std::string_view arg) {
            outcome.calls.starts.emplace_back(path, arg);
            return std::string("started:") + std::string(path);
          },
      .stop =
          [&] {
            ++outcome.calls.stops;
            return std::string();
          },
  });
  FakeBody fake(std::move(body));
  RouteRequest request{.method = method,
                       .target = target,
                       .content_type = std::move(content_type),
                       .has_origin = origin,
                       .body = &fake};
  boost::asio::io_context io;
  auto future = boost::asio::co_spawn(io, table.route_request(request), boost::asio::use_future);
  io.run();
  outcome.reply = future.get();
  outcome.body_reads = fake.reads;
  return outcome;
}

struct WithoutBodyCase {
  std::string_view method;
  std::string_view target;
  unsigned status;
  std::string_view body;
};

class RoutesWithoutBody : public testing::TestWithParam<WithoutBodyCase> {};

TEST_P(RoutesWithoutBody, AnswerAsTheTableSays) {
  const auto& c = GetParam();
  const Outcome outcome = route(c.method, c.target);
  EXPECT_EQ(outcome.reply.status, c.status);
  EXPECT_EQ(outcome.reply.body, c.body);
  EXPECT_TRUE(outcome.calls.starts.empty());
  // Only the start route may call read_all, so every case here must leave the count at zero.
  EXPECT_EQ(outcome.body_reads, 0) << "only the start route reads a body";
}

// The target is matched case-sensitively and without percent-decoding, an absolute-form target is
// reduced to its path, and an unmatched path or method always gives 405.
INSTANTIATE_TEST_SUITE_P(
    Table, RoutesWithoutBody,
    testing::Values(
        // Ping: only the first segment counts, the query is not part of the path.
        WithoutBodyCase{"GET", "/ping", 200, DIGEST}, WithoutBodyCase{"GET", "/ping/", 200, DIGEST},
        WithoutBodyCase{"GET", "/ping/anything", 200, DIGEST}, WithoutBodyCase{"GET", "/ping?x=1", 200, DIGEST},
        WithoutBodyCase{"GET", "http://127.0.0.1:47890/ping", 200, DIGEST},
        // Everything else is a wrong method somewhere, never a 404.
        WithoutBodyCase{"GET", "/PING", 405, NOT_ALLOWED}, WithoutBodyCase{"GET", "/pingx", 405, NOT_ALLOWED},
        WithoutBodyCase{"GET", "/", 405, NOT_ALLOWED}, WithoutBodyCase{"GET", "", 405, NOT_ALLOWED},
        WithoutBodyCase{"GET", "/unknown", 405, NOT_ALLOWED}, WithoutBodyCase{"GET", "/start", 405, NOT_ALLOWED},
        WithoutBodyCase{"GET", "/stop", 405, NOT_ALLOWED}, WithoutBodyCase{"GET", "//ping", 405, NOT_ALLOWED},
        WithoutBodyCase{"GET", "/%70ing", 405, NOT_ALLOWED}, WithoutBodyCase{"POST", "/ping", 405, NOT_ALLOWED},
        WithoutBodyCase{"POST", "/", 405, NOT_ALLOWED}, WithoutBodyCase{"PUT", "/start", 405, NOT_ALLOWED},
        WithoutBodyCase{"DELETE", "/stop", 405, NOT_ALLOWED}, WithoutBodyCase{"HEAD", "/ping", 405, NOT_ALLOWED},
        WithoutBodyCase{"get", "/ping", 405, NOT_ALLOWED}));

// Stop never reads the body it is sent, and its reply is the stop fake's empty text with status
// 200.
TEST(Routes, StopTakesTheRequestAndAnswersTheLauncherText) {
  for (std::string_view target : {"/stop", "/stop/extra", "/stop?now"}) {
    const Outcome outcome = route("POST", target, std::nullopt, std::string("ignored body"));
    EXPECT_EQ(outcome.reply, (TextReply{200, ""})) << target;
    EXPECT_EQ(outcome.calls.stops, 1) << target;
    EXPECT_EQ(outcome.body_reads, 0) << target;
  }
}

// A trailing segment after /start still selects the start route, and both JSON strings reach the
// launcher unescaped but otherwise unchanged.
TEST(Routes, StartDecodesTheBodyAndPassesPathAndArgUnchanged) {
  for (std::string_view target : {"/start", "/start/extra"}) {
    const Outcome outcome = route("POST", target, std::string("application/json"),
                                  std::string(R"({"path":"C:\\p\\core.exe","arg":"-d x"})"));
    EXPECT_EQ(outcome.reply, (TextReply{200, "started:C:\\p\\core.exe"})) << target;
    ASSERT_EQ(outcome.calls.starts.size(), 1U);
    EXPECT_EQ(outcome.calls.starts[0], (std::pair<std::string, std::string>{"C:\\p\\core.exe", "-d x"}));
  }
}

// A JSON array in the order path, arg is accepted as well as the object form.
TEST(Routes, StartWithoutContentTypeIsJson) {
  const Outcome outcome = route("POST", "/start", std::nullopt, std::string(R"(["a","b"])"));
  EXPECT_EQ(outcome.reply.status, 200U);
  ASSERT_EQ(outcome.calls.starts.size(), 1U);
}

// A content type that is not JSON is refused before the body is read, while read and decode
// failures come after one read; the decode texts are matched exactly, line and column included.
TEST(Routes, StartRefusalsWinOverWrongMethods) {
  struct Case {
    std::optional<std::string> content_type;
    std::variant<std::string, BodyReadError> body;
    TextReply expected;
    int body_reads;
  };
  // The object body {"path":"a"} is 12 characters, so the missing field is reported at column 12,
  // the end of the input; the empty body fails at column 0.
  const Case cases[] = {
      {std::string("text/plain"), std::string(R"({"path":"a","arg":"b"})"), {415, std::string(UNSUPPORTED)}, 0},
      {std::string("*/*"), std::string(R"({"path":"a","arg":"b"})"), {415, std::string(UNSUPPORTED)}, 0},
      {std::nullopt, std::string(""),
       {400, "Request body deserialize error: EOF while parsing a value at line 1 column 0"}, 1},
      {std::nullopt, std::string(R"({"path":"a"})"),
       {400, "Request body deserialize error: missing field `arg` at line 1 column 12"}, 1},
      {std::nullopt, BodyReadError{"unexpected end of file"},
       {400, "Request body read error: unexpected end of file"}, 1},
  };
  for (const auto& c : cases) {
    const Outcome outcome = route("POST", "/start", c.content_type, c.body);
    EXPECT_EQ(outcome.reply, c.expected);
    EXPECT_EQ(outcome.body_reads, c.body_reads);
    EXPECT_TRUE(outcome.calls.starts.empty());
    // The stop route reads no body and has its own path, so a call here would show a start refusal
    // being dropped in favour of trying the next route.
    EXPECT_EQ(outcome.calls.stops, 0) << "a refused start must not fall through to the stop route";
  }
}

// With has_origin set every route, even an unknown one, answers 403 without reading the body or
// calling the launcher.
TEST(Routes, RequestsFromWebPagesAreForbiddenBeforeAnyRoute) {
  for (auto [method, target] : {std::pair{"GET", "/ping"}, {"POST", "/start"}, {"POST", "/stop"}, {"PUT", "/x"}}) {
    const Outcome outcome = route(method, target, std::nullopt, std::string(R"(["a","b"])"), /*origin=*/true);
    EXPECT_EQ(outcome.reply, (TextReply{403, "Forbidden"})) << method << " " << target;
    EXPECT_EQ(outcome.calls.stops, 0);
    EXPECT_TRUE(outcome.calls.starts.empty());
    EXPECT_EQ(outcome.body_reads, 0);
  }
}

// Refusal preference, beyond what the three routes can produce on their own.
RouteRefusal failure(StartRequestFailure::Kind kind, std::string text) {
  // Wraps a start failure of the given kind and text as a refusal for the combining tests.
  return RouteRefusal{StartRequestFailure{kind, std::move(text)}};
}

// Combining with PathMismatch gives the other side, whichever argument it is.
TEST(CombineRefusals, PathMismatchIsNeutral) {
  const RouteRefusal wrong{WrongMethod{}};
  EXPECT_EQ(refusal_reply(combine_refusals(RouteRefusal{PathMismatch{}}, wrong)).status, 405U);
  EXPECT_EQ(refusal_reply(combine_refusals(wrong, RouteRefusal{PathMismatch{}})).status, 405U);
  const auto bad = failure(StartRequestFailure::Kind::BodyDecodeFailure, "bad");
  EXPECT_EQ(refusal_reply(combine_refusals(RouteRefusal{PathMismatch{}}, bad)), (TextReply{400, "bad"}));
}

TEST(CombineRefusals, PreferredRefusal) {
  using Kind = StartRequestFailure::Kind;
  struct Case {
    RouteRefusal newer, gathered;
    TextReply expected;
  };
  // The first field is the refusal of the route tried later and the second what was gathered
  // before; 415 beats 400 in either order, and on equal status the later one is kept.
  const Case cases[] = {
      // Either side a wrong method: the other side.
      {RouteRefusal{WrongMethod{}}, failure(Kind::UnsupportedContentType, "415"), {415, "415"}},
      {failure(Kind::BodyDecodeFailure, "400"), RouteRefusal{WrongMethod{}}, {400, "400"}},
      {RouteRefusal{WrongMethod{}}, RouteRefusal{WrongMethod{}}, {405, std::string(NOT_ALLOWED)}},
      // Otherwise the higher status; on a tie the later route's.
      {failure(Kind::BodyDecodeFailure, "later 400"), failure(Kind::UnsupportedContentType, "earlier 415"),
       {415, "earlier 415"}},
      {failure(Kind::UnsupportedContentType, "later 415"), failure(Kind::BodyReadFailure, "earlier 400"),
       {415, "later 415"}},
      {failure(Kind::BodyDecodeFailure, "later"), failure(Kind::BodyReadFailure, "earlier"), {400, "later"}},
  };
  // refusal_reply turns the chosen refusal into the status and text the client sees.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_reply(combine_refusals(c.newer, c.gathered)), c.expected);
  }
}

// Traced: (415, WrongMethod) gives 415, (WrongMethod, 415) keeps 415, and then (400, 415) keeps
// 415 as the higher status.
TEST(CombineRefusals, NestedPairsChooseFromTheirPreferredSides) {
  using Kind = StartRequestFailure::Kind;
  // ((WrongMethod, 415), WrongMethod) then a later 400: 415 beats 400.
  RouteRefusal gathered = combine_refusals(failure(Kind::UnsupportedContentType, "415"), RouteRefusal{WrongMethod{}});
  gathered = combine_refusals(RouteRefusal{WrongMethod{}}, gathered);
  EXPECT_EQ(refusal_reply(gathered), (TextReply{415, "415"}));
  gathered = combine_refusals(failure(Kind::BodyDecodeFailure, "400"), gathered);
  EXPECT_EQ(refusal_reply(gathered), (TextReply{415, "415"}));
}

}  // namespace
}  // namespace hub
