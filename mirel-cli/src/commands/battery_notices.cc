/*
 * Decides after a battery read whether a notice is due, and words it. next_notice holds no state:
 * the caller passes the returned sent value into the next call, and hands a notice, if there is
 * one, to notice_text.
 */
#include "commands/battery_notices.h"

#include <fmt/format.h>

namespace mirel::cli {

NoticeStep next_notice(NoticesSent sent, const BatteryReading& reading) {
  if (reading.state != BatteryState::Reading) return {sent, std::nullopt};
  const hid::BatteryStatus& battery = reading.status;
  if (battery.level_percent > battery.threshold_percent) return {NoticesSent::None, std::nullopt};
  if (battery.charging) return {sent, std::nullopt};
  // Doubling the level avoids the rounding of an integer half: with a threshold of 15, a level of
  // 7 gives 14 and is below half, while 8 gives 16 and is not.
  const bool below_half = battery.level_percent * 2 < battery.threshold_percent;
  if (below_half && sent != NoticesSent::VeryLow) return {NoticesSent::VeryLow, BatteryNotice::VeryLow};
  if (sent == NoticesSent::None) return {NoticesSent::Low, BatteryNotice::Low};
  return {sent, std::nullopt};
}

NoticeText notice_text(BatteryNotice notice, const BatteryReading& reading) {
  const std::string_view name = reading.model != nullptr ? reading.model->name.view() : "Razer mouse";
  const hid::BatteryStatus& battery = reading.status;
  if (notice == BatteryNotice::VeryLow) {
    return {fmt::format("{}: battery very low", name),
            fmt::format("{}% left, below half the low-battery threshold of {}%. Charge it soon.",
                        battery.level_percent, battery.threshold_percent),
            true};
  }
  return {fmt::format("{}: battery low", name),
          fmt::format("{}% left; the low-battery threshold is {}%.", battery.level_percent,
                      battery.threshold_percent),
          false};
}

}  // namespace mirel::cli
