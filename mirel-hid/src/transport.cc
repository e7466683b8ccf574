/*
 * Finds a mouse in a list of HID entries, opens and locks it, and exchanges request and response
 * records with it. Device::open and Device::open_first choose a catalogue model and both go
 * through open_interface, whose handle, delay and lock move into the Device. transact then sends a
 * record, sleeps for the delay, reads the answer and turns its status byte into a Report or an
 * Error.
 */
#include "transport.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "log.h"
#include "utf8.h"

namespace mirel::hid {
namespace {

// The first `size` argument bytes as "[01, 0a]"; a size beyond the record's
// capacity shows every byte there is.
std::string format_args(const Report& report) {
  // The size of a response comes from the device, so it is clamped before it can move the iterator
  // past the end of args.
  std::size_t count = std::min<std::size_t>(report.size, ARGS_LEN);
  return fmt::format("[{:02x}]", fmt::join(report.args.begin(), report.args.begin() + count, ", "));
}

}  // namespace

Result<OpenedInterface> open_interface(std::span<const HidEntry> device_list, std::uint16_t vid,
                                       std::uint16_t pid, std::int32_t interface) {
  auto match = std::find_if(device_list.begin(), device_list.end(), [&](const HidEntry& entry) {
    return entry.vendor_id == vid && entry.product_id == pid &&
           interface_matches(interface, entry.interface_number);
  });
  if (match == device_list.end()) return Error::device_not_found(vid, pid);

  auto logger = transport_logger();
  if (logger && logger->should_log(spdlog::level::debug)) {
    logger->debug("opening Razer device {:04x}:{:04x} interface {} path {}", vid, pid,
                  match->interface_number, debug_quoted(match->path));
  }
  // The node is opened before its lock is taken, so a failure to open is reported ahead of a busy
  // lock. When the lock fails, returning destroys the handle.
  auto handle = HidDevice::open(match->path);
  if (!handle) return Error::from_hid(std::move(handle).error());
  auto lock = DeviceLock::acquire(match->path);
  if (!lock) return std::move(lock).error();
  return OpenedInterface{std::move(handle).value(), kResponseDelay, std::move(lock).value()};
}

Result<Device> Device::open(std::span<const HidEntry> device_list, std::uint16_t vid,
                            std::uint16_t pid) {
  const DeviceSpec* model = find_spec(vid, pid);
  if (model == nullptr) return Error::unsupported_device(vid, pid);
  auto opened = open_interface(device_list, vid, pid, model->interface);
  if (!opened) return std::move(opened).error();
  return Device(*model, std::move(opened).value());
}

Result<Device> Device::open_first(std::span<const HidEntry> device_list) {
  std::optional<Error> remembered;
  // Iterates by reference because Device keeps the address of the spec, which must outlive it.
  for (const DeviceSpec& model : catalogue) {
    // Ids alone decide presence, so an absent model cannot overwrite the remembered error, while
    // one listed without the wanted interface leaves DeviceNotFound there.
    const bool present =
        std::any_of(device_list.begin(), device_list.end(), [&](const HidEntry& entry) {
          return entry.vendor_id == model.vid && entry.product_id == model.pid;
        });
    if (!present) continue;
    auto opened = open_interface(device_list, model.vid, model.pid, model.interface);
    if (opened) return Device(model, std::move(opened).value());
    // Busy is no reason to look further: the command would reach another
    // mouse than the first, depending on timing.
    if (opened.error().kind() == Error::Kind::DeviceBusy) return std::move(opened).error();
    remembered = std::move(opened).error();
  }
  if (remembered) return std::move(*remembered);
  return Error::device_not_found(kVendorId, 0x0000);
}

Result<Report> Device::transact(const Report& request) {
  const FeatureBuffer sent = Report::encode(request);
  auto logger = transport_logger();
  const bool tracing = logger && logger->should_log(spdlog::level::trace);
  if (tracing) {
    logger->trace("TX class={:02x} cmd={:02x} txn={:02x} size={} args={}", request.class_,
                  request.cmd, request.txn, request.size, format_args(request));
  }

  auto written = handle_.send_feature_report(sent);
  if (!written) return Error::from_hid(std::move(written).error());
  // Counted before the wait and the read, so a request whose answer is short or mismatched still
  // counts; a failed send does not.
  ++requests_sent_;

  std::this_thread::sleep_for(response_delay_);

  FeatureBuffer received{};
  // hidapi takes the report ID from the first byte of the buffer, so it is copied from the sent
  // one.
  received[0] = sent[0];
  auto read = handle_.get_feature_report(received);
  if (!read) return Error::from_hid(std::move(read).error());
  const std::size_t count = *read;
  if (count != REPORT_LEN && count != FEATURE_LEN) return Error::short_read(count, REPORT_LEN);

  const Report response = Report::decode(received, count);
  if (tracing) {
    logger->trace("RX status={:02x} args={}", response.status, format_args(response));
  }
  // Compared before the status is looked at, so that a status meant for another command is not
  // taken for this one's; txn is not compared.
  if (response.class_ != request.class_ || response.cmd != request.cmd ||
      response.seq != request.seq) {
    return Error::response_mismatch();
  }
  switch (response.status) {
    case 0x00:
    case 0x01:
    case 0x02:
      return response;
    case 0x03:
      return Error::command_failed();
    case 0x04:
      return Error::command_timeout();
    case 0x05:
      return Error::command_not_supported();
    default:
      return Error::unknown_status(response.status);
  }
}

}  // namespace mirel::hid
