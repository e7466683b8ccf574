/*
 * Reads and writes a mouse's DPI, its DPI stages and its polling rate. A getter finds the
 * capability in the device's spec, builds a request with its transaction id and passes send_get a
 * function that picks the values out of the response. A setter runs its check first, and a passed
 * check is what lets it use the capability without testing it again. Stage reads and writes share
 * one record layout, so their offsets must change together.
 */
#include "performance.h"

#include <algorithm>

#include "bytes.h"
#include "protocol.h"

namespace mirel::hid {
namespace {

// Three leading bytes and 11 records of 7 fill the 80 argument bytes exactly: 3 + 7 * 11 = 80.
constexpr std::size_t kStagesRead = 11;   // what fits in the argument bytes
// 3 + 7 * 5 = 38, the 0x26 in kSetDpiStages.
constexpr std::size_t kStagesWritten = 5;  // what the request's size covers
constexpr std::size_t kStageRecordLen = 7;

// The rate in hertz that a polling-rate read answers with.
Result<std::uint16_t> polling_rate_of(const Report& response) {
  // Each rate is 1000 divided by its code, as in 1000 / 8 = 125. The error for other codes reaches
  // the caller as it is, since send_get accepts a Result from its decoder.
  switch (response.args[0]) {
    case 0x01:
      return std::uint16_t{1000};
    case 0x02:
      return std::uint16_t{500};
    case 0x08:
      return std::uint16_t{125};
    default:
      return Error::invalid_argument("device returned unknown polling rate code");
  }
}

bool within(const DpiCaps& caps, std::uint16_t value) {
  return value >= caps.min && value <= caps.max;
}

}  // namespace

Result<Dpi> get_dpi(Device& device) {
  const auto& caps = device.spec().dpi;
  if (!caps) return Error::command_not_supported();
  return send_get(device, make_request(kGetDpi, caps->txn), [](const Report& response) {
    // args[0] is left to the storage byte, so x starts at args[1] and y at args[3], where set_dpi
    // writes them.
    return Dpi{read_be16(response.args, 1), read_be16(response.args, 3)};
  });
}

Result<void> check_dpi(const DeviceSpec& model, std::uint16_t x, std::uint16_t y) {
  const auto& caps = model.dpi;
  if (!caps) return Error::command_not_supported();
  if (!within(*caps, x) || !within(*caps, y)) {
    return Error::invalid_argument("DPI out of range for this device");
  }
  return {};
}

Result<void> set_dpi(Device& device, std::uint16_t x, std::uint16_t y) {
  if (auto checked = check_dpi(device.spec(), x, y); !checked) return checked;
  const auto& caps = device.spec().dpi;
  Report request = make_request(kSetDpi, caps->txn);
  write_be16(request.args, 1, x);
  write_be16(request.args, 3, y);
  return send_set(device, request);
}

Result<std::uint16_t> get_polling_rate(Device& device) {
  const auto& caps = device.spec().polling;
  if (!caps) return Error::command_not_supported();
  return send_get(device, make_request(kGetPollingRate, caps->txn), polling_rate_of);
}

Result<void> check_polling_rate(const DeviceSpec& model, std::uint16_t hz) {
  const auto& caps = model.polling;
  if (!caps) return Error::command_not_supported();
  if (std::find(caps->rates.begin(), caps->rates.end(), hz) == caps->rates.end()) {
    return Error::invalid_argument("polling rate not supported by this device");
  }
  return {};
}

Result<void> set_polling_rate(Device& device, std::uint16_t hz) {
  if (auto checked = check_polling_rate(device.spec(), hz); !checked) return checked;
  const auto& caps = device.spec().polling;
  // Whatever is neither 1000 nor 125 goes out as the code for 500, so a further rate needs a code
  // here as well as in polling_rate_of.
  const std::uint8_t code = hz == 1000 ? 0x01 : hz == 125 ? 0x08 : 0x02;
  return send_set(device, make_request(kSetPollingRate, caps->txn, {code}));
}

Result<DpiStages> get_dpi_stages(Device& device) {
  const auto& caps = device.spec().dpi;
  if (!caps) return Error::command_not_supported();
  return send_get(device, make_request(kGetDpiStages, caps->txn), [](const Report& response) {
    DpiStages result{{}, response.args[1]};
    // The count is the mouse's own and can be up to 255. A twelfth record would start at args[80],
    // past the end.
    const std::size_t count = std::min<std::size_t>(response.args[2], kStagesRead);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t record = 3 + kStageRecordLen * k;
      result.stages.push_back(
          Dpi{read_be16(response.args, record + 1), read_be16(response.args, record + 3)});
      // The index in a record counts from 0, although the active stage counts from 1. A mismatch
      // keeps the stage and only clears the flag.
      if (response.args[record] != k || read_be16(response.args, record + 5) != 0) {
        result.laid_out_as_written = false;
      }
    }
    return result;
  });
}

Result<void> check_dpi_stages(const DeviceSpec& model, std::uint8_t active, std::span<const Dpi> stages) {
  const auto& caps = model.dpi;
  if (!caps) return Error::command_not_supported();
  if (stages.empty() || stages.size() > caps->max_stages) {
    return Error::invalid_argument("stage count out of range");
  }
  if (active == 0 || active > stages.size()) {
    return Error::invalid_argument("active stage out of range");
  }
  for (const Dpi& stage : stages) {
    if (!within(*caps, stage.x) || !within(*caps, stage.y)) {
      return Error::invalid_argument("stage DPI out of range");
    }
  }
  return {};
}

Result<void> set_dpi_stages(Device& device, std::uint8_t active, std::span<const Dpi> stages) {
  if (auto checked = check_dpi_stages(device.spec(), active, stages); !checked) return checked;
  const auto& caps = device.spec().dpi;
  const std::size_t count = std::min(stages.size(), kStagesWritten);
  Report request =
      make_request(kSetDpiStages, caps->txn, {active, static_cast<std::uint8_t>(count)});
  for (std::size_t k = 0; k < count; ++k) {
    // Stage 2 (k = 1) starts at args[10]: its index there, x at 11 and y at 13. Bytes 15 and 16
    // keep the zeros from make_request, which get_dpi_stages looks for.
    const std::size_t record = 3 + kStageRecordLen * k;
    request.args[record] = static_cast<std::uint8_t>(k);
    write_be16(request.args, record + 1, stages[k].x);
    write_be16(request.args, record + 3, stages[k].y);
  }
  return send_set(device, request);
}

}  // namespace mirel::hid
