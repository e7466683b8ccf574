/*
 * Fills in requests from their fixed parts and sends those that need only a verdict back.
 */
#include "protocol.h"

namespace mirel::hid {
namespace {

constexpr std::uint8_t kVarStore = 0x01;

}  // namespace

Report make_request(const Request& kind, std::uint8_t txn,
                    std::initializer_list<std::uint8_t> values) {
  // The size comes from the kind, not from how many values follow, so a caller that adds arguments
  // raises it afterwards.
  Report request = Report::request(txn, kind.class_, kind.cmd, kind.size);
  std::size_t at = 0;
  if (kind.storage == Storage::Var) request.args[at++] = kVarStore;
  for (std::uint8_t value : values) request.args[at++] = value;
  return request;
}

Result<void> send_set(Device& device, const Report& request) {
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

}  // namespace mirel::hid
