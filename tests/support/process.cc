#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace mirel::testing {

namespace {

// Where the parent reads a captured stream, and what the child writes it to:
// the two ends of a pipe, or the master and the terminal of a pseudo-terminal.
struct Capture {
  int read = -1;
  int write = -1;
};

// The parent's descriptors are all close-on-exec: tests start children from
// several threads, and a child must not keep another child's pipe open (its
// reader would wait for both). dup2 in the child clears the flag on 0, 1
// and 2.
Capture open_capture(Sink sink) {
  Capture capture;
  if (sink != Sink::Terminal) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return {ends[0], ends[1]};
  }
  capture.read = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (capture.read < 0 || grantpt(capture.read) != 0 || unlockpt(capture.read) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  capture.write = open(ptsname(capture.read), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (capture.write < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  // Raw: the bytes the child writes arrive as written, line feeds included.
  termios mode{};
  tcgetattr(capture.write, &mode);
  cfmakeraw(&mode);
  tcsetattr(capture.write, TCSANOW, &mode);
  return capture;
}

// Connects `target` (1 or 2) of the child to `sink`; `captured` is the end
// the child writes of what the parent reads.
void connect(int target, Sink sink, int captured) {
  switch (sink) {
    case Sink::Captured:
    case Sink::Terminal:
      dup2(captured, target);
      break;
    case Sink::Closed:
      close(target);
      break;
    case Sink::DeviceFull: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, target);
      close(full);
      break;
    }
    case Sink::BrokenPipe: {
      int ends[2];
      if (pipe(ends) != 0) _exit(126);
      close(ends[0]);
      dup2(ends[1], target);
      close(ends[1]);
      signal(SIGPIPE, SIG_IGN);  // kept across exec
      break;
    }
  }
}

}  // namespace

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return std::nullopt;
}

ExecVectors::ExecVectors(const std::string& program, const std::vector<std::string>& args,
                         const EnvChanges& env) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    if (env.count(text.substr(0, text.find('='))) == 0) environment.push_back(text);
  }
  for (const auto& [name, value] : env) {
    if (value) environment.push_back(name + "=" + *value);
  }
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env, const ProcessInput& input,
                          const Sinks& sinks, const std::string& directory) {
  ExecVectors exec(program, args, env);

  // The input text goes into its pipe before the child exists, so writing it
  // can neither block nor meet a reader that has already gone.
  int in_pipe[2] = {-1, -1};
  if (input.kind == ProcessInput::Kind::Text) {
    if (pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);  // too much text fails rather than blocks
    if (write(in_pipe[1], input.text.data(), input.text.size()) !=
        static_cast<ssize_t>(input.text.size())) {
      throw std::runtime_error("standard input text does not fit in a pipe");
    }
    close(in_pipe[1]);
  }

  const Capture out = open_capture(sinks.out);
  const Capture err = open_capture(sinks.err);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    switch (input.kind) {
      case ProcessInput::Kind::Empty:
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        break;
      case ProcessInput::Kind::Text:
        dup2(in_pipe[0], STDIN_FILENO);
        close(in_pipe[0]);
        break;
      case ProcessInput::Kind::Closed:
        close(STDIN_FILENO);
        break;
    }
    close(out.read);
    close(err.read);
    connect(STDOUT_FILENO, sinks.out, out.write);
    connect(STDERR_FILENO, sinks.err, err.write);
    close(out.write);
    close(err.write);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(program.c_str(), exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  close(out.write);
  close(err.write);

  // A pseudo-terminal whose last user has gone reads as EIO where a pipe
  // reads as its end.
  ProcessResult result;
  std::array<pollfd, 2> fds = {{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}}};
  std::array<std::string*, 2> captured = {&result.out, &result.err};
  int open_streams = 2;
  while (open_streams > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        captured[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace mirel::testing
