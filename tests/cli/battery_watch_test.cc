// `battery --watch`, run as a user runs it against a virtual mouse that
// changes between reads: each "from-init N" block of a scenario is the
// machine as the Nth read finds it. The last block of each sequence sends
// the watch TERM once its read is done, which ends it with status 0.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "commands/battery_notices.h"
#include "process.h"

namespace mirel::cli {
namespace {

using mirel::testing::EnvChanges;

// One second of the interval lasts a millisecond.
const EnvChanges kFast = {{"MIREL_VIRTUAL_WATCH_SECOND_MS", "1"}};

const std::string kUltimate = "device 1532:007b path=/dev/hidraw3\n";  // Viper Ultimate (Wireless)
// The threshold request, 07:81, is the last of the three in a read, so the signal arrives when
// level and charging are already known and the final line can still be printed.
const std::string kEnd = "fault signal on=07:81 TERM\n";

// What a watch with --notify says when it finds no session bus.
#ifdef MIREL_NOTIFICATION_SERVICE
const std::string kNoBus = "[WARN  mirel_cli] cannot send desktop notifications: cannot reach the session bus: "
                           "neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set\n";
#else
// WithoutASessionBusItSaysSoOnceAndGoesOn runs in both kinds of build, so each branch has to
// supply the warning its own build prints.
const std::string kNoBus =
    "[WARN  mirel_cli] cannot send desktop notifications: this build of mirel has no desktop notifications\n";
#endif

// Blocks are joined by plain concatenation, so `lines` must be empty or end in a line feed;
// otherwise the next "from-init" would run into its last line.
std::string block(int n, const std::string& lines) { return "from-init " + std::to_string(n) + "\n" + lines; }

// `level` is a hexadecimal byte on a scale of 0 to 255, not a percentage: a3 is 163, and 163 / 255
// gives 64 %. The threshold uses the same scale, 26 being 38, or 15 %. `charging` is 00 or 01.
std::string battery(const std::string& level, const std::string& charging) {
  return "reply 07:80 00 " + level + "\nreply 07:84 00 " + charging + "\nreply 07:81 26\n";  // threshold 15 %
}

class BatteryWatch : public mirel::testing::CliTest {};

struct WatchCase {
  std::string name;
  std::string scenario;
  std::vector<std::string> args;  // after `battery --watch 1`
  std::string out;
};

// Each case checks that a line is printed when the state differs from the one before and not once
// per read. In the first case reads 1 and 2 both give 64 %, so five reads print four lines; in the
// second, the mouse returns under hidraw7 and its repeated 50 % is again printed once.
TEST_F(BatteryWatch, PrintsALineForEachChange) {
  const WatchCase cases[] = {
      {"the level falls, charging starts",
       block(1, kUltimate + battery("a3", "00")) + block(2, kUltimate + battery("a3", "00")) +
           block(3, kUltimate + battery("a0", "00")) + block(4, kUltimate + battery("a0", "01")) +
           block(5, kUltimate + battery("26", "00") + kEnd),
       {},
       "64% discharging\n63% discharging\n63% charging\n15% discharging\n"},
      {"asleep, unplugged and plugged in again under another node",
       block(1, kUltimate + battery("80", "00")) +
           block(2, kUltimate + battery("80", "00") + "fault status on=07:80 0x04\n") + block(3, "") +
           block(4, "device 1532:007b path=/dev/hidraw7\n" + battery("80", "00")) +
           block(5, "device 1532:007b path=/dev/hidraw7\n" + battery("80", "00") + kEnd),
       {},
       "50% discharging\nasleep\nabsent\n50% discharging\n"},
      {"a receiver whose mouse does not answer",
       block(1, "device 1532:006f\nfault status 0x04\n") + block(2, "device 1532:006f\n" + battery("80", "01") + kEnd),
       {},
       "asleep\n50% charging\n"},
      {"a mouse without a battery, then one with it",
       block(1, "device 1532:008a\n") + block(2, "device 1532:008a\n" + kUltimate + kEnd), {},
       "absent\n80% discharging\n"},
      {"reads that fail",
       block(1, kUltimate + "fault read-fails on=07:84\n") + block(2, kUltimate + "refuse-open /dev/hidraw3\n") +
           block(3, kUltimate + "fail-device-list cannot read /sys/class/hidraw\n") +
           block(4, kUltimate + "fault status on=07:81 0x05\n") + block(5, kUltimate + kEnd),
       {},
       "unavailable: HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe\n"
       "unavailable: permission denied opening Razer HID node. Run `mirel udev install` to grant the local user "
       "access, or run with sudo.\n"
       "unavailable: could not read the list of HID devices: cannot read /sys/class/hidraw\n"
       "unavailable: device reports the command is not supported\n"
       "80% discharging\n"},
      {"--device follows its mouse only",
       block(1, "device 1532:006f\n" + kUltimate) + block(2, "device 1532:006f\n") +
           block(3, "device 1532:006f\n" + kUltimate + kEnd),
       {"--device", "1532:007b"},
       "80% discharging\nabsent\n80% discharging\n"},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case so that nothing the previous case left beside the scenario carries
    // over into this one.
    std::filesystem::remove(scenario_path_.string() + ".state");
    scenario(c.scenario);
    std::vector<std::string> args = {"battery", "--watch", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The expected outcome is standard output, standard error and exit status. The empty second
    // member means that even failed reads are reported on standard output, as "unavailable" lines.
    mirel::testing::expect_outcome(mirel(args, kFast), {c.out, "", 0});
  }
}

// One scenario of seven reads passes through discharging, at the threshold, charging, asleep,
// absent and unavailable, then returns to the first reading. That last step shows that 64 % is
// printed again after other states, since a line is compared with the one before it and not with
// all earlier ones.
TEST_F(BatteryWatch, EveryStateInEveryForm) {
  scenario(block(1, kUltimate + battery("a3", "00")) + block(2, kUltimate + battery("26", "00")) +
           block(3, kUltimate + battery("26", "01")) +
           block(4, kUltimate + battery("26", "01") + "fault status on=07:80 0x04\n") + block(5, "") +
           block(6, kUltimate + "fault read-fails on=07:80\n") + block(7, kUltimate + battery("a3", "00") + kEnd));
  const std::string name = "Razer Viper Ultimate (Wireless)";
  // The same failure text must appear in all three forms: after "unavailable: " in plain text, as
  // "error" in JSON and as the tooltip for waybar.
  const std::string failure = "HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe";
  struct Form {
    std::vector<std::string> args;
    std::string out;
  };
  // In the waybar form "low" includes the threshold itself, so 15 % has it, and charging does not
  // take it away. An absent mouse has empty text and no tooltip, and a failed read shows the error
  // in the tooltip without the name of the mouse.
  const Form forms[] = {
      {{"battery", "--watch"},
       "64% discharging\n15% discharging\n15% charging\nasleep\nabsent\nunavailable: " + failure +
           "\n64% discharging\n"},
      {{"--json", "battery", "--watch"},
       R"({"battery":{"level":64,"charging":false,"threshold":15}})" "\n"
       R"({"battery":{"level":15,"charging":false,"threshold":15}})" "\n"
       R"({"battery":{"level":15,"charging":true,"threshold":15}})" "\n"
       R"({"battery":null,"state":"asleep"})" "\n"
       R"({"battery":null,"state":"absent"})" "\n"
       R"({"battery":null,"state":"unavailable","error":")" + failure + "\"}\n"
       R"({"battery":{"level":64,"charging":false,"threshold":15}})" "\n"},
      {{"battery", "--watch", "--format", "waybar"},
       R"({"text":"64%","percentage":64,"tooltip":")" + name + R"(: 64%, discharging","class":["discharging"]})" "\n"
       R"({"text":"15%","percentage":15,"tooltip":")" + name +
           R"(: 15%, discharging","class":["discharging","low"]})" "\n"
       R"({"text":"15%","percentage":15,"tooltip":")" + name + R"(: 15%, charging","class":["charging","low"]})" "\n"
       R"({"text":"asleep","tooltip":")" + name + R"(: asleep","class":["asleep"]})" "\n"
       R"({"text":"","class":["absent"]})" "\n"
       R"({"text":"?","tooltip":")" + failure + R"(","class":["unavailable"]})" "\n"
       R"({"text":"64%","percentage":64,"tooltip":")" + name + R"(: 64%, discharging","class":["discharging"]})" "\n"},
  };
  for (const Form& form : forms) {
    // First and last argument together tell the forms apart: "battery --watch", "--json --watch"
    // and "battery waybar".
    SCOPED_TRACE(form.args.front() + " " + form.args.back());
    mirel::testing::expect_outcome(mirel(form.args, kFast), {form.out, "", 0});
  }
  // Without --watch, battery reads once as it always did.
  scenario(kUltimate + battery("a3", "00"));
  expect_run({"battery"}, {"Level:     64%\nCharging:  no\nThreshold: 15%\n", "", 0});
  expect_run({"--json", "battery"}, {R"({"battery":{"level":64,"charging":false,"threshold":15}})" "\n", "", 0});
}

// A stop signal that comes in the middle of a read lets the read finish and
// its line be printed whole; the watch then ends at once with status 0.
TEST_F(BatteryWatch, StopSignalsEndItAfterAWholeLine) {
  // The signal comes with the level request, the first of a read, so the charging and threshold
  // requests must still follow. kFast is not passed here: a watch that began its sleep instead of
  // ending would be held for the 3600 second interval.
  for (const std::string signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    // Cleared for each signal so that the count of three requests below covers a single run.
    std::filesystem::remove(scenario_path_.string() + ".sent");
    scenario(kUltimate + "fault signal on=07:80 " + signal + "\n");
    mirel::testing::expect_outcome(mirel({"battery", "--watch", "3600"}), {"80% discharging\n", "", 0});
    EXPECT_EQ(sent().size(), 3u);  // the level, charging and threshold requests
  }
}

// A signal while the watch sleeps ends the sleep at once.
TEST_F(BatteryWatch, StopSignalsEndTheSleep) {
  scenario(kUltimate);
  const auto timeout = mirel::testing::find_program("timeout");
  if (!timeout) GTEST_SKIP() << "no timeout program";
  for (const std::string signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    const auto started = std::chrono::steady_clock::now();
    // timeout sends the signal after one second, by which time the read is expected to be over and
    // the watch asleep. With --preserve-status it returns the status of the watch rather than its
    // own 124, so the 0 below is what the watch itself ended with.
    const auto run = mirel::testing::run_process(
        *timeout, {"--preserve-status", "-s", signal, "1", MIREL_VIRTUAL_EXE, "battery", "--watch", "3600"},
        environment(), mirel::testing::ProcessInput::empty(), {}, directory_.string());
    mirel::testing::expect_outcome(run, {"80% discharging\n", "", 0});
    // The bound is generous for a slow machine, yet far below the 3600 second interval, so a sleep
    // that ran its full length cannot pass.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
  // A mouse that --device names but that has no battery is absent, and the
  // watch waits for it all the same.
  scenario("device 1532:008a\n" + kUltimate);
  // The Ultimate in the scenario does have a battery, but --device rules it out, so the only line
  // is "absent". Status 0 after the signal shows that the watch was still running and had not
  // given up.
  const auto run = mirel::testing::run_process(
      *timeout,
      {"--preserve-status", "-s", "TERM", "1", MIREL_VIRTUAL_EXE, "battery", "--watch", "--device", "1532:008a"},
      environment(), mirel::testing::ProcessInput::empty(), {}, directory_.string());
  mirel::testing::expect_outcome(run, {"absent\n", "", 0});
}

// Unlike a mouse that is missing or fails to answer, an argument that cannot be parsed is not
// something to wait out: nothing reaches standard output and the status is 1.
TEST_F(BatteryWatch, AMalformedDeviceEndsIt) {
  scenario(kUltimate);
  expect_run({"battery", "--watch", "--device", "nonsense"}, {"", "Error: invalid argument: expected VID:PID\n", 1});
}

// --- Notices ----------------------------------------------------------------

#ifdef MIREL_NOTIFICATION_SERVICE
// A session bus of the test's own, with the stand-in notification service
// on it when asked; both stopped at the end.
class PrivateBus {
 public:
  // Leaves the object empty when dbus-daemon is not installed or prints too little, so callers
  // must ask up() before they use the address.
  explicit PrivateBus(const std::filesystem::path& directory) {
    const auto daemon = mirel::testing::find_program("dbus-daemon");
    if (!daemon) return;
    // --fork lets the launched process return while the bus lives on, which is why its pid has to
    // be read from the output. Both print options write to descriptor 1, the address on the first
    // line and the pid on the second.
    const auto started = mirel::testing::run_process(
        *daemon, {"--config-file=/usr/share/dbus-1/session.conf", "--fork", "--print-address=1", "--print-pid=1"},
        {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}, mirel::testing::ProcessInput::empty(), {},
        directory.string());
    std::istringstream lines(started.out);
    std::string pid;
    if (std::getline(lines, address_) && std::getline(lines, pid)) pids_.push_back(std::stoi(pid));
  }
  ~PrivateBus() {
    // Stops the bus first and then the notification service, in the order they were started. The
    // signals are sent without waiting for the processes to end.
    for (const int pid : pids_) ::kill(pid, SIGTERM);
  }

  // Both are needed: without the address nothing can connect, and without the pid the destructor
  // could not stop the daemon.
  bool up() const { return !address_.empty() && !pids_.empty(); }
  const std::string& address() const { return address_; }

  // Starts the stand-in, which records each notification into `record`.
  bool serve_notifications(const std::filesystem::path& record) {
    // Needs up() to be true, since the service is given the address of this bus. The started
    // program has to put itself in the background, print the pid of what stays running and end
    // with status 0.
    const auto started = mirel::testing::run_process(MIREL_NOTIFICATION_SERVICE, {record.string()},
                                                     {{"DBUS_SESSION_BUS_ADDRESS", address_}});
    if (started.status != 0) return false;
    // Joins the daemon's pid, so the destructor stops the service too.
    pids_.push_back(std::stoi(started.out));
    return true;
  }

 private:
  std::string address_;
  std::vector<int> pids_;
};

// A file that cannot be opened gives an empty string, so a record that was never written shows up
// as a failed comparison with the expected notices.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The threshold is 15 %, and very low begins below half of it, 7.5 %. The falls to 15 % and to 7 %
// each send a notice, while 14 %, sleep and charging at 7 % send none. Only charging up to 20 %
// re-arms them, so the last read at 15 % sends the low notice a second time.
TEST_F(BatteryWatch, NotifiesOnTheCrossings) {
  PrivateBus bus(directory_);
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon to start a session bus with";
  const std::filesystem::path record = directory_ / "notifications";
  ASSERT_TRUE(bus.serve_notifications(record));
  scenario(block(1, kUltimate + battery("33", "00")) +                               // 20 %
           block(2, kUltimate + battery("26", "00")) +                               // 15 %: low
           block(3, kUltimate + battery("24", "00")) +                               // 14 %
           block(4, kUltimate + battery("24", "00") + "fault status on=07:80 0x04\n") +  // asleep
           block(5, kUltimate + battery("12", "00")) +                               // 7 %: very low
           block(6, kUltimate + battery("12", "01")) +                               // charging
           block(7, kUltimate + battery("33", "01")) +                               // 20 %, charged
           block(8, kUltimate + battery("26", "00") + kEnd));                        // 15 %: low again
  EnvChanges env = kFast;
  // Points mirel at the test's own bus, so the notices go to the recording service and not to the
  // desktop of whoever runs the test.
  env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  mirel::testing::expect_outcome(
      mirel({"battery", "--watch", "--notify"}, env),
      {"20% discharging\n15% discharging\n14% discharging\nasleep\n7% discharging\n7% charging\n20% charging\n"
       "15% discharging\n",
       "", 0});
  // Used twice below, because the notice after re-arming must match the first one exactly.
  const std::string low = "mirel|battery-low|Razer Viper Ultimate (Wireless): battery low|"
                          "15% left; the low-battery threshold is 15%.|1\n";
  EXPECT_EQ(read_file(record), low +
                                   "mirel|battery-caution|Razer Viper Ultimate (Wireless): battery very low|"
                                   "7% left, below half the low-battery threshold of 15%. Charge it soon.|2\n" +
                                   low);
}

// The bus is up but serve_notifications is not called, so connecting works and sending fails.
// Reads at 15 % and 7 % would each send a notice, yet one warning is expected, and the watch still
// prints both lines and ends with 0.
TEST_F(BatteryWatch, WithoutANotificationServiceItSaysSoOnce) {
  PrivateBus bus(directory_);
  if (!bus.up()) GTEST_SKIP() << "no dbus-daemon to start a session bus with";
  scenario(block(1, kUltimate + battery("26", "00")) + block(2, kUltimate + battery("12", "00") + kEnd));
  EnvChanges env = kFast;
  env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  mirel::testing::expect_outcome(
      mirel({"battery", "--watch", "--notify"}, env),
      {"15% discharging\n7% discharging\n",
       "[WARN  mirel_cli] cannot send desktop notifications: the notification service did not take the notice: "
       "The name org.freedesktop.Notifications was not provided by any .service files\n",
       0});
}
#endif

// Two crossings, at 15 % and 7 %, with a single warning expected, so a failure to notify is not
// repeated and does not stop the watch. The bus variables are not set here; the expected text
// relies on the fixture's environment having neither.
TEST_F(BatteryWatch, WithoutASessionBusItSaysSoOnceAndGoesOn) {
  scenario(block(1, kUltimate + battery("26", "00")) + block(2, kUltimate + battery("12", "00") + kEnd));
  mirel::testing::expect_outcome(mirel({"battery", "--watch", "--notify"}, kFast),
                                 {"15% discharging\n7% discharging\n", kNoBus, 0});
}

// A successful reading with the threshold fixed at 15 %. The third member stays null, and with it
// null the titles expected in Texts say "Razer mouse" instead of a model name.
BatteryReading reading(std::uint8_t level, bool charging) {
  return {BatteryState::Reading, {level, charging, 15}, nullptr, ""};
}

// next_notice gets what has been sent so far and the new reading, and returns what has been sent
// afterwards together with the notice to send now, if there is one. The table checks it without a
// process or a bus.
TEST(BatteryNotices, CrossingsOfTheThreshold) {
  using enum NoticesSent;
  const BatteryReading asleep{BatteryState::Asleep, {}, nullptr, ""};
  // A default-constructed reading stands for an absent mouse.
  const BatteryReading absent{};
  const BatteryReading failed{BatteryState::Unavailable, {}, nullptr, "device timed out"};
  struct Case {
    std::string name;
    NoticesSent before;
    BatteryReading reading;
    NoticeStep expected;
  };
  // Half of 15 is 7.5, so 8 % is not yet very low and 7 % is. Re-arming needs a level above the
  // threshold: 15 % leaves VeryLow as it was, 16 % goes back to None. A first reading of 3 % goes
  // straight to VeryLow with one notice, not two. Charging sends nothing, and readings without a
  // level leave the state alone.
  const Case cases[] = {
      {"above the threshold", None, reading(16, false), {None, std::nullopt}},
      {"falls to the threshold", None, reading(15, false), {Low, BatteryNotice::Low}},
      {"stays low", Low, reading(14, false), {Low, std::nullopt}},
      {"exactly half is not below it", Low, reading(8, false), {Low, std::nullopt}},
      {"falls below half", Low, reading(7, false), {VeryLow, BatteryNotice::VeryLow}},
      {"starts below half: one notice", None, reading(3, false), {VeryLow, BatteryNotice::VeryLow}},
      {"stays below half", VeryLow, reading(2, false), {VeryLow, std::nullopt}},
      {"rises to the threshold again uncharged", VeryLow, reading(15, false), {VeryLow, std::nullopt}},
      {"charging at the threshold", None, reading(15, true), {None, std::nullopt}},
      {"charging low keeps what was sent", VeryLow, reading(10, true), {VeryLow, std::nullopt}},
      {"charged above the threshold re-arms", VeryLow, reading(16, true), {None, std::nullopt}},
      {"above it discharging re-arms too", Low, reading(40, false), {None, std::nullopt}},
      {"asleep", None, asleep, {None, std::nullopt}},
      {"asleep keeps what was sent", Low, asleep, {Low, std::nullopt}},
      {"absent", None, absent, {None, std::nullopt}},
      {"unavailable", Low, failed, {Low, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_notice(c.before, c.reading), c.expected) << c.name;
  }
}

TEST(BatteryNotices, Texts) {
  // The last member is false for the low notice and true for the very low one, the only part
  // besides the wording that tells the two apart.
  EXPECT_EQ(notice_text(BatteryNotice::Low, reading(15, false)),
            (NoticeText{"Razer mouse: battery low", "15% left; the low-battery threshold is 15%.", false}));
  EXPECT_EQ(notice_text(BatteryNotice::VeryLow, reading(7, false)),
            (NoticeText{"Razer mouse: battery very low",
                        "7% left, below half the low-battery threshold of 15%. Charge it soon.", true}));
}

}  // namespace
}  // namespace mirel::cli
