#include "performance.h"

#include <algorithm>

namespace mirel::hid {
namespace {

constexpr std::uint8_t kClassDevice = 0x00;
constexpr std::uint8_t kClassDpi = 0x04;
constexpr std::uint8_t kVarStore = 0x01;
constexpr std::uint8_t kDpiSize = 0x07;
constexpr std::uint8_t kStagesSize = 0x26;
constexpr std::size_t kStagesRead = 11;   // what fits in the argument bytes
constexpr std::size_t kStagesWritten = 5;  // what the request's size covers
constexpr std::size_t kStageRecordLen = 7;

std::uint16_t read_be16(const Report& report, std::size_t offset) {
  return static_cast<std::uint16_t>(report.args[offset] << 8 | report.args[offset + 1]);
}

void write_be16(Report& report, std::size_t offset, std::uint16_t value) {
  report.args[offset] = static_cast<std::uint8_t>(value >> 8);
  report.args[offset + 1] = static_cast<std::uint8_t>(value & 0xff);
}

bool within(const DpiCaps& caps, std::uint16_t value) {
  return value >= caps.min && value <= caps.max;
}

}  // namespace

Result<Dpi> get_dpi(Device& device) {
  const auto& caps = device.spec().dpi;
  if (!caps) return Error::command_not_supported();
  Report request = Report::request(caps->txn, kClassDpi, 0x85, kDpiSize);
  request.args[0] = kVarStore;
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return Dpi{read_be16(*response, 1), read_be16(*response, 3)};
}

Result<void> set_dpi(Device& device, std::uint16_t x, std::uint16_t y) {
  const auto& caps = device.spec().dpi;
  if (!caps) return Error::command_not_supported();
  if (!within(*caps, x) || !within(*caps, y)) {
    return Error::invalid_argument("DPI out of range for this device");
  }
  Report request = Report::request(caps->txn, kClassDpi, 0x05, kDpiSize);
  request.args[0] = kVarStore;
  write_be16(request, 1, x);
  write_be16(request, 3, y);
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

Result<std::uint16_t> get_polling_rate(Device& device) {
  const auto& caps = device.spec().polling;
  if (!caps) return Error::command_not_supported();
  auto response = device.transact(Report::request(caps->txn, kClassDevice, 0x85, 0x01));
  if (!response) return std::move(response).error();
  switch (response->args[0]) {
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

Result<void> set_polling_rate(Device& device, std::uint16_t hz) {
  const auto& caps = device.spec().polling;
  if (!caps) return Error::command_not_supported();
  if (std::find(caps->rates.begin(), caps->rates.end(), hz) == caps->rates.end()) {
    return Error::invalid_argument("polling rate not supported by this device");
  }
  Report request = Report::request(caps->txn, kClassDevice, 0x05, 0x01);
  request.args[0] = hz == 1000 ? 0x01 : hz == 125 ? 0x08 : 0x02;
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

Result<DpiStages> get_dpi_stages(Device& device) {
  const auto& caps = device.spec().dpi;
  if (!caps) return Error::command_not_supported();
  Report request = Report::request(caps->txn, kClassDpi, 0x86, kStagesSize);
  request.args[0] = kVarStore;
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  DpiStages result{{}, response->args[1]};
  const std::size_t count = std::min<std::size_t>(response->args[2], kStagesRead);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t record = 3 + kStageRecordLen * k;
    result.stages.push_back(Dpi{read_be16(*response, record + 1), read_be16(*response, record + 3)});
  }
  return result;
}

Result<void> set_dpi_stages(Device& device, std::uint8_t active, std::span<const Dpi> stages) {
  const auto& caps = device.spec().dpi;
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
  const std::size_t count = std::min(stages.size(), kStagesWritten);
  Report request = Report::request(caps->txn, kClassDpi, 0x06, kStagesSize);
  request.args[0] = kVarStore;
  request.args[1] = active;
  request.args[2] = static_cast<std::uint8_t>(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t record = 3 + kStageRecordLen * k;
    request.args[record] = static_cast<std::uint8_t>(k);
    write_be16(request, record + 1, stages[k].x);
    write_be16(request, record + 3, stages[k].y);
  }
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

}  // namespace mirel::hid
