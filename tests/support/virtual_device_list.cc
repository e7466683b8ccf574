// The device list of everything that links the virtual mouse: the virtual
// devices as hidapi enumerates them, or, where MIREL_VIRTUAL_SYSFS names a
// sysfs tree (Linux), that tree read as the real executable reads /sys. The
// tree's nodes are then opened among the virtual devices by their paths.

#include <cstdlib>

#include "hid.h"
#include "simulated_mouse.h"
#ifdef __linux__
#include "hidraw_sysfs.h"
#endif

namespace mirel::hid {

Expected<std::vector<HidEntry>, HidFailure> list_vendor_devices(std::uint16_t vendor) {
  if (const auto& failure = virtual_mouse::world().device_list_failure) {
    if (*failure == "out-of-memory") return HidFailure::no_memory();
    return HidFailure::device_list(*failure);
  }
#ifdef __linux__
  if (const char* root = std::getenv("MIREL_VIRTUAL_SYSFS"); root != nullptr && *root != '\0') {
    return sysfs::read_hidraw_entries(root, vendor);
  }
#endif
  return enumerate_with_hidapi(vendor);
}

}  // namespace mirel::hid
