#pragma once

#include "service/hub/start_params.h"

#include <string>
#include <string_view>
#include <variant>

namespace hub {

// The complete body of a start request to StartParams, or the JSON reader's message
// (the text after "Request body deserialize error: ", e.g.
// "missing field `arg` at line 1 column 12").
//
// Strict JSON (RFC 8259): either an object with the string members "path" and "arg"
// (any order, each once, other members skipped whatever they hold) or an array of
// exactly those two strings. One pass over the buffer; nesting of skipped members
// costs heap, never stack, so any depth that fits in memory is fine.
std::variant<StartParams, std::string> decode_start_params(std::string_view body);

}  // namespace hub
