// The device list of the real executable where hidapi does not run on
// hidraw (Windows, macOS): hidapi's own enumeration.
#include "hid.h"

namespace mirel::hid {

Expected<std::vector<HidEntry>, HidFailure> list_vendor_devices(std::uint16_t vendor) {
  return enumerate_with_hidapi(vendor);
}

}  // namespace mirel::hid
