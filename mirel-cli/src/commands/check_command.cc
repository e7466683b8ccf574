#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include "ascii.h"
#include "commands/selection.h"
#include "commands/setting_rows.h"
#include "grammar/commands.h"
#include "grammar/version.h"
#include "identity.h"
#include "log.h"
#include "output/standard_streams.h"
#include "output/trace_file.h"
#include "run/stop_signals.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

std::string system_name() {
#ifdef _WIN32
  return "Windows";
#else
  struct utsname name {};
  if (uname(&name) != 0) return "unknown";
  return fmt::format("{} {} {}", name.sysname, name.release, name.machine);
#endif
}

// The setting as the table names it: "idle", "brightness Logo".
std::string setting_name(const SettingRow& row, const hid::Zone* zone) {
  if (zone == nullptr) return std::string(row.name);
  return fmt::format("{} {}", row.name, zone->name.view());
}

// The read that `check` makes of a row; null for a row that it leaves out.
auto check_read(const SettingRow& row) { return row.check_read ? row.check_read : row.read; }

// A value as `check` holds it, made the value that the row writes.
SettingValue checked_value(const SettingRow& row, const SettingValue& held) {
  return row.check_value ? row.check_value(held) : held;
}

// A setting that a read found, for the moves: as the mouse holds it.
struct Held {
  const SettingRow* row;
  const hid::Zone* zone;  // for a row per zone
  SettingValue value;
};

// The check of one mouse: the reads, then the settings moved and set back,
// each a row of the table on standard output and a step in the trace.
class Check {
 public:
  Check(hid::Device& mouse, TraceFile& trace, StopSignals& signals, std::string device_option)
      : mouse_(mouse), model_(mouse.spec()), trace_(trace), signals_(signals),
        device_option_(std::move(device_option)) {}

  void reads();
  void sets();
  CliResult<void> finish(const std::string& trace_path);

 private:
  // Where a setting stands after a write to it.
  enum class Away {
    No,     // the write never reached the mouse, or the mouse refused it
    Yes,    // the write worked, or a read showed the setting away
    Maybe,  // the request reached the mouse, but its answer was lost
  };

  // A setting that may be away from its value, and how to set it back.
  struct Pending {
    std::string name;
    std::function<hid::Result<void>()> set_back;
    std::string command;  // the mirel command that sets it back
    Away away;
  };

  // Where a write that ended as `result` leaves its setting; `sent_before`
  // is the mouse's count of requests sent before it.
  Away after_write(const hid::Result<void>& result, std::uint64_t sent_before) const {
    if (result) return Away::Yes;
    if (mouse_.requests_sent() == sent_before) return Away::No;
    switch (result.error().kind()) {
      // The mouse answered: it did not take the value.
      case hid::Error::Kind::CommandFailed:
      case hid::Error::Kind::CommandTimeout:
      case hid::Error::Kind::CommandNotSupported:
        return Away::No;
      default:
        return Away::Maybe;
    }
  }

  // Remembers the advice for a setting left away, or maybe away.
  void left_away(const Pending& pending) {
    if (pending.away == Away::Yes) not_restored_.push_back(pending.command);
    if (pending.away == Away::Maybe) maybe_changed_.push_back(pending.command);
  }

  void table_row(std::string_view check, std::string_view result, std::string_view detail) {
    const std::string line = fmt::format("{:<22} {:<8} {}\n", check, result, detail);
    fmt::print("{}", line);
    trace_.write("= " + line + "\n");
    if (result == "ok" || result == "FAILED") ++checks_;
    if (result == "FAILED") ++failures_;
  }

  void step(std::string_view what) { trace_.write(fmt::format("> {}\n", what)); }

  template <typename T>
  void record(const hid::Result<T>& result, const std::function<std::string()>& shown) {
    trace_.write(result ? fmt::format("< {}\n\n", shown())
                        : fmt::format("< Error: {}\n\n", result.error().message()));
  }

  std::string command(const std::vector<std::string>& words) const {
    std::string text = "mirel" + device_option_;
    for (const std::string& word : words) text += " " + word;
    return text;
  }

  void read_info();
  void read_row(const SettingRow& row);
  void move(const Held& held, const CheckMove& plan);
  void stop_if_caught();

  // The advice for the settings the check may have left away from their
  // values, a line each: first those known to be away, then those that may
  // be.
  std::vector<std::string> advice() const {
    std::vector<std::string> lines;
    for (const std::string& set_back : not_restored_) lines.push_back("could not set a setting back; run: " + set_back);
    for (const std::string& set_back : maybe_changed_) lines.push_back("a setting may have changed; run: " + set_back);
    return lines;
  }

  hid::Device& mouse_;
  const hid::DeviceSpec& model_;
  TraceFile& trace_;
  StopSignals& signals_;
  std::string device_option_;  // " --device ..." when one was named

  int checks_ = 0;
  int failures_ = 0;
  std::optional<Pending> pending_;
  std::vector<std::string> not_restored_;   // commands that would set them back
  std::vector<std::string> maybe_changed_;  // the same, for settings that may be away

  std::vector<Held> held_;  // what the reads found, for the moves
};

void Check::read_info() {
  step("read info");
  auto firmware = hid::get_firmware(mouse_);
  record<hid::FirmwareVersion>(firmware, [&] {
    return fmt::format("{}, firmware v{}.{}", model_.name, firmware->major, firmware->minor);
  });
  if (!firmware) {
    table_row("read info", "FAILED", firmware.error().message());
  } else {
    auto serial = hid::get_serial(mouse_);
    record<std::string>(serial, [&] { return "serial " + device_text(*serial, trace_.stream()); });
    if (serial) {
      table_row("read info", "ok", fmt::format("{}, firmware v{}.{}", model_.name, firmware->major, firmware->minor));
    } else {
      table_row("read info", "FAILED", serial.error().message());
    }
  }
  stop_if_caught();
}

// A read that did not work is a failed check, unless the model lacks the
// setting (nothing is sent then) or the mouse answers that it lacks it.
void Check::read_row(const SettingRow& row) {
  if (!model_has(model_, row.capability)) {
    // A row per zone is one per lighting zone.
    table_row(fmt::format("read {}", row.name), "no",
              row.per_zone ? "this model has no lighting" : "this model has no such setting");
    return;
  }
  const auto shown = [&row](const SettingValue& held) {
    const SettingValue value = checked_value(row, held);
    return row.check_shown ? row.check_shown(value) : row.shown(value);
  };
  for (const hid::Zone* zone : row_zones(row, model_)) {
    const std::string check = "read " + setting_name(row, zone);
    step(check);
    hid::Result<SettingValue> value = check_read(row)(mouse_, zone);
    record<SettingValue>(value, [&] { return shown(*value); });
    if (value) {
      table_row(check, "ok", shown(*value));
      if (row.plan) held_.push_back(Held{&row, zone, *value});
    } else if (value.error().kind() == hid::Error::Kind::CommandNotSupported) {
      table_row(check, "no", "the mouse answers that it has no such setting");
    } else {
      table_row(check, "FAILED", value.error().message());
    }
    stop_if_caught();
  }
}

void Check::reads() {
  read_info();
  for (const SettingRow& row : setting_rows()) {
    if (check_read(row) != nullptr) read_row(row);
  }
}

// Writes the neighbour, reads it back expecting what the plan expects, and
// sets the original back unless the read shows it unchanged. Whichever way
// it ends, a setting known to be away that could not be set back is named
// at the end with the command that does it by hand.
void Check::move(const Held& held, const CheckMove& plan) {
  const SettingRow& row = *held.row;
  const hid::Zone* zone = held.zone;
  const std::string name = setting_name(row, zone);
  const std::string check = "set " + name;
  const auto show = [&row](const SettingValue& value) { return row.shown(value); };
  const auto write = [this, &row, zone](const SettingValue& value) { return row.write(mouse_, value, zone); };
  const auto read_back = [this, &row, zone]() -> hid::Result<SettingValue> {
    auto got = check_read(row)(mouse_, zone);
    if (!got) return got;
    return checked_value(row, *got);
  };
  const SettingValue& original = plan.original;
  const SettingValue& want = plan.expected;
  pending_ = Pending{name, [&] { return write(original); }, command(row.set_back(original, zone)), Away::No};

  step(fmt::format("set {} to {}", name, show(plan.neighbour)));
  const std::uint64_t sent_before = mouse_.requests_sent();
  const hid::Result<void> set = write(plan.neighbour);
  record<void>(set, [] { return std::string("done"); });
  pending_->away = after_write(set, sent_before);
  stop_if_caught();

  step(fmt::format("read back {}", name));
  const hid::Result<SettingValue> got = read_back();
  record<SettingValue>(got, [&] { return show(*got); });
  if (got && !same_setting(*got, original)) pending_->away = Away::Yes;
  stop_if_caught();

  std::string problem;
  if (!set) {
    problem = fmt::format("setting {} failed: {}", show(want), set.error().message());
  } else if (!got) {
    problem = fmt::format("reading back failed: {}", got.error().message());
  } else if (!same_setting(*got, want)) {
    problem = fmt::format("set {}, read back {}", show(want), show(*got));
  }
  const std::string before = problem.empty() ? "" : problem + "; ";

  // Unchanged when it reads back as it was; otherwise set it back.
  if (got && same_setting(*got, original)) {
    pending_.reset();
  } else {
    const Pending left = *pending_;
    pending_.reset();
    step(fmt::format("set {} back to {}", name, show(original)));
    const hid::Result<void> back = write(original);
    record<void>(back, [] { return std::string("done"); });
    if (!back) {
      left_away(left);
      table_row(check, "FAILED",
                fmt::format("{}could not set {} back: {}", before, show(original), back.error().message()));
      stop_if_caught();
      return;
    }
    step(fmt::format("read back {}", name));
    const hid::Result<SettingValue> again = read_back();
    record<SettingValue>(again, [&] { return show(*again); });
    if (!again) {
      table_row(check, "FAILED",
                fmt::format("{}reading back after setting {} back failed: {}", before, show(original),
                            again.error().message()));
      stop_if_caught();
      return;
    }
    if (!same_setting(*again, original)) {
      not_restored_.push_back(left.command);
      table_row(check, "FAILED", fmt::format("{}set {} back, read back {}", before, show(original), show(*again)));
      stop_if_caught();
      return;
    }
  }
  if (!problem.empty()) {
    table_row(check, "FAILED", problem);
  } else {
    table_row(check, "ok",
              plan.moved.empty() ? fmt::format("{} -> {} -> {}", show(original), show(want), show(original))
                                 : plan.moved);
  }
  stop_if_caught();
}

// Each setting read is moved and set back as its row plans, or left alone
// for the reason the row gives.
void Check::sets() {
  for (const Held& held : held_) {
    const CheckPlan plan = held.row->plan(model_, held.value);
    if (const auto* move_plan = std::get_if<CheckMove>(&plan)) {
      move(held, *move_plan);
    } else if (const std::string& reason = std::get<std::string>(plan); !reason.empty()) {
      table_row("set " + setting_name(*held.row, held.zone), "skipped", reason);
    }
  }
}

// On a stop signal: sets back the setting that may be away, says what
// became of it, and ends the run by the same signal.
void Check::stop_if_caught() {
  if (signals_.caught() == 0) return;
  std::vector<std::string> lines;
  if (pending_) {
    step(fmt::format("set {} back", pending_->name));
    const hid::Result<void> back = pending_->set_back();
    record<void>(back, [] { return std::string("done"); });
    if (back) {
      lines.push_back(fmt::format("interrupted; {} set back to what it was", pending_->name));
    } else {
      lines.push_back(fmt::format("interrupted; could not set {} back: {}", pending_->name,
                                  back.error().message()));
      left_away(*pending_);
    }
    pending_.reset();
  } else {
    lines.emplace_back("interrupted");
  }
  for (std::string& line : advice()) lines.push_back(std::move(line));
  std::fflush(stdout);
  for (const std::string& line : lines) std::fprintf(stderr, "mirel check: %s\n", line.c_str());
  trace_.write(fmt::format("[interrupted by SIG{}]\n", signal_name(signals_.caught())));
  trace_.close();
  signals_.end_by_caught();
}

CliResult<void> Check::finish(const std::string& trace_path) {
  if (failures_ == 0) {
    fmt::print("\nAll {} checks passed. The trace is in {}.\n", checks_, trace_path);
    return {};
  }
  std::string message = fmt::format("{} of {} checks failed. Please attach {} to your problem report.",
                                    failures_, checks_, trace_path);
  for (std::string& line : advice()) {
    line.front() = ascii_upper(line.front());  // a sentence of its own here
    message += "\n" + line;
  }
  return CliError{message, {}};
}

// A word that a POSIX shell reads back as `text`: as it is when it holds
// nothing the shell treats specially, else between single quotes.
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789_./:@%+=,-") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The mouse that --device chose, as a word of a command that chooses it
// again: the path as given, or the ids; empty when --device was not given.
std::string named_device(const DeviceSelection& selection) {
  if (selection.path) return shell_word(*selection.path);
  if (selection.ids) return fmt::format("{:04x}:{:04x}", selection.ids->vid, selection.ids->pid);
  return "";
}

// Hands the library a logger that writes into the trace, and gives the
// previous one back when done.
class TraceLogging {
 public:
  explicit TraceLogging(TraceFile& trace) : previous_(hid::transport_logger()) {
    hid::set_transport_logger(trace.logger(previous_));
  }
  ~TraceLogging() { hid::set_transport_logger(previous_); }
  TraceLogging(const TraceLogging&) = delete;
  TraceLogging& operator=(const TraceLogging&) = delete;

 private:
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace

CliResult<void> run_command(const CheckArgs& args, const DeviceSelection& selection) {
  auto trace = TraceFile::create(args.output);
  if (!trace) return std::move(trace).error();
  TraceLogging logging(*trace);

  // strftime rather than fmt's chrono support, which needs the locale
  // machinery that this build leaves out of fmt.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char when[32] = "";
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
  trace->write(fmt::format("mirel check trace, {} UTC\nSystem: {}\nmirel:  {}\n\n", when,
                           system_name(), version_stamp()));

  const std::string named = named_device(selection);
  trace->write(fmt::format("> open {}\n", named.empty() ? "the first supported mouse" : named));
  auto mouse = open_selected_device(selection);
  if (!mouse) {
    trace->write(fmt::format("< Error: {}\n", mouse.error().message));
    return std::move(mouse).error();
  }
  trace->write(fmt::format("< {} ({:04x}:{:04x})\n\n", mouse->spec().name, mouse->spec().vid,
                           mouse->spec().pid));

  StopSignals signals;
  Check check(*mouse, *trace, signals, named.empty() ? "" : " --device " + named);
  check.reads();
  check.sets();
  CliResult<void> result = check.finish(args.output);
  if (!trace->close()) {
    return CliError{fmt::format("cannot write the trace file {}", debug_quoted(args.output)), {}};
  }
  return result;
}

}  // namespace mirel::cli
