/*
 * Notes stop signals in one variable while a StopSignals lives and puts the earlier signal actions
 * back afterwards. The constructor clears the note and installs the handler for each entry of a
 * table; the destructor or end_by_caught undoes that through restore. The note is shared by the
 * whole process, which is why two objects must not overlap.
 */
#include "run/stop_signals.h"

#include <cstdlib>
#include <iterator>

namespace mirel::cli {
namespace {

// The first stop signal that came while a StopSignals lived; 0 for none. A
// signal handler can only leave a note in a variable of this type.
volatile std::sig_atomic_t caught_signal = 0;

extern "C" void note_signal(int signal) {
  // Later signals do not overwrite the first: INT followed by TERM leaves INT noted.
  if (caught_signal == 0) caught_signal = signal;
#ifdef _WIN32
  std::signal(signal, note_signal);  // Windows resets the handler on delivery
#endif
}

struct StopSignal {
  int number;
  std::string_view name;
};
constexpr StopSignal kStopSignals[] = {
    {SIGINT, "INT"},
    {SIGTERM, "TERM"},
#ifdef SIGHUP
    {SIGHUP, "HUP"},
#endif
#ifdef SIGQUIT
    {SIGQUIT, "QUIT"},
#endif
};
constexpr std::size_t kStopSignalCount = std::size(kStopSignals);

}  // namespace

StopSignals::StopSignals() {
  static_assert(kStopSignalCount <= kCount);
  // Cleared before any handler is in place, so a signal that arrives during the installation is
  // kept.
  caught_signal = 0;
  for (std::size_t i = 0; i < kStopSignalCount; ++i) install(i);
}

StopSignals::~StopSignals() { restore(); }

int StopSignals::caught() const { return caught_signal; }

void StopSignals::end_by_caught() {
  const int signal = caught_signal;
  restore();
  // The restored action may be a handler that returns, so the default is set before raising.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  // Reached only if raise returns, as when the signal is blocked; INT, number 2, then gives status
  // 130.
  std::_Exit(128 + signal);
}

#ifdef _WIN32
void StopSignals::install(std::size_t i) {
  previous_[i] = std::signal(kStopSignals[i].number, note_signal);
  installed_[i] = previous_[i] != SIG_ERR;
  if (previous_[i] == SIG_IGN) std::signal(kStopSignals[i].number, SIG_IGN);
}

void StopSignals::restore() {
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    if (installed_[i]) std::signal(kStopSignals[i].number, previous_[i]);
    installed_[i] = false;
  }
}
#else
void StopSignals::install(std::size_t i) {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_[i] = sigaction(kStopSignals[i].number, &action, &previous_[i]) == 0;
  if (installed_[i] && previous_[i].sa_handler == SIG_IGN) {
    sigaction(kStopSignals[i].number, &previous_[i], nullptr);
    // Marked as not installed, so restore leaves the ignored signal alone.
    installed_[i] = false;
  }
}

void StopSignals::restore() {
  for (std::size_t i = 0; i < kStopSignalCount; ++i) {
    if (installed_[i]) sigaction(kStopSignals[i].number, &previous_[i], nullptr);
    installed_[i] = false;
  }
}
#endif

std::string_view signal_name(int signal) {
  for (const StopSignal& stop : kStopSignals) {
    if (stop.number == signal) return stop.name;
  }
  return "?";
}

}  // namespace mirel::cli
