#include "handlers.h"

namespace mirel::cli {

CliResult<void> run_udev(const UdevArgs&) {
  return CliError{"the udev subcommand is not available in this build yet", {}};
}

}  // namespace mirel::cli
