#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace mirel::testing {

// What one run of the tool printed and how it ended.
struct Outcome {
  std::string out;
  std::string err;
  int status;
};

// Checks a run's standard output, standard error and exit status exactly.
void expect_outcome(const ProcessResult& run, const Outcome& expected);

// Runs the test build of `mirel` against a virtual mouse described by a
// scenario file that each test writes. The scenario, its kept settings and
// the log of sent buffers live in a directory of the test's own.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the scenario (see tests/scenarios/README.md for its lines).
  void scenario(const std::string& text);

  // Runs `mirel args...` against the scenario in the test's own directory,
  // with `input` on standard input, the environment of `environment(env)`
  // and the output streams connected as `sinks` say.
  ProcessResult mirel(const std::vector<std::string>& args, const EnvChanges& env = {},
                      const ProcessInput& input = ProcessInput::empty(),
                      const Sinks& sinks = {});

  // The environment of a run: clean logging settings, the scenario, and, so
  // that no test can reach the machine's udev or sudo, the rules folders
  // rules_dir() and system_rules_dir() and a PATH of bin_dir() only; then
  // `env` on top.
  EnvChanges environment(const EnvChanges& env = {}) const;

  // Where runs keep udev rules: the local folder that `udev install` writes
  // (the stand-in for /etc/udev/rules.d) and, after it in udev's order, the
  // stand-in for the package's folder; and where stand-ins for the programs
  // the tool runs go. None exists until a test creates it.
  std::filesystem::path rules_dir() const { return directory_ / "rules.d"; }
  std::filesystem::path system_rules_dir() const { return directory_ / "package-rules.d"; }
  std::filesystem::path bin_dir() const { return directory_ / "bin"; }

  // Runs `mirel args...` and checks its standard output, standard error and
  // exit status exactly.
  void expect_run(const std::vector<std::string>& args, const Outcome& expected);

  // The buffers the runs so far sent, one line of hexadecimal each.
  std::vector<std::string> sent() const;

  // Everything written to the descriptors of open virtual devices, which a
  // real mouse would have taken as output reports; mirel never writes any.
  std::string output_reports() const;

  std::filesystem::path directory_;
  std::filesystem::path scenario_path_;
};

// Environment that every run of the tool starts from, so that the caller's
// own settings cannot change what a test sees.
EnvChanges clean_environment();

}  // namespace mirel::testing
