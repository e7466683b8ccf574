#include "log.h"

#include <spdlog/spdlog.h>

#include <string>

namespace mirel::hid {

std::shared_ptr<spdlog::logger> transport_logger() {
  static const std::string kName(kTransportTarget);
  return spdlog::get(kName);
}

}  // namespace mirel::hid
