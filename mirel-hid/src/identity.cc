#include "identity.h"

#include <algorithm>
#include <string_view>

#include "protocol.h"
#include "utf8.h"

namespace mirel::hid {
namespace {

// The serial in a response: at most the 22 bytes that the request asks for,
// whatever the response's size says, cut at the first zero byte.
std::string serial_of(const Report& response) {
  const auto* first = response.args.data();
  const auto* end = std::find(first, first + kGetSerial.size, 0);
  return decode_utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(end - first)));
}

}  // namespace

Result<FirmwareVersion> get_firmware(Device& device) {
  return send_get(device, make_request(kGetFirmware, device.spec().firmware_txn),
                  [](const Report& response) {
                    return FirmwareVersion{response.args[0], response.args[1]};
                  });
}

Result<std::string> get_serial(Device& device) {
  return send_get(device, make_request(kGetSerial, device.spec().serial_txn), serial_of);
}

}  // namespace mirel::hid
