#pragma once

// The order of mirel's code. A run touches only part of the executable's
// code, and the kernel maps code in blocks of a few pages at each fault, so
// the functions that runs execute are kept together at the front of the
// code: cmake/startup-order.ld, a linker script that `scripts/dev order`
// writes from a profile and that the benchmark checks is still current.

#include <optional>
#include <string>

#include "process.h"

namespace mirel::bench {

// The commands whose functions come first: the benchmark's and the other
// common reads.
inline constexpr const char* kProfiledCommands[][2] = {
    {"dpi", nullptr}, {"dpi", "1600"},       {"stages", nullptr}, {"info", nullptr},
    {"poll", nullptr}, {"brightness", nullptr}, {"list", nullptr},
};

// The linker script that lays out first the functions that the profiled
// commands execute in `virtual_mirel` (as callgrind records them) and that
// the real executable `real_mirel` defines too; the virtual mouse's own
// code is left where it is. nullopt when a run, callgrind or nm fails.
std::optional<std::string> startup_order_script(const std::string& valgrind,
                                                const std::string& virtual_mirel,
                                                const std::string& real_mirel,
                                                const testing::EnvChanges& env);

}  // namespace mirel::bench
