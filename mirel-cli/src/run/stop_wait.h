#pragma once

// A pause that a stop signal ends at once: what a command that runs until
// it is stopped (a watch) sleeps in between its work.

#include <chrono>

namespace mirel::cli {

// While it lives, INT, TERM and HUP do not end the process but are noted,
// and end a `wait` in progress, or the next one, at once: a signal that
// comes while the command works lets that work finish (system calls
// restart), so that a line being printed is printed whole. A signal that the
// run started out ignoring stays ignored. One lives at a time, and not
// beside a StopSignals.
class StopWait {
 public:
  StopWait();
  ~StopWait();
  StopWait(const StopWait&) = delete;
  StopWait& operator=(const StopWait&) = delete;

  // Sleeps for `pause`, or less when a stop signal came or comes; true when
  // one did.
  bool wait(std::chrono::milliseconds pause);
};

}  // namespace mirel::cli
