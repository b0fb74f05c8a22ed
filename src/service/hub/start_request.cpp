#include "service/hub/start_request.h"

#include "service/hub/content_type.h"
#include "service/hub/start_params_decoder.h"

namespace hub {

unsigned StartRequestFailure::status() const { return kind == Kind::UnsupportedContentType ? 415 : 400; }

boost::asio::awaitable<std::variant<StartParams, StartRequestFailure>>
decode_start_request(std::optional<std::string> content_type, BodyStream& body) {
  if (content_type && !names_json(*content_type)) {
    co_return StartRequestFailure{StartRequestFailure::Kind::UnsupportedContentType,
                                  "The request's content-type is not supported"};
  }

  auto read = co_await body.read_all();
  if (auto* error = std::get_if<BodyReadError>(&read)) {
    co_return StartRequestFailure{StartRequestFailure::Kind::BodyReadFailure,
                                  "Request body read error: " + error->description};
  }

  auto decoded = decode_start_params(std::get<std::string>(read));
  if (auto* message = std::get_if<std::string>(&decoded)) {
    co_return StartRequestFailure{StartRequestFailure::Kind::BodyDecodeFailure,
                                  "Request body deserialize error: " + *message};
  }
  co_return std::get<StartParams>(std::move(decoded));
}

}  // namespace hub
