#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "error.h"
#include "transport.h"

namespace mirel::hid {

// Dots per inch on each axis.
struct Dpi {
  std::uint16_t x;
  std::uint16_t y;
  friend bool operator==(const Dpi&, const Dpi&) = default;
};

// The DPI stages as the device reports them: at most 11 stages, stage 1
// first, and the active stage counted from 1, unchecked.
struct DpiStages {
  std::vector<Dpi> stages;
  std::uint8_t active;
  // Whether each stage's record holds its index and two zero bytes after
  // its values, as set_dpi_stages writes it; when not, writing these stages
  // back would not store the bytes the mouse holds.
  bool laid_out_as_written = true;
};

// Each command checks the model's capability (CommandNotSupported) and then
// its arguments (InvalidArgument) before anything is sent, then performs one
// exchange; errors of the exchange are passed on unchanged.

Result<Dpi> get_dpi(Device& device);
// Both values must lie within the model's DPI range.
Result<void> set_dpi(Device& device, std::uint16_t x, std::uint16_t y);

// The rate in hertz.
Result<std::uint16_t> get_polling_rate(Device& device);
// `hz` must be one of the model's rates.
Result<void> set_polling_rate(Device& device, std::uint16_t hz);

Result<DpiStages> get_dpi_stages(Device& device);
// Between 1 and the model's stage count of stages, each within its DPI
// range; `active` counts from 1 and must name one of them.
Result<void> set_dpi_stages(Device& device, std::uint8_t active, std::span<const Dpi> stages);

// The checks that set_dpi, set_polling_rate and set_dpi_stages make before
// they send anything, on the model's record alone, with the same errors: for
// a caller that must know whether a model takes the values without a mouse.
Result<void> check_dpi(const DeviceSpec& model, std::uint16_t x, std::uint16_t y);
Result<void> check_polling_rate(const DeviceSpec& model, std::uint16_t hz);
Result<void> check_dpi_stages(const DeviceSpec& model, std::uint8_t active, std::span<const Dpi> stages);

}  // namespace mirel::hid
