#pragma once

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hid.h"
#include "transport.h"
#include "virtual_mouse.h"

namespace mirel::testing {

// In-process tests of the library against the virtual mouse: a fresh device
// list per test, a hidapi context over it, and the transport's log records
// collected at trace level.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds a device-list entry; the path defaults to /dev/hidraw<n>.
  void add(std::uint16_t pid, int interface_number = 0, std::string path = "");

  // Takes the enumeration; call after the entries are added.
  std::span<const hid::HidEntry> devices();

  // Opens the Razer model `pid` (added beforehand) and fails the test when
  // that is not possible.
  hid::Device open(std::uint16_t pid);

  // Adds the model `pid` alone, at /dev/hidraw0, and opens it.
  hid::Device open_only(std::uint16_t pid);

  // The transport's log records so far, one per line, as "LEVEL message".
  std::vector<std::string> log_lines() const;

  // Hex of every buffer sent so far, for readable comparisons.
  std::vector<std::string> sent_hex() const;

 private:
  std::optional<hid::HidContext> context_;
  std::shared_ptr<std::ostringstream> log_;
  int added_ = 0;
};

// "00 00 1f ..." for the first `length` bytes of a buffer.
std::string hex_prefix(const virtual_mouse::Buffer& buffer, std::size_t length);

// Each request sent so far as "txn size class cmd" and its first `args`
// argument bytes, e.g. "1f 02 07 80", for short comparisons.
std::vector<std::string> request_summaries(std::size_t args);

// The error of a failed call, or nothing when it succeeded.
template <typename T>
std::optional<hid::Error> error_of(hid::Result<T> result) {
  if (result.has_value()) return std::nullopt;
  return std::move(result).error();
}

}  // namespace mirel::testing
