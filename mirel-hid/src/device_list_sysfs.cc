// The device list of the real executable on Linux: read from sysfs, where
// other vendors' devices cost next to nothing, in place of hidapi's
// enumeration, which builds a full entry for each of them through libudev.
#include "hid.h"
#include "hidraw_sysfs.h"

namespace mirel::hid {

Expected<std::vector<HidEntry>, HidFailure> list_vendor_devices(std::uint16_t vendor) {
  return sysfs::read_hidraw_entries("/sys", vendor);
}

}  // namespace mirel::hid
