/*
 * Supplies the real rules folders and the process's effective user id.
 */
#include "udev/udev_host.h"

#include <unistd.h>

namespace mirel::cli {

// Keep the local folder first: install and uninstall change only rules_dirs().front().
UdevHost system_udev_host() {
  return UdevHost{{"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                   "/lib/udev/rules.d"},
                  ::geteuid()};
}

}  // namespace mirel::cli
