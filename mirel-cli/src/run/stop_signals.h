#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <string_view>

namespace mirel::cli {

// While it lives, Ctrl-C (INT), TERM, HUP and QUIT are only noted, so that a
// command that changed a setting can set it back before it ends by the
// signal. A signal that the run started out ignoring stays ignored. The
// exchange in progress is not cut short: system calls restart. One lives at
// a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal noted; 0 for none.
  int caught() const;

  // Ends the process by the signal that was caught, as that signal would
  // have ended it.
  [[noreturn]] void end_by_caught();

 private:
  static constexpr std::size_t kCount = 4;  // at the most: INT, TERM, HUP, QUIT

  void install(std::size_t i);
  void restore();

#ifdef _WIN32
  using Handler = void (*)(int);
  std::array<Handler, kCount> previous_{};
#else
  std::array<struct sigaction, kCount> previous_{};
#endif
  std::array<bool, kCount> installed_{};
};

// "INT" for SIGINT, and so on for the stop signals; "?" for any other.
std::string_view signal_name(int signal);

}  // namespace mirel::cli
