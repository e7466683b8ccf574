#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mirel::hid {

// Multi-byte numbers inside reports are big-endian: the high byte at
// `offset`, the low byte after it.

template <std::size_t N>
constexpr std::uint16_t read_be16(const std::array<std::uint8_t, N>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

template <std::size_t N>
constexpr void write_be16(std::array<std::uint8_t, N>& bytes, std::size_t offset,
                          std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xff);
}

}  // namespace mirel::hid
