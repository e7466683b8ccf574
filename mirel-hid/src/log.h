#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string_view>

namespace mirel::hid {

// Log targets of the library. Its records go to the spdlog logger that the
// program hands it for the target; the program decides whether there is
// one, at which level and where it writes. Without one, the records are
// dropped unformatted.
inline constexpr std::string_view kTransportTarget = "mirel_hid::transport";

// The most severe level among the library's records: it writes debug and
// trace records only, so a program that lets none of those pass needs no
// loggers at all.
inline constexpr spdlog::level::level_enum kMostSevereRecord = spdlog::level::debug;

// Hands the library the logger of the transport target, or nullptr to log
// nothing. The library holds it until the next call. (spdlog's registry is
// not asked: building it sets up a console logger with a pattern that a
// short run would pay for at every start and never use.)
void set_transport_logger(std::shared_ptr<spdlog::logger> logger);

// The logger of the transport target, or nullptr when there is none.
// Allocates nothing.
std::shared_ptr<spdlog::logger> transport_logger();

}  // namespace mirel::hid
