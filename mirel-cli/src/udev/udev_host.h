#pragma once

// What the udev actions on Linux take from the machine they run on. Kept in
// one place so that the test build can point them elsewhere: tests must
// never touch the real rules folders, and they need to act as an ordinary
// user while running as root.

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace mirel::cli {

struct UdevHost {
  // The folders udev reads rules from, in its order (the first file of a
  // name wins): /etc/udev/rules.d, the local one that the tool writes, then
  // /run/udev/rules.d, /usr/lib/udev/rules.d and /lib/udev/rules.d.
  std::vector<std::filesystem::path> rules_dirs;
  uid_t effective_uid;  // 0 means the tool may write the local folder itself
};

// The machine's own values (udev_host.cc).
UdevHost system_udev_host();

// The values the udev actions use. Chosen when the executable is linked:
// the shipped `mirel` links udev_host_shipped.cc, which returns
// system_udev_host(); the test build links its own, which tests can redirect.
UdevHost udev_host();

}  // namespace mirel::cli
