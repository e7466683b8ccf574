/*
 * Reads and writes the mouse's resolution, polling rate and resolution stages. An absent value on
 * the command line means a read, a present one a write. Each command comes as a pair: check_values
 * holds the arguments against a model's description and needs no open device, while run_command
 * talks to the device and prints the outcome as JSON or text. Library errors are converted to
 * CliError on the way out, and nothing is printed for a failed operation.
 */
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "json_output.h"
#include "transport.h"
#include "numbers.h"
#include "performance.h"

namespace mirel::cli {
namespace {

// The stages that a write names, parsed, in command-line order.
CliResult<std::vector<hid::Dpi>> stages_to_write(const StagesArgs& args) {
  if (args.stages.empty()) {
    return CliError{"at least one stage value (e.g. 800x800) is required", {}};
  }
  // Both callers dereference `active` after this function succeeds and rely on this test.
  if (!args.active) return CliError{"--active is required when writing stages", {}};
  std::vector<hid::Dpi> stages;
  stages.reserve(args.stages.size());
  for (const std::string& text : args.stages) {
    auto stage = parse_stage(text);
    // The first unreadable stage ends the parse. The whole list is parsed before a caller sends
    // anything, so a bad third stage leaves the mouse's stages untouched.
    if (!stage) return std::move(stage).error();
    stages.push_back(*stage);
  }
  return stages;
}

}  // namespace

CliResult<void> check_values(const DpiArgs& args, const hid::DeviceSpec& model) {
  if (!args.dpi) return {};
  // One number serves both axes: 800 is checked as 800x800, just as run_command sets it.
  if (auto checked = hid::check_dpi(model, *args.dpi, *args.dpi); !checked) return CliError::from(checked.error());
  return {};
}

CliResult<void> check_values(const PollArgs& args, const hid::DeviceSpec& model) {
  if (!args.hz) return {};
  if (auto checked = hid::check_polling_rate(model, *args.hz); !checked) return CliError::from(checked.error());
  return {};
}

CliResult<void> check_values(const StagesArgs& args, const hid::DeviceSpec& model) {
  if (args.reads()) return {};
  auto stages = stages_to_write(args);
  if (!stages) return std::move(stages).error();
  if (auto checked = hid::check_dpi_stages(model, *args.active, *stages); !checked) {
    return CliError::from(checked.error());
  }
  return {};
}

CliResult<void> run_command(const DpiArgs& args, hid::Device& device, Format format) {
  if (!args.dpi) {
    auto dpi = hid::get_dpi(device);
    if (!dpi) return CliError::from(dpi.error());
    if (format == Format::Json) {
      print_json({{"dpi", dpi_json(*dpi)}});
    } else {
      fmt::print("{}x{}\n", dpi->x, dpi->y);
    }
    return {};
  }
  auto set = hid::set_dpi(device, *args.dpi, *args.dpi);
  if (!set) return CliError::from(set.error());
  if (format == Format::Json) {
    // What is printed is the value asked for; it is not read back from the mouse.
    print_json({{"dpi", dpi_json({*args.dpi, *args.dpi})}});
  } else {
    fmt::print("DPI set to {}\n", *args.dpi);
  }
  return {};
}

CliResult<void> run_command(const PollArgs& args, hid::Device& device, Format format) {
  if (!args.hz) {
    auto hz = hid::get_polling_rate(device);
    if (!hz) return CliError::from(hz.error());
    if (format == Format::Json) {
      print_json({{"poll", *hz}});
    } else {
      fmt::print("{} Hz\n", *hz);
    }
    return {};
  }
  auto set = hid::set_polling_rate(device, *args.hz);
  if (!set) return CliError::from(set.error());
  if (format == Format::Json) {
    print_json({{"poll", *args.hz}});
  } else {
    fmt::print("Polling rate set to {} Hz\n", *args.hz);
  }
  return {};
}

CliResult<void> run_command(const StagesArgs& args, hid::Device& device, Format format) {
  // Only the absence of both makes a read. Either one alone goes on to stages_to_write, which
  // names the missing half.
  if (!args.active && args.stages.empty()) {
    auto read = hid::get_dpi_stages(device);
    if (!read) return CliError::from(read.error());
    if (format == Format::Json) {
      print_json({{"stages", stages_json(read->active, read->stages)}});
      return {};
    }
    fmt::print("Active: stage {}\n", read->active);
    // Stages are numbered from 1 for the user, hence the j - 1 for the index. With stage 2 active
    // of 400x400 and 800x800, the second line reads " * 2: 800x800" and the first has a blank in
    // place of the star.
    for (std::size_t j = 1; j <= read->stages.size(); ++j) {
      const hid::Dpi& stage = read->stages[j - 1];
      fmt::print(" {} {}: {}x{}\n", j == read->active ? '*' : ' ', j, stage.x, stage.y);
    }
    return {};
  }
  // The texts are parsed again here, because check_values keeps no result.
  auto stages = stages_to_write(args);
  if (!stages) return std::move(stages).error();
  auto set = hid::set_dpi_stages(device, *args.active, *stages);
  if (!set) return CliError::from(set.error());
  if (format == Format::Json) {
    print_json({{"stages", stages_json(*args.active, *stages)}});
  } else {
    fmt::print("DPI stages updated, active = stage {}\n", *args.active);
  }
  return {};
}

}  // namespace mirel::cli
