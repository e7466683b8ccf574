#pragma once

#include <chrono>
#include <cstdint>

namespace mirel::cli {

// How long a watch waits between reads `seconds` apart. Chosen when the
// executable is linked: the shipped `mirel` links watch_pace_shipped.cc, in
// which a second is a second; the test build links its own, which a test
// can make faster.
std::chrono::milliseconds watch_pause(std::uint16_t seconds);

}  // namespace mirel::cli
