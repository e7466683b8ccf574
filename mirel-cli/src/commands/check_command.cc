#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
#include "lighting.h"
#include "log.h"
#include "output/standard_streams.h"
#include "output/trace_file.h"
#include "performance.h"
#include "power.h"
#include "run/stop_signals.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

// --- Values as the table shows them ----------------------------------------

// The stage table as it is written: the stages and the active one.
struct StageTable {
  std::vector<hid::Dpi> stages;
  std::uint8_t active;
  bool operator==(const StageTable&) const = default;
};

// Values as the commands show them.
std::string show_dpi(const hid::Dpi& dpi) { return setting_row("dpi").shown(dpi); }
std::string show_hz(std::uint16_t hz) { return setting_row("poll").shown(hz); }
std::string show_seconds(std::uint16_t seconds) { return setting_row("idle").shown(seconds); }
std::string show_percent(std::uint8_t percent) { return setting_row("threshold").shown(percent); }

std::string show_stages(const StageTable& table) {
  return setting_row("stages").shown(hid::DpiStages{.stages = table.stages, .active = table.active});
}

std::string count_of(std::size_t count, std::string_view noun) {
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

std::string system_name() {
#ifdef _WIN32
  return "Windows";
#else
  struct utsname name {};
  if (uname(&name) != 0) return "unknown";
  return fmt::format("{} {} {}", name.sysname, name.release, name.machine);
#endif
}

// One setting that the check moves and sets back: how to write and read it,
// how the table shows a value, and the mirel command words that write one.
template <typename T>
struct Setting {
  std::string name;  // "idle", "brightness Logo"
  std::function<hid::Result<void>(const T&)> write;
  std::function<hid::Result<T>()> read;
  std::function<std::string(const T&)> show;
  std::function<std::vector<std::string>(const T&)> words;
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

  void row(std::string_view check, std::string_view result, std::string_view detail) {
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

  template <typename T>
  std::optional<T> read_row(std::string_view check, bool model_has,
                            const std::function<hid::Result<T>()>& read,
                            const std::function<std::string(const T&)>& show);

  template <typename T>
  void set_check(const Setting<T>& setting, const T& original, const T& neighbour,
                 const T& want_neighbour, std::string ok_text = {});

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

  // What the reads found, for the sets.
  std::optional<hid::Dpi> dpi_;
  std::optional<std::uint16_t> poll_;
  std::optional<hid::DpiStages> stages_;
  std::vector<std::pair<hid::Zone, std::uint8_t>> brightness_;
  std::optional<std::uint8_t> threshold_;
  std::optional<std::uint8_t> threshold_byte_;
  std::optional<std::uint16_t> idle_;
};

// A read that did not work is a failed check, unless the model lacks the
// setting (nothing is sent then) or the mouse answers that it lacks it.
template <typename T>
std::optional<T> Check::read_row(std::string_view check, bool model_has,
                                 const std::function<hid::Result<T>()>& read,
                                 const std::function<std::string(const T&)>& show) {
  if (!model_has) {
    row(check, "no", "this model has no such setting");
    return std::nullopt;
  }
  step(check);
  hid::Result<T> value = read();
  record<T>(value, [&] { return show(*value); });
  std::optional<T> found;
  if (value) {
    row(check, "ok", show(*value));
    found = *value;
  } else if (value.error().kind() == hid::Error::Kind::CommandNotSupported) {
    row(check, "no", "the mouse answers that it has no such setting");
  } else {
    row(check, "FAILED", value.error().message());
  }
  stop_if_caught();
  return found;
}

void Check::reads() {
  hid::Device& mouse = mouse_;

  step("read info");
  auto firmware = hid::get_firmware(mouse);
  record<hid::FirmwareVersion>(firmware, [&] {
    return fmt::format("{}, firmware v{}.{}", model_.name, firmware->major, firmware->minor);
  });
  if (!firmware) {
    row("read info", "FAILED", firmware.error().message());
  } else {
    auto serial = hid::get_serial(mouse);
    record<std::string>(serial, [&] { return "serial " + device_text(*serial, trace_.stream()); });
    if (serial) {
      row("read info", "ok", fmt::format("{}, firmware v{}.{}", model_.name, firmware->major, firmware->minor));
    } else {
      row("read info", "FAILED", serial.error().message());
    }
  }
  stop_if_caught();

  dpi_ = read_row<hid::Dpi>("read dpi", model_.dpi.has_value(), [&] { return hid::get_dpi(mouse); },
                            show_dpi);
  poll_ = read_row<std::uint16_t>(
      "read poll", model_.polling.has_value(), [&] { return hid::get_polling_rate(mouse); },
      show_hz);
  stages_ = read_row<hid::DpiStages>(
      "read stages", model_.dpi.has_value(), [&] { return hid::get_dpi_stages(mouse); },
      [](const hid::DpiStages& read) {
        return fmt::format("{}, stage {} active", count_of(read.stages.size(), "stage"), read.active);
      });

  if (!model_.lighting) {
    row("read brightness", "no", "this model has no lighting");
  } else {
    for (const hid::Zone& zone : model_.lighting->zones) {
      auto value = read_row<std::uint8_t>(
          fmt::format("read brightness {}", zone.name), true,
          [&] { return hid::get_brightness(mouse, zone); },
          [](std::uint8_t brightness) { return std::to_string(brightness); });
      if (value) brightness_.emplace_back(zone, *value);
    }
  }

  read_row<hid::BatteryStatus>(
      "read battery", model_.battery.has_value(), [&] { return hid::get_battery_status(mouse); },
      [](const hid::BatteryStatus& status) { return setting_row("battery").shown(status); });
  threshold_byte_ = read_row<std::uint8_t>(
      "read threshold", model_.battery.has_value(), [&] { return hid::get_threshold_byte(mouse); },
      [](std::uint8_t raw) { return show_percent(hid::battery_percent(raw)); });
  if (threshold_byte_) threshold_ = hid::battery_percent(*threshold_byte_);
  idle_ = read_row<std::uint16_t>(
      "read idle", model_.idle.has_value(), [&] { return hid::get_idle_timeout(mouse); },
      show_seconds);
}

// Writes `neighbour`, reads it back expecting `want_neighbour`, and sets
// `original` back unless the read shows it unchanged. Whichever way it
// ends, a setting known to be away that could not be set back is named at
// the end with the command that does it by hand.
template <typename T>
void Check::set_check(const Setting<T>& setting, const T& original, const T& neighbour,
                      const T& want_neighbour, std::string ok_text) {
  const std::string check = "set " + setting.name;
  const auto show = setting.show;
  pending_ = Pending{setting.name, [&] { return setting.write(original); },
                     command(setting.words(original)), Away::No};

  step(fmt::format("set {} to {}", setting.name, show(neighbour)));
  const std::uint64_t sent_before = mouse_.requests_sent();
  const hid::Result<void> set = setting.write(neighbour);
  record<void>(set, [] { return std::string("done"); });
  pending_->away = after_write(set, sent_before);
  stop_if_caught();

  step(fmt::format("read back {}", setting.name));
  const hid::Result<T> got = setting.read();
  record<T>(got, [&] { return show(*got); });
  if (got && !(*got == original)) pending_->away = Away::Yes;
  stop_if_caught();

  std::string problem;
  if (!set) {
    problem = fmt::format("setting {} failed: {}", show(want_neighbour), set.error().message());
  } else if (!got) {
    problem = fmt::format("reading back failed: {}", got.error().message());
  } else if (!(*got == want_neighbour)) {
    problem = fmt::format("set {}, read back {}", show(want_neighbour), show(*got));
  }
  const std::string before = problem.empty() ? "" : problem + "; ";

  // Unchanged when it reads back as it was; otherwise set it back.
  if (got && *got == original) {
    pending_.reset();
  } else {
    const Pending left = *pending_;
    pending_.reset();
    step(fmt::format("set {} back to {}", setting.name, show(original)));
    const hid::Result<void> back = setting.write(original);
    record<void>(back, [] { return std::string("done"); });
    if (!back) {
      left_away(left);
      row(check, "FAILED",
          fmt::format("{}could not set {} back: {}", before, show(original), back.error().message()));
      stop_if_caught();
      return;
    }
    step(fmt::format("read back {}", setting.name));
    const hid::Result<T> again = setting.read();
    record<T>(again, [&] { return show(*again); });
    if (!again) {
      row(check, "FAILED",
          fmt::format("{}reading back after setting {} back failed: {}", before, show(original),
                      again.error().message()));
      stop_if_caught();
      return;
    }
    if (!(*again == original)) {
      not_restored_.push_back(left.command);
      row(check, "FAILED",
          fmt::format("{}set {} back, read back {}", before, show(original), show(*again)));
      stop_if_caught();
      return;
    }
  }
  if (!problem.empty()) {
    row(check, "FAILED", problem);
  } else {
    row(check, "ok",
        ok_text.empty()
            ? fmt::format("{} -> {} -> {}", show(original), show(want_neighbour), show(original))
            : ok_text);
  }
  stop_if_caught();
}

void Check::sets() {
  hid::Device& mouse = mouse_;

  if (dpi_ && model_.dpi) {
    const hid::DpiCaps& caps = *model_.dpi;
    const hid::Dpi held = *dpi_;
    if (held.x != held.y) {
      row("set dpi", "skipped",
          fmt::format("the axes differ ({}) and mirel sets both to one value", show_dpi(held)));
    } else if (held.x < caps.min || held.x > caps.max) {
      row("set dpi", "skipped",
          fmt::format("{} is outside the {} to {} DPI that mirel writes", show_dpi(held), caps.min, caps.max));
    } else {
      const auto neighbour = static_cast<std::uint16_t>(held.x - 100 >= caps.min ? held.x - 100 : held.x + 100);
      const Setting<hid::Dpi> setting{
          "dpi", [&](const hid::Dpi& dpi) { return hid::set_dpi(mouse, dpi.x, dpi.y); },
          [&] { return hid::get_dpi(mouse); }, show_dpi,
          [](const hid::Dpi& dpi) { return DpiArgs{dpi.x}.words(); }};
      set_check(setting, held, hid::Dpi{neighbour, neighbour}, hid::Dpi{neighbour, neighbour});
    }
  }

  if (poll_ && model_.polling) {
    // The highest of the model's other rates.
    std::optional<std::uint16_t> neighbour;
    for (std::uint16_t rate : model_.polling->rates) {
      if (rate != *poll_ && (!neighbour || rate > *neighbour)) neighbour = rate;
    }
    if (neighbour) {
      const Setting<std::uint16_t> setting{
          "poll", [&](std::uint16_t hz) { return hid::set_polling_rate(mouse, hz); },
          [&] { return hid::get_polling_rate(mouse); },
          show_hz,
          [](std::uint16_t hz) { return PollArgs{hz}.words(); }};
      set_check(setting, *poll_, *neighbour, *neighbour);
    }
  }

  if (stages_ && model_.dpi) {
    const hid::DpiCaps& caps = *model_.dpi;
    const hid::DpiStages& held = *stages_;
    const std::size_t count = held.stages.size();
    const auto outside = std::find_if(held.stages.begin(), held.stages.end(), [&](const hid::Dpi& stage) {
      return stage.x < caps.min || stage.x > caps.max || stage.y < caps.min || stage.y > caps.max;
    });
    if (count == 0) {
      row("set stages", "skipped", "the mouse has no stages to write back");
    } else if (count > caps.max_stages) {
      row("set stages", "skipped",
          fmt::format("mirel writes at most {}, the mouse has {}", count_of(caps.max_stages, "stage"), count));
    } else if (held.active < 1 || held.active > count) {
      row("set stages", "skipped",
          fmt::format("the active stage {} is not one of the {}", held.active, count_of(count, "stage")));
    } else if (!held.laid_out_as_written) {
      row("set stages", "skipped", "the mouse's stage table holds bytes that mirel would not write back");
    } else if (outside != held.stages.end()) {
      row("set stages", "skipped",
          fmt::format("the stage {} is outside the {} to {} DPI that mirel writes", show_dpi(*outside),
                      caps.min, caps.max));
    } else {
      const StageTable original{held.stages, held.active};
      StageTable neighbour = original;
      hid::Dpi& first = neighbour.stages.front();
      const bool down = first.x - 100 >= caps.min && first.y - 100 >= caps.min;
      first.x = static_cast<std::uint16_t>(down ? first.x - 100 : first.x + 100);
      first.y = static_cast<std::uint16_t>(down ? first.y - 100 : first.y + 100);
      const Setting<StageTable> setting{
          "stages",
          [&](const StageTable& table) { return hid::set_dpi_stages(mouse, table.active, table.stages); },
          [&]() -> hid::Result<StageTable> {
            auto read = hid::get_dpi_stages(mouse);
            if (!read) return std::move(read).error();
            return StageTable{read->stages, read->active};
          },
          show_stages,
          [](const StageTable& table) {
            StagesArgs args{table.active, {}};
            for (const hid::Dpi& stage : table.stages) args.stages.push_back(show_dpi(stage));
            return args.words();
          }};
      set_check(setting, original, neighbour, neighbour,
                fmt::format("stage 1: {} -> {} -> {}", show_dpi(original.stages.front()),
                            show_dpi(neighbour.stages.front()), show_dpi(original.stages.front())));
    }
  }

  for (const auto& [zone, value] : brightness_) {
    const hid::Zone lit = zone;
    const Setting<std::uint8_t> setting{
        fmt::format("brightness {}", lit.name),
        [&](std::uint8_t brightness) { return hid::set_brightness(mouse, lit, brightness); },
        [&] { return hid::get_brightness(mouse, lit); },
        [](std::uint8_t brightness) { return std::to_string(brightness); },
        [&](std::uint8_t brightness) {
          return BrightnessArgs{std::string(std::string_view(lit.name)), brightness}.words();
        }};
    const auto neighbour = static_cast<std::uint8_t>(value >= 1 ? value - 1 : 1);
    set_check(setting, value, neighbour, neighbour);
  }

  if (threshold_ && threshold_byte_) {
    const std::uint8_t writes = hid::threshold_byte(*threshold_);
    if (writes != *threshold_byte_) {
      row("set threshold", "skipped",
          fmt::format("the mouse holds the byte 0x{:02x}, which mirel would write back as 0x{:02x}",
                      *threshold_byte_, writes));
    } else {
      const std::uint8_t lowest = hid::battery_percent(hid::threshold_byte(0));
      const auto neighbour = static_cast<std::uint8_t>(*threshold_ > lowest ? *threshold_ - 1 : *threshold_ + 1);
      const Setting<std::uint8_t> setting{
          "threshold", [&](std::uint8_t percent) { return hid::set_low_battery_threshold(mouse, percent); },
          [&]() -> hid::Result<std::uint8_t> {
            auto raw = hid::get_threshold_byte(mouse);
            if (!raw) return std::move(raw).error();
            return hid::battery_percent(*raw);
          },
          show_percent,
          [](std::uint8_t percent) { return ThresholdArgs{percent}.words(); }};
      set_check(setting, *threshold_, neighbour, hid::battery_percent(hid::threshold_byte(neighbour)));
    }
  }

  if (idle_ && model_.idle) {
    const hid::IdleCaps& caps = *model_.idle;
    if (*idle_ < caps.min_secs || *idle_ > caps.max_secs) {
      row("set idle", "skipped",
          fmt::format("{} s is outside the {} to {} s that mirel writes", *idle_, caps.min_secs, caps.max_secs));
    } else {
      const auto neighbour =
          static_cast<std::uint16_t>(*idle_ - 60 >= caps.min_secs ? *idle_ - 60 : *idle_ + 60);
      const Setting<std::uint16_t> setting{
          "idle", [&](std::uint16_t seconds) { return hid::set_idle_timeout(mouse, seconds); },
          [&] { return hid::get_idle_timeout(mouse); },
          show_seconds,
          [](std::uint16_t seconds) { return IdleArgs{seconds}.words(); }};
      set_check(setting, *idle_, neighbour, neighbour);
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
