#include "log.h"

#include <spdlog/spdlog.h>

#include <string>

namespace mirel::hid {
namespace {

// The one switch the library keeps: whether spdlog's registry is worth
// asking. It only ever goes from false to true.
constinit bool loggers_registered = false;

}  // namespace

void use_registered_loggers() { loggers_registered = true; }

std::shared_ptr<spdlog::logger> transport_logger() {
  if (!loggers_registered) return nullptr;
  static const std::string kName(kTransportTarget);
  return spdlog::get(kName);
}

}  // namespace mirel::hid
