#pragma once

#include <spdlog/logger.h>

#include <array>
#include <memory>
#include <string_view>

namespace mirel::hid {

// Log targets of the library. Its records go to the spdlog logger registered
// under the target's name; the program decides whether one exists, at which
// level and where it writes. Without one, the records are dropped unformatted.
inline constexpr std::string_view kTransportTarget = "mirel_hid::transport";
inline constexpr std::array<std::string_view, 1> kLogTargets = {kTransportTarget};

// The logger of the transport target, or nullptr when none is registered.
// Allocates nothing.
std::shared_ptr<spdlog::logger> transport_logger();

}  // namespace mirel::hid
