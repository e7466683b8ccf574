#include "identity.h"

#include <algorithm>
#include <string_view>

#include "utf8.h"

namespace mirel::hid {
namespace {

constexpr std::uint8_t kClassDevice = 0x00;
constexpr std::uint8_t kSerialLength = 22;

}  // namespace

Result<FirmwareVersion> get_firmware(Device& device) {
  auto response = device.transact(Report::request(device.spec().firmware_txn, kClassDevice, 0x81, 2));
  if (!response) return std::move(response).error();
  return FirmwareVersion{response->args[0], response->args[1]};
}

Result<std::string> get_serial(Device& device) {
  auto response =
      device.transact(Report::request(device.spec().serial_txn, kClassDevice, 0x82, kSerialLength));
  if (!response) return std::move(response).error();
  const auto* first = response->args.data();
  const auto* end = std::find(first, first + kSerialLength, 0);
  return decode_utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(end - first)));
}

}  // namespace mirel::hid
