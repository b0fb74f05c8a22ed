#pragma once

#include <string_view>

namespace hub {

// Whether a Content-Type header value names JSON: a well-formed media type (type
// "/" subtype, then parameters "; name=value" with token or quoted-string values,
// optional white space around the semicolons), of type application and subtype json
// compared without regard to case. A structured-syntax suffix is not part of the
// subtype: application/json+x is JSON, application/problem+json is not. Any byte
// outside visible ASCII and tab makes the value unacceptable.
bool names_json(std::string_view content_type);

}  // namespace hub
