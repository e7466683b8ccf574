#include "log.h"

#include <utility>

namespace mirel::hid {
namespace {

// Empty until the program hands over a logger; destroyed at exit after
// everything that logs has finished.
std::shared_ptr<spdlog::logger>& transport_slot() {
  static std::shared_ptr<spdlog::logger> slot;
  return slot;
}

}  // namespace

void set_transport_logger(std::shared_ptr<spdlog::logger> logger) {
  transport_slot() = std::move(logger);
}

std::shared_ptr<spdlog::logger> transport_logger() { return transport_slot(); }

}  // namespace mirel::hid
