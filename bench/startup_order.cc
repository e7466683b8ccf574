#include "startup_order.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace mirel::bench {
namespace {

// The mangled names of the functions of `program`'s own that one run of it
// executes: the "fn=" records that callgrind writes under the program's "ob="
// record (names written out in full, not numbered). Functions that lie
// outside the executable's .text section, as the ordered ones do, come under
// the unknown object "???"; the caller keeps only names that mirel defines.
std::optional<std::set<std::string>> executed_functions(const std::string& valgrind,
                                                        const std::string& program,
                                                        const std::vector<std::string>& args,
                                                        const testing::EnvChanges& env) {
  const std::filesystem::path profile =
      std::filesystem::temp_directory_path() / ("mirel-order-" + std::to_string(getpid()));
  std::vector<std::string> command = {"--tool=callgrind", "--demangle=no",
                                      "--compress-strings=no",
                                      "--callgrind-out-file=" + profile.string(), program};
  command.insert(command.end(), args.begin(), args.end());
  const auto result = testing::run_process(valgrind, command, env);
  std::ifstream in(profile);
  if (result.status != 0 || !in) {
    std::filesystem::remove(profile);
    return std::nullopt;
  }
  const std::string own = std::filesystem::canonical(program).string();
  std::set<std::string> functions;
  bool in_own = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("ob=")) {
      const std::string object = line.substr(3);
      in_own = object == own || object == "???";
    } else if (in_own && line.starts_with("fn=")) {
      functions.insert(line.substr(3));
    }
  }
  std::filesystem::remove(profile);
  return functions;
}

// The names of the functions and objects that `program` defines, as nm
// lists them.
std::optional<std::set<std::string>> defined_symbols(const std::string& program) {
  const auto nm = testing::find_program("nm");
  if (!nm) return std::nullopt;
  const auto result = testing::run_process(*nm, {"--defined-only", program});
  if (result.status != 0) return std::nullopt;
  std::set<std::string> symbols;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t last = line.rfind(' ');
    if (last != std::string::npos) symbols.insert(line.substr(last + 1));
  }
  return symbols;
}

}  // namespace

std::optional<std::string> startup_order_script(const std::string& valgrind,
                                                const std::string& virtual_mirel,
                                                const std::string& real_mirel,
                                                const testing::EnvChanges& env) {
  std::set<std::string> executed;
  for (const auto& command : kProfiledCommands) {
    std::vector<std::string> args;
    for (const char* word : command) {
      if (word != nullptr) args.emplace_back(word);
    }
    const auto functions = executed_functions(valgrind, virtual_mirel, args, env);
    if (!functions) return std::nullopt;
    executed.insert(functions->begin(), functions->end());
  }
  const auto defined = defined_symbols(real_mirel);
  if (!defined) return std::nullopt;

  // With one section per function, a function's code is in
  // ".text.<name>", or in ".text.startup.<name>" when it runs only at
  // start-up (main and static constructors). The script goes in before the
  // linker's own, so the section it adds comes first in the code.
  std::string script =
      "/* The functions that common mirel commands execute, kept together at the\n"
      "   front of the code so that a run touches few of its pages. Written by\n"
      "   `scripts/dev order`; `scripts/dev bench` says when it is out of date. */\n"
      "SECTIONS\n"
      "{\n"
      "  .text.startup_path :\n"
      "  {\n";
  for (const std::string& name : executed) {
    if (defined->count(name) == 0) continue;
    script += "    *(.text." + name + " .text.startup." + name + ")\n";
  }
  script +=
      "  }\n"
      "}\n"
      "INSERT BEFORE .text;\n";
  return script;
}

}  // namespace mirel::bench
