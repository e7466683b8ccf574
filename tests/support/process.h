#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirel::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended it, when one did
};

// Environment changes for a child: a value sets the variable, nullopt
// removes it; everything else is inherited.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// What a child reads on standard input.
struct ProcessInput {
  enum class Kind { Empty, Text, Closed };
  Kind kind = Kind::Empty;
  std::string text;

  static ProcessInput empty() { return {}; }  // /dev/null: end of input at once
  static ProcessInput of(std::string text) { return {Kind::Text, std::move(text)}; }
  static ProcessInput closed() { return {Kind::Closed, {}}; }  // no descriptor 0 at all
};

// Where the child's standard output or standard error goes.
enum class Sink {
  Captured,    // a pipe read into ProcessResult
  Closed,      // the descriptor is closed when the program starts
  DeviceFull,  // /dev/full: every write fails with ENOSPC
  BrokenPipe,  // a pipe whose reader is gone, with SIGPIPE ignored: EPIPE
  Terminal,    // a pseudo-terminal read into ProcessResult, passing bytes unchanged
};

struct Sinks {
  Sink out = Sink::Captured;
  Sink err = Sink::Captured;
};

// The path of the program `name` in one of PATH's folders, or nullopt.
std::optional<std::string> find_program(const std::string& name);

// What execve and posix_spawn take to start `program` with `args` (not
// including argv[0]) and this process's environment with `env` applied: the
// null-ended argv and envp, which point into `args` and into `environment`.
struct ExecVectors {
  ExecVectors(const std::string& program, const std::vector<std::string>& args,
              const EnvChanges& env);
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  std::vector<std::string> environment;  // NAME=VALUE texts
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Runs `program` with `args` (not including argv[0]), `input` on standard
// input and its output streams connected as `sinks` say, in `directory`
// (this process's own when empty), and collects the captured streams and
// the exit status. Input text must fit in a pipe's buffer (64 KiB on Linux).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env = {},
                          const ProcessInput& input = ProcessInput::empty(),
                          const Sinks& sinks = {}, const std::string& directory = {});

}  // namespace mirel::testing
