#pragma once

#include <string>
#include <string_view>

namespace hub {

// The reason phrase of the statuses the control API answers with.
std::string_view reason_phrase(unsigned status);

// An HTTP/1 reply as it goes on the wire: status line, then content-type, content-length
// and date, and "connection: keep-alive" for an HTTP/1.0 client that asked to keep the
// connection. A reply to HEAD carries the headers of the reply but no body.
std::string format_http1_reply(unsigned status, std::string_view body, bool head_request, bool keep_alive_header);

}  // namespace hub
