#include <fcntl.h>

#include "device_lock.h"

namespace mirel::hid {

// Read-only is enough to lock, and asks for no more rights than hidapi had.
int open_device_node(const char* path) { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY); }

}  // namespace mirel::hid
