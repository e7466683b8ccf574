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

// Runs `program` with `args` (not including argv[0]) and `input` on standard
// input, and collects both output streams and the exit status. Input text
// must fit in a pipe's buffer (64 KiB on Linux).
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env = {},
                          const ProcessInput& input = ProcessInput::empty());

}  // namespace mirel::testing
