#include <fmt/format.h>

#include "handlers.h"
#include "power.h"

namespace mirel::cli {

CliResult<void> run_battery(hid::Device& device) {
  auto status = hid::get_battery_status(device);
  if (!status) return CliError::from(status.error());
  fmt::print("Level:     {}%\nCharging:  {}\nThreshold: {}%\n", status->level_percent,
             status->charging ? "yes" : "no", status->threshold_percent);
  return {};
}

CliResult<void> run_threshold(hid::Device& device, const ThresholdArgs& args) {
  if (!args.percent) {
    // The mouse answers the threshold only as part of the whole battery read.
    auto status = hid::get_battery_status(device);
    if (!status) return CliError::from(status.error());
    fmt::print("{}%\n", status->threshold_percent);
    return {};
  }
  auto set = hid::set_low_battery_threshold(device, *args.percent);
  if (!set) return CliError::from(set.error());
  fmt::print("Low-battery threshold set to {}%\n", *args.percent);
  return {};
}

CliResult<void> run_idle(hid::Device& device, const IdleArgs& args) {
  if (!args.seconds) {
    auto seconds = hid::get_idle_timeout(device);
    if (!seconds) return CliError::from(seconds.error());
    fmt::print("{} s\n", *seconds);
    return {};
  }
  auto set = hid::set_idle_timeout(device, *args.seconds);
  if (!set) return CliError::from(set.error());
  fmt::print("Idle timeout set to {} s\n", *args.seconds);
  return {};
}

}  // namespace mirel::cli
