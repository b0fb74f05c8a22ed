#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/hub/body_stream.h"
#include "service/hub/start_request.h"

namespace hub {

inline constexpr std::string_view TEXT_PLAIN_UTF8 = "text/plain; charset=utf-8";

// What a route yields when it takes a request (the content type is always text/plain).
struct TextReply {
  unsigned status = 200;
  std::string body;

  friend bool operator==(const TextReply&, const TextReply&) = default;
};

// Why one route did not take a request. PathMismatch is never answered by itself.
struct PathMismatch {};
struct WrongMethod {};
struct RouteRefusal;
// Two refusals gathered from two routes: `later` from the later route, `earlier` from the
// one before it.
struct RefusalPair {
  std::shared_ptr<const RouteRefusal> later;
  std::shared_ptr<const RouteRefusal> earlier;
};
struct RouteRefusal {
  std::variant<PathMismatch, WrongMethod, StartRequestFailure, RefusalPair> kind;
};

// Merges the refusal of the route just tried into what the earlier routes gathered.
RouteRefusal combine_refusals(RouteRefusal newer, RouteRefusal gathered);

// The status and text a (possibly combined) refusal is answered with.
TextReply refusal_reply(const RouteRefusal& refusal);

// One request as the HTTP server hands it over.
struct RouteRequest {
  std::string_view method;                  // exactly as sent, e.g. "GET"
  std::string_view target;                  // request target, query included
  std::optional<std::string> content_type;  // the first Content-Type header, if any
  bool has_origin = false;                  // an Origin header is present
  BodyStream* body = nullptr;               // never null
};

// The work behind the routes. The production table calls the launcher; tests put fakes in.
struct RouteWork {
  std::string_view expected_digest;
  std::function<std::string(std::string_view path, std::string_view arg)> start;
  std::function<std::string()> stop;
};

// The three routes (ping, start, stop), tried in that order for every request.
class RouteTable {
 public:
  explicit RouteTable(RouteWork work);

  // Answers one request: the reply of the first route that takes it, otherwise the
  // preferred refusal of all routes. Runs the launcher work, which blocks, without
  // yielding in between.
  boost::asio::awaitable<TextReply> route_request(const RouteRequest& request) const;

 private:
  RouteWork work_;
};

}  // namespace hub
