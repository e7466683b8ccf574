#include "run/stop_wait.h"

#include <algorithm>
#include <csignal>
#include <iterator>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mirel::cli {
namespace {

constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

#ifdef _WIN32
// Set by the handler, which Windows runs on a thread of its own.
HANDLE stop_event = nullptr;
using Handler = void (*)(int);
Handler previous[std::size(kStopSignals)] = {};

extern "C" void note_stop(int signal) {
  std::signal(signal, note_stop);  // Windows resets the handler on delivery
  SetEvent(stop_event);
}
#else
// The handler writes a byte into this pipe, and a wait polls its other end:
// a signal that comes before the wait starts is still there when it does.
int stop_pipe[2] = {-1, -1};
struct sigaction previous[std::size(kStopSignals)] = {};
bool installed[std::size(kStopSignals)] = {};

extern "C" void note_stop(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(stop_pipe[1], &byte, 1);
  errno = saved;
}
#endif

}  // namespace

#ifdef _WIN32
StopWait::StopWait() {
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    previous[i] = std::signal(kStopSignals[i], note_stop);
    if (previous[i] == SIG_IGN) std::signal(kStopSignals[i], SIG_IGN);
  }
}

StopWait::~StopWait() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (previous[i] != SIG_ERR) std::signal(kStopSignals[i], previous[i]);
  }
  CloseHandle(stop_event);
  stop_event = nullptr;
}

bool StopWait::wait(std::chrono::milliseconds pause) {
  if (stop_event == nullptr) {
    Sleep(static_cast<DWORD>(pause.count()));
    return false;
  }
  return WaitForSingleObject(stop_event, static_cast<DWORD>(pause.count())) == WAIT_OBJECT_0;
}
#else
StopWait::StopWait() {
  if (pipe(stop_pipe) != 0) return;  // no pipe: the signals keep their default
  for (const int end : stop_pipe) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed[i] = sigaction(kStopSignals[i], &action, &previous[i]) == 0;
    if (installed[i] && previous[i].sa_handler == SIG_IGN) {
      sigaction(kStopSignals[i], &previous[i], nullptr);
      installed[i] = false;
    }
  }
}

StopWait::~StopWait() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (installed[i]) sigaction(kStopSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
  for (int& end : stop_pipe) {
    if (end >= 0) close(end);
    end = -1;
  }
}

bool StopWait::wait(std::chrono::milliseconds pause) {
  if (stop_pipe[0] < 0) {
    // Without the pipe a signal ends the process as it always does.
    std::this_thread::sleep_for(pause);
    return false;
  }
  pollfd stop{stop_pipe[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + pause;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    const int ready = poll(&stop, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}
#endif

}  // namespace mirel::cli
