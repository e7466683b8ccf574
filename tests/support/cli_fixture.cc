/*
 * Gives each command line test a directory of its own and runs the tool as a separate process
 * inside it. SetUp creates the directory and a scenario file, a test may replace the scenario, and
 * mirel() starts the tool with an environment that points at both. What a run leaves beside the
 * scenario file is read back afterwards by sent() and output_reports().
 */
#include "cli_fixture.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace mirel::testing {

// environment() assigns over some of these keys, such as MIREL_VIRTUAL_MOUSE; the rest stay
// without a value unless a test supplies one.
EnvChanges clean_environment() {
  return {{"MIREL_LOG", std::nullopt},     {"MIREL_LOG_STYLE", std::nullopt},
          {"NO_COLOR", std::nullopt},      {"MIREL_VIRTUAL_MOUSE", std::nullopt},
          {"LC_ALL", std::nullopt},        {"LANG", std::nullopt},
          {"LC_CTYPE", std::nullopt},     {"MIREL_VIRTUAL_UDEV_DIRS", std::nullopt},
          {"MIREL_VIRTUAL_EUID", std::nullopt}, {"MIREL_VIRTUAL_SYSFS", std::nullopt},
          {"MIREL_VIRTUAL_WATCH_SECOND_MS", std::nullopt},
          // No run reaches the desktop's own session bus.
          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}};
}

void CliTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  directory_ = std::filesystem::temp_directory_path() /
               (std::string("mirel-test-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(::getpid()));
  // A failed test keeps its directory and process ids recur, so leftovers may exist under this
  // name.
  std::filesystem::remove_all(directory_);
  std::filesystem::create_directories(directory_);
  scenario_path_ = directory_ / "scenario";
  scenario("");
}

void CliTest::TearDown() {
  if (!HasFailure()) std::filesystem::remove_all(directory_);
}

void CliTest::scenario(const std::string& text) {
  // The temporary stream truncates the old text and closes at the end of the statement, so the
  // next run sees the whole scenario.
  std::ofstream(scenario_path_) << text;
}

EnvChanges CliTest::environment(const EnvChanges& env) const {
  EnvChanges changes = clean_environment();
  changes["MIREL_VIRTUAL_MOUSE"] = scenario_path_.string();
  changes["MIREL_VIRTUAL_UDEV_DIRS"] = rules_dir().string() + ":" + system_rules_dir().string();
  changes["PATH"] = bin_dir().string();
  // Applied last, so a test can override even PATH or the scenario path.
  for (const auto& [name, value] : env) changes[name] = value;
  return changes;
}

ProcessResult CliTest::mirel(const std::vector<std::string>& args, const EnvChanges& env,
                             const ProcessInput& input, const Sinks& sinks) {
  return run_process(MIREL_VIRTUAL_EXE, args, environment(env), input, sinks, directory_.string());
}

void expect_outcome(const ProcessResult& run, const Outcome& expected) {
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err, expected.err);
  EXPECT_EQ(run.status, expected.status);
}

void CliTest::expect_run(const std::vector<std::string>& args, const Outcome& expected) {
  // Adds the arguments to each failure message, as many runs share the same checks.
  SCOPED_TRACE(::testing::PrintToString(args));
  expect_outcome(mirel(args), expected);
}

std::vector<std::string> CliTest::sent() const {
  std::vector<std::string> lines;
  // If no such file exists, the loop ends at once and the list is empty.
  std::ifstream file(scenario_path_.string() + ".sent");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string CliTest::output_reports() const {
  std::ifstream file(scenario_path_.string() + ".output", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace mirel::testing
