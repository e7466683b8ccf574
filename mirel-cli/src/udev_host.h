#pragma once

// What the udev actions on Linux take from the machine they run on. Kept in
// one place so that the test build can point them elsewhere: tests must
// never write the real rules folder, and they need to act as an ordinary
// user while running as root.

#include <sys/types.h>

#include <filesystem>

namespace mirel::cli {

struct UdevHost {
  std::filesystem::path rules_dir;  // where udev reads local rules: /etc/udev/rules.d
  uid_t effective_uid;              // 0 means the tool may write rules_dir itself
};

// The machine's own values.
UdevHost system_udev_host();

// The values the udev actions use. Chosen when the executable is linked:
// the shipped `mirel` links udev_host.cc, which returns system_udev_host();
// the test build links its own, which tests can redirect.
UdevHost udev_host();

}  // namespace mirel::cli
