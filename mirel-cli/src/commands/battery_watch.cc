/*
 * Polls the mouse's battery and prints a line whenever the rendered state changes, until a stop is
 * requested. Each round goes through read_battery_once, which turns most failures into a reading
 * with a state, then watch_line, which renders it as text, JSON or a waybar object, and last
 * through Notices, which may send a desktop notification. Only a failed selection or failed output
 * ends the watch with an error.
 */
#include "commands/battery_watch.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "commands/battery_notices.h"
#include "commands/desktop_notifier.h"
#include "commands/selection.h"
#include "commands/setting_rows.h"
#include "commands/watch_pace.h"
#include "hid.h"
#include "output/json_output.h"
#include "output/logging.h"
#include "output/standard_streams.h"
#include "run/stop_wait.h"

namespace mirel::cli {
namespace {

BatteryReading unavailable(const CliError& error) {
  return {BatteryState::Unavailable, {}, nullptr, render_error_line(error)};
}

std::string state_word(BatteryState state) {
  switch (state) {
    // Reading has no word of its own and falls out to the empty string; the callers handle that
    // state before they ask.
    case BatteryState::Reading: break;
    case BatteryState::Asleep: return "asleep";
    case BatteryState::Absent: return "absent";
    case BatteryState::Unavailable: return "unavailable";
  }
  return "";
}

std::string charging_word(const hid::BatteryStatus& status) { return status.charging ? "charging" : "discharging"; }

std::string text_line(const BatteryReading& reading) {
  switch (reading.state) {
    case BatteryState::Reading:
      return fmt::format("{}% {}\n", reading.status.level_percent, charging_word(reading.status));
    case BatteryState::Unavailable:
      return "unavailable: " + reading.error + "\n";
    case BatteryState::Asleep:
    case BatteryState::Absent:
      break;
  }
  return state_word(reading.state) + "\n";
}

// The same document as `--json battery` for a read; the state instead of
// the battery otherwise.
Json json_document(const BatteryReading& reading) {
  if (reading.state == BatteryState::Reading) {
    return setting_document(setting_row("battery"), nullptr, reading.status);
  }
  Json document{{"battery", nullptr}, {"state", state_word(reading.state)}};
  if (reading.state == BatteryState::Unavailable) document["error"] = reading.error;
  return document;
}

// The object that waybar's custom module reads, one a line.
Json waybar_document(const BatteryReading& reading) {
  // The model is null when no mouse could be opened, and the name is then empty.
  const std::string name = reading.model != nullptr ? std::string(reading.model->name.view()) : "";
  switch (reading.state) {
    case BatteryState::Reading: {
      const hid::BatteryStatus& status = reading.status;
      Json classes = Json::array({charging_word(status)});
      // A level equal to the threshold counts as low, and charging does not matter here, unlike
      // for notices: 15% at a threshold of 15% while charging gives both charging and low.
      if (status.level_percent <= status.threshold_percent) classes.push_back("low");
      return Json{{"text", fmt::format("{}%", status.level_percent)},
                  {"percentage", status.level_percent},
                  {"tooltip", fmt::format("{}: {}%, {}", name, status.level_percent, charging_word(status))},
                  {"class", std::move(classes)}};
    }
    case BatteryState::Asleep:
      return Json{{"text", "asleep"}, {"tooltip", name + ": asleep"}, {"class", Json::array({"asleep"})}};
    case BatteryState::Absent:
      return Json{{"text", ""}, {"class", Json::array({"absent"})}};
    case BatteryState::Unavailable:
      break;
  }
  return Json{{"text", "?"}, {"tooltip", reading.error}, {"class", Json::array({"unavailable"})}};
}

// A warning on standard error, as the tool's log records look at the
// default level.
void warn(const std::string& message) {
  std::fputs(format_log_line(spdlog::level::warn, kCliTarget, message, Colored::No).c_str(), stderr);
}

// Sends the notices a watch with --notify owes, and says once why it
// cannot. Without a session bus it stops trying; a notice that the bus did
// not deliver (no notification service yet, early in a session) does not
// stop the next one.
class Notices {
 public:
  Notices() {
    auto connected = DesktopNotifier::connect();
    if (connected) {
      notifier_.emplace(std::move(connected).value());
    } else {
      warn_once(connected.error());
    }
  }

  void after(const BatteryReading& reading) {
    const NoticeStep step = next_notice(sent_, reading);
    // The new state is stored before the notice is sent, and even without a notifier, so a notice
    // that fails to go out is not tried again at the next read.
    sent_ = step.sent;
    if (!step.notice || !notifier_) return;
    if (auto failed = notifier_->send(notice_text(*step.notice, reading))) warn_once(*failed);
  }

 private:
  // One flag covers failures to connect and to send, so a watch prints at most one such warning
  // however often sending fails.
  void warn_once(const std::string& reason) {
    if (warned_) return;
    warned_ = true;
    warn("cannot send desktop notifications: " + reason);
  }

  NoticesSent sent_ = NoticesSent::None;
  // Stays empty when the connection failed, which makes after() track the state without sending.
  std::optional<DesktopNotifier> notifier_;
  bool warned_ = false;
};

}  // namespace

// Builds the context, the selection and the device anew on each call and releases them on return,
// so no device stays open during the pause between reads. An error result is kept for a selection
// that cannot be built; other failures become readings, so that a watch can outlast them.
CliResult<BatteryReading> read_battery_once(const std::optional<std::string>& device) {
  auto api = hid::HidContext::create(hid::kVendorId);
  if (!api) return unavailable(context_error(api.error()));
  auto selection = build_selection(*api, device);
  if (!selection) return std::move(selection).error();

  auto mouse = open_selection(*selection, FirstOf::WithBattery);
  if (!mouse) {
    const hid::Error::Kind kind = mouse.error().kind();
    // No matching mouse is an ordinary state for a watch, so it gives a default reading without
    // error text, as does a model without a battery below.
    if (kind == hid::Error::Kind::DeviceNotFound || kind == hid::Error::Kind::UnsupportedDevice) {
      return BatteryReading{};
    }
    return unavailable(opening_error(*selection, mouse.error()));
  }
  const hid::DeviceSpec& model = mouse->spec();
  if (!model.battery) return BatteryReading{};
  auto status = hid::get_battery_status(*mouse);
  if (status) return BatteryReading{BatteryState::Reading, *status, &model, ""};
  // A mouse that was opened but does not answer in time is taken to be asleep, and its model is
  // kept so that the name can still be shown.
  if (status.error().kind() == hid::Error::Kind::CommandTimeout) {
    return BatteryReading{BatteryState::Asleep, {}, &model, ""};
  }
  return unavailable(CliError::from(status.error()));
}

std::string watch_line(const BatteryReading& reading, WatchForm form, Format format) {
  // The waybar form takes precedence: with it, the format is not looked at.
  if (form == WatchForm::Waybar) return json_line(waybar_document(reading));
  if (format == Format::Json) return json_line(json_document(reading));
  return text_line(reading);
}

// Runs the watch loop; args.watch must hold a value, since it is dereferenced for the pause. The
// first read comes before any wait.
CliResult<void> run_command(const BatteryArgs& args, const std::optional<std::string>& device, Format format) {
  StopWait stop;
  std::optional<Notices> notices;
  // The session bus is contacted only when notifications were asked for.
  if (args.notify) notices.emplace();
  std::string shown;
  do {
    auto reading = read_battery_once(device);
    if (!reading) return std::move(reading).error();
    std::string line = watch_line(*reading, args.form, format);
    // Comparing rendered lines means that a change the chosen form does not show, such as a new
    // threshold in the text form, prints nothing. The first line is printed in any case, because
    // shown starts empty and a line does not.
    if (line != shown) {
      // A status bar reads the lines from a pipe as they come.
      if (auto written = write_standard_output(line); !written) return std::move(written).error();
      if (std::fflush(stdout) != 0) return output_error(errno);
      shown = std::move(line);
    }
    // Notices get every reading, even when no line was printed, because their rules also depend on
    // the threshold.
    if (notices) notices->after(*reading);
  } while (!stop.wait(watch_pause(*args.watch)));
  return {};
}

}  // namespace mirel::cli
