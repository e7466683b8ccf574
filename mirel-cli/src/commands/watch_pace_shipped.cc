/*
 * Turns a watch's interval into its real-time pause.
 */
#include "commands/watch_pace.h"

namespace mirel::cli {

// The implicit chrono conversion is exact: 2 gives 2000 ms.
std::chrono::milliseconds watch_pause(std::uint16_t seconds) { return std::chrono::seconds(seconds); }

}  // namespace mirel::cli
