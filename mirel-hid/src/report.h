#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mirel::hid {

inline constexpr std::size_t REPORT_LEN = 90;   // the record exchanged with the mouse
inline constexpr std::size_t FEATURE_LEN = 91;  // the record behind its report id
inline constexpr std::size_t ARGS_LEN = 80;

using FeatureBuffer = std::array<std::uint8_t, FEATURE_LEN>;

// The request/response record of every exchange with a mouse. The checksum
// and the reserved byte are not stored: encode() produces them and decode()
// ignores them.
struct Report {
  std::uint8_t status = 0;
  std::uint8_t txn = 0;
  std::uint16_t seq = 0;
  std::uint8_t protocol = 0;
  std::uint8_t size = 0;    // meaningful bytes at the start of args
  std::uint8_t class_ = 0;  // command class (`class` is taken by the language)
  std::uint8_t cmd = 0;
  std::array<std::uint8_t, ARGS_LEN> args{};

  // A request with every field but these zero.
  static Report request(std::uint8_t txn, std::uint8_t class_, std::uint8_t cmd,
                        std::uint8_t size);

  // The feature buffer: report id 0, the record, its checksum (XOR of record
  // bytes 2 to 87) and a zero reserved byte.
  static FeatureBuffer encode(const Report& report);

  // The record in the first `count` bytes of a feature read; `count` is 91
  // (report id first) or 90 (record only).
  static Report decode(const FeatureBuffer& buffer, std::size_t count);
};

}  // namespace mirel::hid
