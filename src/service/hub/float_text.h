#pragma once

#include <string>

namespace hub {

// The shortest decimal digits that read back as `value`, written out in plain
// positional form without an exponent and without a trailing ".0":
// 100000, 0.0000001, 18446744073709552000, -0, 1.5. `value` must be finite.
std::string shortest_plain_decimal(double value);

}  // namespace hub
