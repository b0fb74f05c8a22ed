#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/awaitable.hpp>

#include "service/hub/body_stream.h"
#include "service/hub/start_params.h"

#include <optional>
#include <string>
#include <variant>

namespace hub {

// Why a start request was refused, with the reply that says so.
struct StartRequestFailure {
  enum class Kind { UnsupportedContentType, BodyReadFailure, BodyDecodeFailure };
  Kind kind;
  std::string text;        // the whole reply text, e.g. "Request body deserialize error: ..."
  unsigned status() const;  // 415 for UnsupportedContentType, 400 otherwise
};

// Turns a start request into StartParams: checks the content type, reads the whole
// body, decodes it; the first step that fails decides the failure.
// content_type: the first Content-Type header value of the request, or nullopt when
// there is none (the body is then taken as JSON). The body is read (once, whole)
// only when the content type passes.
boost::asio::awaitable<std::variant<StartParams, StartRequestFailure>>
decode_start_request(std::optional<std::string> content_type, BodyStream& body);

}  // namespace hub
