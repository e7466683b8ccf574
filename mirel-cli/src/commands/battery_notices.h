#pragma once

// When a battery watch with --notify sends a desktop notification: a pure
// step from what the last reads left and the new read to what is sent, so
// that the rules are tested without a bus.
//
// A notice goes out once when the level is at or below the mouse's own
// low-battery threshold while it discharges (at the first read, or on
// falling to it), and once more when it falls below half the threshold; a
// first read already below half sends the second one alone. Nothing is sent
// while the mouse is asleep, absent, unavailable or charging, and nothing
// again until a read shows the level above the threshold, which re-arms both.

#include <optional>
#include <string>

#include "commands/battery_watch.h"

namespace mirel::cli {

enum class BatteryNotice {
  Low,      // at or below the threshold
  VeryLow,  // below half the threshold
};

// Which notices have gone out since the level was last above the threshold.
enum class NoticesSent { None, Low, VeryLow };

struct NoticeStep {
  NoticesSent sent = NoticesSent::None;
  std::optional<BatteryNotice> notice;  // at most one a read

  bool operator==(const NoticeStep&) const = default;
};

NoticeStep next_notice(NoticesSent sent, const BatteryReading& reading);

// What a notification says.
struct NoticeText {
  std::string summary;
  std::string body;
  bool critical = false;  // the urgency the desktop shows it with: critical or normal

  bool operator==(const NoticeText&) const = default;
};

// The notification for `notice` on the mouse and battery of `reading`
// (a Reading).
NoticeText notice_text(BatteryNotice notice, const BatteryReading& reading);

}  // namespace mirel::cli
