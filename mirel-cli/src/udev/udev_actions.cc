// The policy of the udev actions. udev applies, of the files named
// 70-mirel.rules, the one in the first of its rules folders; `show` names
// that file, `install` leaves it alone when it already holds the rule and
// otherwise writes the local folder, `uninstall` removes the local copy only.
// Copies in the system folders belong to the package manager and are never
// touched. Without root, a change runs the tool again through sudo, after
// asking unless `--yes` was given.

#include "udev/udev_actions.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "ascii.h"
#include "udev/udev_rule.h"

namespace mirel::cli {
namespace {

namespace fs = std::filesystem;

// The rule file that udev applies, and what it holds.
struct AppliedRule {
  fs::path file;
  RuleState state;
};

// The first file under the rule's name in the folders, in udev's order.
std::optional<AppliedRule> applied_rule(UdevMachine& machine) {
  for (const fs::path& dir : machine.rules_dirs()) {
    fs::path file = dir / kUdevRuleFileName;
    const RuleState state = machine.state_of(file, udev_rule());
    if (state != RuleState::Absent) return AppliedRule{std::move(file), state};
  }
  return std::nullopt;
}

fs::path local_dir(const UdevMachine& machine) { return machine.rules_dirs().front(); }
fs::path local_file(const UdevMachine& machine) { return local_dir(machine) / kUdevRuleFileName; }

enum class Change { Installed, Removed };

// Makes udev read its rules again, then replays the "change" event of every
// hidraw node so that mice already plugged in get the new access at once.
// The rules folder keeps the change either way.
CliResult<void> reload_udev(UdevMachine& machine, Change change) {
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"udevadm", "control", "--reload-rules"},
        std::vector<std::string>{"udevadm", "trigger", "--action=change",
                                 "--subsystem-match=hidraw"}}) {
    if (auto ran = machine.run(argv); !ran) {
      return CliError{fmt::format("the rule is {}, but udev could not be reloaded: {}",
                                  change == Change::Installed ? "installed" : "removed",
                                  ran.error()),
                      {}};
    }
  }
  return {};
}

// Asks (unless `yes`), then has the tool run `udev ACTION --yes` again as
// root, with the same number of -v.
CliResult<void> run_again_as_root(UdevMachine& machine, std::string_view action, bool yes,
                                  std::uint8_t verbose) {
  if (!yes) {
    const std::optional<std::string> answer =
        machine.ask(fmt::format("mirel needs root to change {}. Run it again with sudo? [y/N] ",
                                local_dir(machine).string()));
    if (!answer || !consents(*answer)) {
      return CliError{"cancelled: the udev rule was not changed", {}};
    }
  }
  std::vector<std::string> args(verbose, "-v");
  args.insert(args.end(), {"udev", std::string(action), "--yes"});
  return machine.run_again_as_root(args);
}

void show(UdevMachine& machine) {
  const std::optional<AppliedRule> applied = applied_rule(machine);
  std::string status = "no";
  if (applied) {
    status = (applied->state == RuleState::Installed ? "yes, " : "a different version, ") +
             applied->file.string();
  }
  machine.say(udev_rule() + "Installed: " + status + "\n");
}

CliResult<void> install(UdevMachine& machine, bool yes, std::uint8_t verbose) {
  // Nothing to do needs no rights and no reload.
  if (const std::optional<AppliedRule> applied = applied_rule(machine);
      applied && applied->state == RuleState::Installed) {
    machine.say(fmt::format("The udev rule is already installed at {}\n", applied->file.string()));
    return {};
  }
  if (!machine.is_root()) return run_again_as_root(machine, "install", yes, verbose);

  // The local folder comes first, so this copy also overrides another
  // version in a system folder.
  const fs::path file = local_file(machine);
  if (auto written = machine.write(file, udev_rule()); !written) return written;
  machine.say(fmt::format("Installed the udev rule at {}\n", file.string()));
  return reload_udev(machine, Change::Installed);
}

CliResult<void> uninstall(UdevMachine& machine, bool yes, std::uint8_t verbose) {
  const fs::path file = local_file(machine);
  if (machine.state_of(file, udev_rule()) == RuleState::Absent) {
    if (const std::optional<AppliedRule> packaged = applied_rule(machine)) {
      return CliError{fmt::format("{} belongs to the mirel package; remove the package to take "
                                  "the access away",
                                  packaged->file.string()),
                      {}};
    }
    machine.say("The udev rule is not installed\n");
    return {};
  }
  if (!machine.is_root()) return run_again_as_root(machine, "uninstall", yes, verbose);

  if (auto removed = machine.remove(file); !removed) return removed;
  machine.say(fmt::format("Removed the udev rule {}\n", file.string()));
  if (const std::optional<AppliedRule> packaged = applied_rule(machine)) {
    machine.say(fmt::format(
        "The packaged udev rule {} still grants access; remove the mirel package to take it away\n",
        packaged->file.string()));
  }
  return reload_udev(machine, Change::Removed);
}

}  // namespace

bool consents(std::string_view answer) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = answer.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  answer = answer.substr(first, answer.find_last_not_of(kBlanks) - first + 1);
  const std::string lower = ascii_lowered(answer);
  return lower == "y" || lower == "yes";
}

CliResult<void> run_udev_action(const UdevArgs& args, std::uint8_t verbose,
                                UdevMachine& machine) {
  switch (args.action) {
    case UdevAction::Show:
      show(machine);
      return {};
    case UdevAction::Install:
      return install(machine, args.yes, verbose);
    case UdevAction::Uninstall:
      return uninstall(machine, args.yes, verbose);
  }
  return {};
}

}  // namespace mirel::cli
