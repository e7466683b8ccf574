// udev exists only on Linux; everywhere else each action is refused.

#include "grammar/commands.h"

namespace mirel::cli {

CliResult<void> run_command(const UdevArgs&, std::uint8_t) {
  return CliError{"udev rules apply only on Linux", {}};
}

}  // namespace mirel::cli
