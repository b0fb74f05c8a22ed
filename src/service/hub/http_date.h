#pragma once

#include <chrono>
#include <string>

namespace hub {

// The time as an HTTP-date (IMF-fixdate), e.g. "Thu, 17 Dec 2026 03:04:05 GMT".
std::string http_date(std::chrono::system_clock::time_point when);

// The current time as an HTTP-date; formatted at most once per second per thread.
const std::string& current_http_date();

}  // namespace hub
