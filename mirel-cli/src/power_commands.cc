/*
 * Reads the battery status and reads or writes the low-battery threshold and the idle timeout. The
 * checks compare a given value with the limits of a model and touch no device; the run functions
 * perform one library call each and print its result as JSON or text. A failed call returns its
 * error before anything is printed.
 */
#include <fmt/format.h>

#include "commands.h"
#include "json_output.h"
#include "transport.h"
#include "power.h"

namespace mirel::cli {

CliResult<void> check_values(const ThresholdArgs& args, const hid::DeviceSpec& model) {
  // The test asks whether a value was given, not whether it is zero: 0 percent is a write and goes
  // through the check.
  if (!args.percent) return {};
  if (auto checked = hid::check_low_battery_threshold(model, *args.percent); !checked) {
    return CliError::from(checked.error());
  }
  return {};
}

CliResult<void> check_values(const IdleArgs& args, const hid::DeviceSpec& model) {
  if (!args.seconds) return {};
  if (auto checked = hid::check_idle_timeout(model, *args.seconds); !checked) {
    return CliError::from(checked.error());
  }
  return {};
}

CliResult<void> run_command(const BatteryArgs&, hid::Device& device, Format format) {
  auto status = hid::get_battery_status(device);
  if (!status) return CliError::from(status.error());
  if (format == Format::Json) {
    print_json({{"battery", battery_json(*status)}});
    return {};
  }
  // The labels are padded to equal width, so the three values start in the same column.
  fmt::print("Level:     {}%\nCharging:  {}\nThreshold: {}%\n", status->level_percent,
             status->charging ? "yes" : "no", status->threshold_percent);
  return {};
}

CliResult<void> run_command(const ThresholdArgs& args, hid::Device& device, Format format) {
  if (!args.percent) {
    // The mouse answers the threshold only as part of the whole battery read.
    auto status = hid::get_battery_status(device);
    if (!status) return CliError::from(status.error());
    if (format == Format::Json) {
      // Reading and writing print the same nested shape, for example {"battery": {"threshold":
      // 15}}, so a script can handle both alike.
      print_json({{"battery", {{"threshold", status->threshold_percent}}}});
    } else {
      fmt::print("{}%\n", status->threshold_percent);
    }
    return {};
  }
  auto set = hid::set_low_battery_threshold(device, *args.percent);
  if (!set) return CliError::from(set.error());
  if (format == Format::Json) {
    print_json({{"battery", {{"threshold", *args.percent}}}});
  } else {
    fmt::print("Low-battery threshold set to {}%\n", *args.percent);
  }
  return {};
}

CliResult<void> run_command(const IdleArgs& args, hid::Device& device, Format format) {
  // As with the threshold, an explicit 0 counts as a value and is sent to the device; only a
  // missing one reads.
  if (!args.seconds) {
    auto seconds = hid::get_idle_timeout(device);
    if (!seconds) return CliError::from(seconds.error());
    if (format == Format::Json) {
      print_json({{"idle", *seconds}});
    } else {
      fmt::print("{} s\n", *seconds);
    }
    return {};
  }
  auto set = hid::set_idle_timeout(device, *args.seconds);
  if (!set) return CliError::from(set.error());
  if (format == Format::Json) {
    // The confirmation repeats the requested seconds once the library reports success, without a
    // second read.
    print_json({{"idle", *args.seconds}});
  } else {
    fmt::print("Idle timeout set to {} s\n", *args.seconds);
  }
  return {};
}

}  // namespace mirel::cli
