/*
 * Matches an HTTP request against the ping, start and stop routes and builds its text reply.
 * route_request answers 403 to any request with an Origin header. Otherwise it tries each route in
 * order, and the first route that takes the request answers. Each refusal is folded into a tree
 * with combine_refusals. refusal_reply reduces that tree to one leaf through preferred_refusal and
 * turns it into a status and text.
 */
#include "service/hub/routes.h"

#include <utility>

#include "service/hub/request_path.h"

namespace hub {
namespace {

constexpr std::string_view METHOD_NOT_ALLOWED_TEXT = "HTTP method not allowed";
constexpr std::string_view FORBIDDEN_TEXT = "Forbidden";

// The refusal that decides the reply: WrongMethod or a StartRequestFailure.
using LeafRefusal = std::variant<WrongMethod, StartRequestFailure>;

// A wrong method is 405; a start failure carries its own status.
unsigned status_of(const LeafRefusal& leaf) {
  if (std::holds_alternative<WrongMethod>(leaf)) return 405;
  return std::get<StartRequestFailure>(leaf).status();
}

// Reduces a refusal tree to one leaf. In a pair, a wrong method loses to any start failure.
// Between two failures the higher status wins, and on a tie the later one wins: 400 earlier and
// 415 later gives 415.
LeafRefusal preferred_refusal(const RouteRefusal& refusal) {
  return std::visit(
      [](const auto& kind) -> LeafRefusal {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, PathMismatch> || std::is_same_v<Kind, WrongMethod>) {
          // A lone path mismatch cannot happen with this route table (every request has the
          // wrong method for some route); the API has no 404, so it reads as a wrong method.
          return WrongMethod{};
        } else if constexpr (std::is_same_v<Kind, StartRequestFailure>) {
          return kind;
        } else {
          // Both sides are reduced first, so a nested pair is compared only through its winning
          // leaf.
          LeafRefusal later = preferred_refusal(*kind.later);
          LeafRefusal earlier = preferred_refusal(*kind.earlier);
          if (std::holds_alternative<WrongMethod>(earlier)) return later;
          if (std::holds_alternative<WrongMethod>(later)) return earlier;
          return status_of(earlier) > status_of(later) ? earlier : later;
        }
      },
      refusal.kind);
}

bool is_path_mismatch(const RouteRefusal& refusal) {
  return std::holds_alternative<PathMismatch>(refusal.kind);
}

enum class RouteName { Ping, Start, Stop };

struct Route {
  RouteName name;
  std::string_view method;
  std::string_view segment;
};

// Tried in this order for every request.
constexpr Route ROUTES[] = {
    {RouteName::Ping, "GET", "ping"},
    {RouteName::Start, "POST", "start"},
    {RouteName::Stop, "POST", "stop"},
};

}  // namespace

// A path mismatch adds nothing and is dropped, so `gathered` stays PathMismatch only while every
// route so far missed on the path. Shared pointers keep pairs cheap to move and copy.
RouteRefusal combine_refusals(RouteRefusal newer, RouteRefusal gathered) {
  if (is_path_mismatch(newer)) return gathered;
  if (is_path_mismatch(gathered)) return newer;
  return RouteRefusal{RefusalPair{std::make_shared<const RouteRefusal>(std::move(newer)),
                                  std::make_shared<const RouteRefusal>(std::move(gathered))}};
}

// Only a start failure supplies its own status and text; every other outcome becomes 405.
TextReply refusal_reply(const RouteRefusal& refusal) {
  LeafRefusal leaf = preferred_refusal(refusal);
  if (auto* failure = std::get_if<StartRequestFailure>(&leaf)) {
    return TextReply{failure->status(), failure->text};
  }
  return TextReply{405, std::string(METHOD_NOT_ALLOWED_TEXT)};
}

RouteTable::RouteTable(RouteWork work) : work_(std::move(work)) {}

boost::asio::awaitable<TextReply> RouteTable::route_request(const RouteRequest& request) const {
  // Browsers put an Origin header on cross-site requests; the desktop application's client
  // sends none. Refusing it keeps web pages from driving the managed program.
  if (request.has_origin) co_return TextReply{403, std::string(FORBIDDEN_TEXT)};

  const std::string_view path = request_path(request.target);
  // Starts as a mismatch so the first real refusal replaces it outright.
  RouteRefusal gathered{PathMismatch{}};
  for (const Route& route : ROUTES) {
    PathCursor cursor(path);
    RouteRefusal refusal{PathMismatch{}};
    // The method is checked before the path. For "GET /start", ping matches the method but misses
    // the path, so its refusal is dropped. Start and stop each refuse on the method, and the reply
    // is 405.
    if (request.method != route.method) {
      refusal.kind = WrongMethod{};
    } else if (!cursor.consume_segment(route.segment)) {
      refusal.kind = PathMismatch{};
    } else {
      switch (route.name) {
        case RouteName::Ping:
          // The ping reply body is the expected digest.
          co_return TextReply{200, std::string(work_.expected_digest)};
        case RouteName::Stop:
          co_return TextReply{200, work_.stop()};
        case RouteName::Start: {
          // The body is read only once method and path match. A decode failure becomes this
          // route's refusal and the loop goes on. For a bad "POST /start", ping gives WrongMethod
          // and stop gives a mismatch, so the failure's status wins.
          auto decoded = co_await decode_start_request(request.content_type, *request.body);
          if (auto* params = std::get_if<StartParams>(&decoded)) {
            co_return TextReply{200, work_.start(params->path, params->arg)};
          }
          refusal.kind = std::get<StartRequestFailure>(std::move(decoded));
          break;
        }
      }
    }
    gathered = combine_refusals(std::move(refusal), std::move(gathered));
  }
  co_return refusal_reply(gathered);
}

}  // namespace hub
