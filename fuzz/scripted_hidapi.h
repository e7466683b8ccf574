#pragma once

// hidapi's functions, answered from a script that a fuzz target fills in:
// one enumerated mouse, and for each exchange whether sending fails, whether
// reading fails, how many bytes the read reports and which bytes it leaves.
// Linked in place of the real library, like the virtual mouse of the tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace scripted_hidapi {

struct Exchange {
  std::optional<std::wstring> send_failure;  // hid_error text when sending fails
  std::optional<std::wstring> read_failure;  // hid_error text when reading fails
  int read_count = 91;                       // what the read returns otherwise
  std::array<std::uint8_t, 91> reply{};      // copied into the read buffer
};

struct Script {
  std::uint16_t vid = 0x1532;
  std::uint16_t pid = 0x008a;
  std::optional<std::wstring> open_failure;  // hid_error(NULL) when opening fails
  std::deque<Exchange> exchanges;            // consumed one per send

  // What the code under test did.
  int sends = 0;
  int reads = 0;
  int open_devices = 0;
};

// The script of the current input; reset it before each.
Script& script();

}  // namespace scripted_hidapi
