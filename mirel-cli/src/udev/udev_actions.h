#pragma once

// What `mirel udev show`, `install` and `uninstall` decide, given the state
// of the rules folders; the machine does the work.

#include <cstdint>
#include <string_view>

#include "grammar/command_line.h"
#include "output/cli_error.h"
#include "udev/udev_machine.h"

namespace mirel::cli {

// Carries out `args` on `machine`. `verbose`, the number of -v, is passed on
// when the tool runs itself again as root.
CliResult<void> run_udev_action(const UdevArgs& args, std::uint8_t verbose, UdevMachine& machine);

// Whether an answer to the sudo question consents: "y" or "yes" in any
// letter case, with blanks, tabs and carriage returns around.
bool consents(std::string_view answer);

}  // namespace mirel::cli
