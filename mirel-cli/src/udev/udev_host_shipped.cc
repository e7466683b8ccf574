// Linked into the shipped `mirel` only: the udev actions always see the real
// rules folders and the real effective user id.

#include "udev/udev_host.h"

namespace mirel::cli {

UdevHost udev_host() { return system_udev_host(); }

}  // namespace mirel::cli
