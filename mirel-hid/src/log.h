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

// The most severe level among the library's records: it writes debug and
// trace records only, so a program that lets none of those pass needs no
// loggers at all.
inline constexpr spdlog::level::level_enum kMostSevereRecord = spdlog::level::debug;

// Tells the library that the program has registered loggers for its
// targets. Until then it does not look for them, so that a run that logs
// nothing never builds spdlog's registry (a console sink and a pattern set
// up, and torn down again at exit).
void use_registered_loggers();

// The logger of the transport target, or nullptr when none is registered
// (or the program has not said that it registers any). Allocates nothing.
std::shared_ptr<spdlog::logger> transport_logger();

}  // namespace mirel::hid
