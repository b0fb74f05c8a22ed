/*
 * Formats HTTP/1 replies as raw bytes. reason_phrase maps the statuses the routes use to their
 * phrases, and format_http1_reply writes the status line, the content-type, content-length and
 * date headers, an optional keep-alive header and the body.
 */
#include "service/hub/http_reply.h"

#include "service/hub/http_date.h"
#include "service/hub/routes.h"

namespace hub {

std::string_view reason_phrase(unsigned status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 415: return "Unsupported Media Type";
    // Any other status gets an empty phrase, so its status line ends in a space, as in "HTTP/1.1
    // 418 \r\n".
    default: return "";
  }
}

std::string format_http1_reply(unsigned status, std::string_view body, bool head_request, bool keep_alive_header) {
  std::string out;
  // 192 bytes covers the head; the body is reserved only when it will be sent.
  out.reserve(192 + (head_request ? 0 : body.size()));
  out.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reason_phrase(status)).append("\r\n");
  out.append("content-type: ").append(TEXT_PLAIN_UTF8).append("\r\n");
  // For HEAD this is still the length of the body that is not sent.
  out.append("content-length: ").append(std::to_string(body.size())).append("\r\n");
  out.append("date: ").append(current_http_date()).append("\r\n");
  if (keep_alive_header) out.append("connection: keep-alive\r\n");
  out.append("\r\n");
  if (!head_request) out.append(body);
  return out;
}

}  // namespace hub
