// The test build's udev host: the machine's own, except for what a test
// names in the environment. Linked into the test build only, so the shipped
// `mirel` can never be pointed at other folders or another user id.
//   MIREL_VIRTUAL_UDEV_DIRS  the rules folders to use instead of the real
//                            ones, in udev's order, separated by colons
//   MIREL_VIRTUAL_EUID       the effective user id to act as (a decimal number)

#include <cstdlib>
#include <string>
#include <string_view>

#include "udev/udev_host.h"

namespace mirel::cli {

UdevHost udev_host() {
  UdevHost host = system_udev_host();
  if (const char* dirs = std::getenv("MIREL_VIRTUAL_UDEV_DIRS")) {
    host.rules_dirs.clear();
    std::string_view rest = dirs;
    for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos;
         rest.remove_prefix(colon + 1)) {
      host.rules_dirs.emplace_back(rest.substr(0, colon));
    }
    host.rules_dirs.emplace_back(rest);
  }
  if (const char* uid = std::getenv("MIREL_VIRTUAL_EUID")) {
    host.effective_uid = static_cast<uid_t>(std::stoul(uid));
  }
  return host;
}

}  // namespace mirel::cli
