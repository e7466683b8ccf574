// The watch's pace in the test build of mirel: MIREL_VIRTUAL_WATCH_SECOND_MS
// makes each second of the interval last that many milliseconds, so that a
// test can watch several reads in a moment. The shipped `mirel` never reads
// it (watch_pace_shipped.cc).

#include <cstdlib>
#include <string>

#include "commands/watch_pace.h"

namespace mirel::cli {

std::chrono::milliseconds watch_pause(std::uint16_t seconds) {
  const char* scale = std::getenv("MIREL_VIRTUAL_WATCH_SECOND_MS");
  if (scale == nullptr || *scale == '\0') return std::chrono::seconds(seconds);
  return std::chrono::milliseconds(std::stol(scale) * seconds);
}

}  // namespace mirel::cli
