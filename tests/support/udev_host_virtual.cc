// The test build's udev host: the machine's own, except for what a test
// names in the environment. Linked into the test build only, so the shipped
// `mirel` can never be pointed at another folder or user id.
//   MIREL_VIRTUAL_UDEV_DIR  the rules folder to use instead of /etc/udev/rules.d
//   MIREL_VIRTUAL_EUID      the effective user id to act as (a decimal number)

#include <cstdlib>
#include <string>

#include "udev_host.h"

namespace mirel::cli {

UdevHost udev_host() {
  UdevHost host = system_udev_host();
  if (const char* dir = std::getenv("MIREL_VIRTUAL_UDEV_DIR")) host.rules_dir = dir;
  if (const char* uid = std::getenv("MIREL_VIRTUAL_EUID")) {
    host.effective_uid = static_cast<uid_t>(std::stoul(uid));
  }
  return host;
}

}  // namespace mirel::cli
