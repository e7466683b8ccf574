#pragma once

// One handler per subcommand. Each prints its result on standard output and
// returns success or the error that the program reports at exit.

#include "cli_error.h"
#include "command_line.h"
#include "hid.h"
#include "selection.h"

namespace mirel::cli {

// list_command.cc
CliResult<void> run_list(const hid::HidContext& api);

// performance_commands.cc
CliResult<void> run_dpi(const DeviceSelection& selection, const DpiArgs& args);
CliResult<void> run_poll(const DeviceSelection& selection, const PollArgs& args);
CliResult<void> run_stages(const DeviceSelection& selection, const StagesArgs& args);

// info_command.cc
CliResult<void> run_info(const DeviceSelection& selection);

// power_commands.cc
CliResult<void> run_battery(const DeviceSelection& selection);
CliResult<void> run_threshold(const DeviceSelection& selection, const ThresholdArgs& args);
CliResult<void> run_idle(const DeviceSelection& selection, const IdleArgs& args);

// lighting_commands.cc
CliResult<void> run_brightness(const DeviceSelection& selection, const BrightnessArgs& args);
CliResult<void> run_effect(const DeviceSelection& selection, const EffectArgs& args);

// udev_linux.cc, or udev_unsupported.cc on other systems. Runs before hidapi
// is initialised; `verbose`, the number of -v, is passed on when the tool
// runs itself again through sudo.
CliResult<void> run_udev(const UdevArgs& args, std::uint8_t verbose);

}  // namespace mirel::cli
