// parse_vid_pid on arbitrary text: it fails only with its two messages, the
// first exactly when there is no colon, and whatever it reads reads the same
// again when written back in the forms it accepts.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "discovery.h"

using mirel::hid::parse_vid_pid;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_vid_pid(text);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().kind() == mirel::hid::Error::Kind::InvalidArgument);
    const bool has_colon = text.find(':') != std::string_view::npos;
    FUZZ_CHECK(parsed.error().message() == (has_colon ? "invalid argument: expected hex VID:PID"
                                                      : "invalid argument: expected VID:PID"));
    return 0;
  }
  const auto [vid, pid] = *parsed;
  for (const std::string& written :
       {fmt::format("{:04x}:{:04x}", vid, pid), fmt::format("0X{:X}: +{:x}\t", vid, pid),
        fmt::format("{:08x}:0x{:04X}", vid, pid)}) {
    const auto again = parse_vid_pid(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->vid == vid && again->pid == pid);
  }
  return 0;
}
