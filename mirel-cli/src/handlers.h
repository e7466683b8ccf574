#pragma once

// One handler per subcommand. Each is handed what its command's row in the
// table says it needs (nothing, hidapi's device list, or the chosen mouse,
// already opened), prints its result on standard output and returns success
// or the error that the program reports at exit.

#include "cli_error.h"
#include "command_line.h"
#include "hid.h"
#include "transport.h"

namespace mirel::cli {

// list_command.cc
CliResult<void> run_list(const hid::HidContext& api);

// performance_commands.cc
CliResult<void> run_dpi(hid::Device& device, const DpiArgs& args);
CliResult<void> run_poll(hid::Device& device, const PollArgs& args);
CliResult<void> run_stages(hid::Device& device, const StagesArgs& args);

// info_command.cc
CliResult<void> run_info(hid::Device& device);

// power_commands.cc
CliResult<void> run_battery(hid::Device& device);
CliResult<void> run_threshold(hid::Device& device, const ThresholdArgs& args);
CliResult<void> run_idle(hid::Device& device, const IdleArgs& args);

// lighting_commands.cc
CliResult<void> run_brightness(hid::Device& device, const BrightnessArgs& args);
CliResult<void> run_effect(hid::Device& device, const EffectArgs& args);

// udev_linux.cc, or udev_unsupported.cc on other systems. Runs before hidapi
// is initialised; `verbose`, the number of -v, is passed on when the tool
// runs itself again through sudo.
CliResult<void> run_udev(const UdevArgs& args, std::uint8_t verbose);

}  // namespace mirel::cli
