/*
 * Calls the hidapi functions against the virtual mouse and checks the return values, response
 * bytes, error texts and files that come back. The usual path is to set up devices, replies or
 * faults, open a handle, send a request built by the helper, read the answer and compare all of
 * its bytes. The device list, faults, stored settings and send records belong to the process
 * rather than to a handle, so the fixture resets them around each test. Setup comes before
 * opening, and a send comes before the read that collects its answer. Tests that load scenario
 * text also exercise the parser and the files kept beside the scenario.
 */
#include "virtual_mouse.h"

#include <gtest/gtest.h>
#include <hidapi.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using virtual_mouse::Buffer;
using Bytes = std::vector<std::uint8_t>;

// Builds a request as the library sends it; the checksum is worked out here
// independently of the virtual mouse.
Buffer request(std::uint8_t cls, std::uint8_t cmd, std::uint8_t size, const Bytes& args,
               std::uint8_t txn = 0x1f, std::uint16_t seq = 0) {
  // Zero filling matters twice: the report id, status, protocol and reserved bytes are left at
  // zero on purpose, and the checksum at byte 89 is built up by XOR, which has to start from zero.
  Buffer buffer{};
  buffer[2] = txn;
  buffer[3] = static_cast<std::uint8_t>(seq >> 8);
  buffer[4] = static_cast<std::uint8_t>(seq & 0xff);
  buffer[6] = size;
  buffer[7] = cls;
  buffer[8] = cmd;
  // Arguments occupy bytes 9 to 88, so `args` may hold at most 80 bytes; an 81st would land on the
  // checksum. Shorter lists leave zeros behind them.
  for (std::size_t i = 0; i < args.size(); ++i) buffer[9 + i] = args[i];
  // The checksum covers bytes 3 to 88, which leaves out the status and the txn. For class 0x04,
  // cmd 0x85, size 0x07 and the single argument 0x01, with seq 0, it is 0x07 ^ 0x04 ^ 0x85 ^ 0x01
  // = 0x87.
  for (std::size_t i = 3; i < 89; ++i) buffer[89] ^= buffer[i];
  return buffer;
}

// The 80 argument bytes of a response: `prefix`, then zeros.
Bytes args_of(const Bytes& prefix) {
  // The vector is sized first and then overwritten from the front, so `prefix` must not be longer
  // than 80 bytes. The full length lets a comparison also prove that nothing follows the expected
  // bytes.
  Bytes args(80, 0);
  std::copy(prefix.begin(), prefix.end(), args.begin());
  return args;
}

// The end pointer is the checksum byte and is not included, which gives exactly the 80 bytes from
// 9 to 88.
Bytes response_args(const Buffer& response) { return Bytes(&response[9], &response[89]); }

// Holds both return values next to the response, so a test can tell a failed send from a failed
// read. The response starts as zeros, which is what remains visible where a read leaves bytes
// alone.
struct Exchange {
  int sent = 0;
  int got = 0;
  Buffer response{};
};

// The read is made even when the send failed. The fault table depends on this: its send-fails case
// expects -1 from the send and then 91 zero bytes from the read. A test that wants the error text
// of the send itself has to call the send alone, because the read sets the text again.
Exchange exchange(hid_device* device, const Buffer& out) {
  Exchange result;
  result.sent = hid_send_feature_report(device, out.data(), out.size());
  result.got = hid_get_feature_report(device, result.response.data(), result.response.size());
  return result;
}

// Lets a unique_ptr close the device. The pointer skips its deleter when it is null, so a refused
// open never leads to a call of hid_close.
struct Closer {
  void operator()(hid_device* device) const { hid_close(device); }
};
using Handle = std::unique_ptr<hid_device, Closer>;

// A failed open gives an empty handle, not an exception; tests that expect failure call
// hid_open_path directly.
Handle open(const std::string& path) { return Handle(hid_open_path(path.c_str())); }

// A file that does not exist reads as an empty string, so a comparison with expected content fails
// instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Produces the form of one line in the ".sent" file without its newline: two lowercase digits a
// byte, 182 characters for a whole buffer.
std::string hex(const Buffer& buffer) {
  std::string out;
  // Two digits and the terminating null that snprintf writes.
  char digits[3];
  for (std::uint8_t byte : buffer) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    out += digits;
  }
  return out;
}

// Gives each test a virtual mouse without devices, faults or settings, and the "C" character
// locale. Both are process-wide, so anything left over would change the outcome of the tests that
// run after it.
class VirtualMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    virtual_mouse::reset();
    std::setlocale(LC_CTYPE, "C");
  }

  // Handles local to a test body are already closed here, since the body's locals are destroyed
  // before TearDown runs.
  void TearDown() override {
    virtual_mouse::reset();
    std::setlocale(LC_CTYPE, "C");
    // remove_all rather than remove, because the ".nodes" entry can be a directory with files in
    // it. A path that was never created, or that is listed twice, is no error.
    for (const std::string& file : files_) std::filesystem::remove_all(file);
  }

  // Writes a scenario file of its own for the running test, with no state
  // or sent file left from an earlier run.
  std::string scenario(const std::string& text) {
    // The name comes from the running test, so this works only while one is running. Calling it
    // again within the same test gives the same path: the text is replaced and the state and sent
    // files are dropped, which is what the loops over cases rely on.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = ::testing::TempDir() + "virtual_mouse_" + info->name() + ".txt";
    // The names are noted before anything is written, so TearDown also cleans up after a test that
    // stops early.
    files_.insert(files_.end(), {path, path + ".state", path + ".sent", path + ".nodes"});
    for (const std::string& file : {path + ".state", path + ".sent"}) std::filesystem::remove(file);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is handed to load_scenario.
    std::ofstream(path) << text;
    return path;
  }

  static void add_mouse(const std::string& path) {
    virtual_mouse::add_entry({path, 0x1532, 0x008a, 0, virtual_mouse::SerialKind::Empty, ""});
  }

 private:
  std::vector<std::string> files_;
};

// Both hidapi calls count the report id: 1 id byte and a 90-byte record make 91. The error text
// after a successful exchange is "Success", not null.
TEST_F(VirtualMouse, FeatureReportsCountTheReportId) {
  add_mouse("/dev/hidraw0");
  Handle device = open("/dev/hidraw0");
  ASSERT_NE(device, nullptr);

  Exchange result = exchange(device.get(), request(0x04, 0x85, 0x07, {0x01}));

  EXPECT_EQ(result.sent, 91);
  EXPECT_EQ(result.got, 91);
  EXPECT_EQ(result.response[0], 0x00);  // report id
  EXPECT_EQ(result.response[1], 0x02);  // status: done
  EXPECT_EQ(std::wstring(hid_error(device.get())), L"Success");
}

TEST_F(VirtualMouse, ResponseEchoesRequestAndCarriesChecksum) {
  add_mouse("/dev/hidraw0");
  Handle device = open("/dev/hidraw0");

  // The txn differs from the helper's default and the two seq bytes differ from each other, so a
  // fixed txn or swapped seq bytes would show up.
  Buffer out = request(0x04, 0x85, 0x07, {0x01}, 0x3f, 0x0102);
  Exchange result = exchange(device.get(), out);

  const Buffer& in = result.response;
  EXPECT_EQ(in[2], 0x3f);                // txn
  EXPECT_EQ(in[3], 0x01);                // seq, high byte
  EXPECT_EQ(in[4], 0x02);                // seq, low byte
  EXPECT_EQ(in[5], 0x00);                // protocol
  EXPECT_EQ(in[6], 0x07);                // size
  EXPECT_EQ(in[7], 0x04);                // class
  EXPECT_EQ(in[8], 0x85);                // cmd
  std::uint8_t checksum = 0;
  for (std::size_t i = 3; i < 89; ++i) checksum ^= in[i];
  EXPECT_EQ(in[89], checksum);
  EXPECT_EQ(in[90], 0x00);               // reserved
}

// One setting in its write form. The read command is not stored because it is the write command
// with the high bit set.
struct Setting {
  const char* name;
  std::uint8_t cls;
  std::uint8_t write_cmd;
  std::uint8_t size;
  Bytes written;
  Bytes read_args;  // the read request's arguments
};

// `read_args` holds only what selects the setting: brightness needs the LED id in its second byte,
// while polling, threshold and idle need nothing. The values differ from the ones an untouched
// mouse reports where other tests show those, so a write that was lost cannot pass for one that
// was kept.
const Setting kSettings[] = {
    {"dpi", 0x04, 0x05, 0x07, {0x01, 0x06, 0x40, 0x0c, 0x80}, {0x01}},
    {"stages", 0x04, 0x06, 0x26,
     {0x01, 0x02, 0x02, 0x00, 0x03, 0x20, 0x03, 0x20, 0x00, 0x00, 0x01, 0x06, 0x40, 0x06, 0x40},
     {0x01}},
    {"polling", 0x00, 0x05, 0x01, {0x08}, {}},
    {"threshold", 0x07, 0x01, 0x01, {0x3f}, {}},
    {"idle", 0x07, 0x03, 0x02, {0x03, 0x84}, {}},
    {"brightness", 0x0f, 0x04, 0x03, {0x01, 0x04, 0x10}, {0x01, 0x04, 0x00}},
};

TEST_F(VirtualMouse, WriteIsReadBack) {
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.name);
    // Each round starts with no stored settings, so a value can only come from its own write. The
    // handle lives inside the loop body and is therefore closed before the next reset.
    virtual_mouse::reset();
    add_mouse("/dev/hidraw0");
    Handle device = open("/dev/hidraw0");

    Exchange write = exchange(device.get(), request(setting.cls, setting.write_cmd, setting.size,
                                                    setting.written));
    // For example, 0x05 becomes 0x85 and 0x03 becomes 0x83.
    auto read_cmd = static_cast<std::uint8_t>(setting.write_cmd | 0x80);
    Exchange read =
        exchange(device.get(), request(setting.cls, read_cmd, setting.size, setting.read_args));

    EXPECT_EQ(write.response[1], 0x02);
    // The answer has to come from storage, not from the read request: the dpi read sends only 0x01
    // and must get back 01 06 40 0c 80 followed by zeros.
    EXPECT_EQ(response_args(read.response), args_of(setting.written));
  }
}

TEST_F(VirtualMouse, BrightnessIsKeptPerLed) {
  add_mouse("/dev/hidraw0");
  Handle device = open("/dev/hidraw0");

  // Stores 0x10 for LED 0x04 only. The two reads differ just in args[1], so a store keyed by class
  // and command alone would return 0x10 for LED 0x01 as well, instead of its initial 0xff.
  exchange(device.get(), request(0x0f, 0x04, 0x03, {0x01, 0x04, 0x10}));
  Exchange logo = exchange(device.get(), request(0x0f, 0x84, 0x03, {0x01, 0x04, 0x00}));
  Exchange scroll = exchange(device.get(), request(0x0f, 0x84, 0x03, {0x01, 0x01, 0x00}));

  EXPECT_EQ(response_args(logo.response), args_of({0x01, 0x04, 0x10}));
  EXPECT_EQ(response_args(scroll.response), args_of({0x01, 0x01, 0xff}));  // untouched
}

TEST_F(VirtualMouse, UnknownCommandAnswersZeros) {
  add_mouse("/dev/hidraw0");
  Handle device = open("/dev/hidraw0");

  // The arguments are nonzero so that zeros in the answer cannot be an echo of the request. A
  // write of a known setting does get its arguments echoed, as the ignored-write test shows.
  Exchange result = exchange(device.get(), request(0x03, 0x0a, 0x03, {0x01, 0x02, 0x03}));

  EXPECT_EQ(result.response[1], 0x02);
  EXPECT_EQ(response_args(result.response), args_of({}));
}

TEST_F(VirtualMouse, WriteSurvivesIntoTheNextProcess) {
  // No path is given, so the first device gets /dev/hidraw0 from its position in the list.
  std::string path = scenario("device 1532:008a\n");
  Buffer write = request(0x04, 0x05, 0x07, {0x01, 0x06, 0x40, 0x06, 0x40});
  Buffer read = request(0x04, 0x85, 0x07, {0x01});

  virtual_mouse::load_scenario(path);
  {
    Handle device = open("/dev/hidraw0");
    exchange(device.get(), write);
  }
  // Loading again forgets what is in memory, so from here the written value can only come from the
  // state file. The first handle was closed by the block above, before its device list was
  // dropped.
  virtual_mouse::load_scenario(path);
  Handle device = open("/dev/hidraw0");
  Exchange result = exchange(device.get(), read);

  EXPECT_EQ(response_args(result.response), args_of({0x01, 0x06, 0x40, 0x06, 0x40}));
  // The state line names the device, then the write command, not the read one, then seven argument
  // bytes to match the request's size of 0x07: the five given and two zeros. The read adds nothing
  // here, but it does appear in the sent file, which carries on across both loads.
  EXPECT_EQ(read_file(path + ".state"), "/dev/hidraw0 04:05 01 06 40 06 40 00 00\n");
  EXPECT_EQ(read_file(path + ".sent"), hex(write) + "\n" + hex(read) + "\n");
}

TEST_F(VirtualMouse, ScenarioBecomesDeviceList) {
  // A device without a path is numbered by its place among all device lines, including those with
  // an explicit path. The third line therefore becomes /dev/hidraw2 and the fifth /dev/hidraw4,
  // although the fourth is named /dev/hidraw7. Comments and blank lines do not count.
  virtual_mouse::load_scenario(scenario(
      "# a mouse whose interface 0 hidraw lists twice\n"
      "device 1532:008a iface=0 path=/dev/hidraw0\n"
      "device 1532:008a path=/dev/hidraw0\n"
      "\n"
      "   # indented comment\n"
      "device 1532:008a iface=1 serial=PM1234\n"
      "device 1532:0084 iface=-1 path=/dev/hidraw7 serial=absent\n"
      "device 046d:C31C serial=\"two words\"\n"));

  // The serial is optional to keep a null pointer apart from an empty string; building a wide
  // string from null would be undefined.
  std::vector<std::tuple<std::string, int, int, int, std::optional<std::wstring>>> got;
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* info = list; info != nullptr; info = info->next) {
    got.emplace_back(info->path, info->vendor_id, info->product_id, info->interface_number,
                     info->serial_number ? std::optional<std::wstring>(info->serial_number)
                                         : std::nullopt);
  }
  hid_free_enumeration(list);

  decltype(got) expected = {
      {"/dev/hidraw0", 0x1532, 0x008a, 0, L""},
      {"/dev/hidraw0", 0x1532, 0x008a, 0, L""},
      {"/dev/hidraw2", 0x1532, 0x008a, 1, L"PM1234"},
      {"/dev/hidraw7", 0x1532, 0x0084, -1, std::nullopt},
      {"/dev/hidraw4", 0x046d, 0xc31c, 0, L"two words"},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(VirtualMouse, SerialKindsReachEnumeration) {
  using virtual_mouse::SerialKind;
  struct Case {
    const char* name;
    SerialKind kind;
    std::string serial;
    std::optional<std::wstring> expected;
  };
  // The last two rows differ in where conversion breaks down. A lone surrogate is passed on as it
  // is, while UTF-8 text that the "C" locale cannot convert gives an empty serial, without even
  // the "PM" that precedes the bad character.
  const Case cases[] = {
      {"text", SerialKind::Text, "PM2134H1", L"PM2134H1"},
      {"empty", SerialKind::Empty, "", L""},
      {"absent", SerialKind::Absent, "", std::nullopt},
      {"unconvertible", SerialKind::Unconvertible, "", std::wstring(1, wchar_t(0xd800))},
      {"non-ASCII in the C locale", SerialKind::Text, "PM\xc3\x9c", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    virtual_mouse::reset();
    virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, c.kind, c.serial});

    hid_device_info* list = hid_enumerate(0, 0);
    ASSERT_NE(list, nullptr);
    std::optional<std::wstring> got;
    // Assigning copies the characters, so the value stays valid after the list is freed.
    if (list->serial_number != nullptr) got = list->serial_number;
    hid_free_enumeration(list);

    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(VirtualMouse, NonAsciiSerialFollowsTheLocale) {
  // A failed setlocale leaves the locale as it was, and the conversion would then give an empty
  // string as in the "C" locale, so the test is skipped on such a machine.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  virtual_mouse::add_entry(
      {"/dev/hidraw0", 0x1532, 0x008a, 0, virtual_mouse::SerialKind::Text, "PM\xc3\x9c"});

  hid_device_info* list = hid_enumerate(0, 0);
  // Copied before the list that owns the characters is freed.
  std::wstring got = list->serial_number;
  hid_free_enumeration(list);

  EXPECT_EQ(got, L"PM\u00dc");
}

TEST_F(VirtualMouse, FailedOpenLeavesItsText) {
  struct Case {
    std::string path;
    std::wstring expected;
  };
  // The first path is listed but refused, and its text comes from the scenario. The second is not
  // in the device list at all, and the virtual mouse words that failure by itself.
  const Case cases[] = {
      {"/dev/hidraw0", L"Failed to open a device with path '/dev/hidraw0': Permission denied"},
      {"/dev/hidraw9", L"Failed to open a device with path '/dev/hidraw9': No such file or directory"},
  };
  virtual_mouse::load_scenario(scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "refuse-open /dev/hidraw0 Failed to open a device with path '/dev/hidraw0': Permission denied\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(hid_open_path(c.path.c_str()), nullptr);
    // With no handle to ask, the text of a failed open is fetched through the null device.
    EXPECT_EQ(std::wstring(hid_error(nullptr)), c.expected);
  }
  EXPECT_EQ(virtual_mouse::open_count(), 0);
}

// Handles are counted, not paths: opening one path twice gives 2, and closing one of them leaves
// the other open.
TEST_F(VirtualMouse, OpenCountFollowsOpenAndClose) {
  add_mouse("/dev/hidraw0");
  Handle first = open("/dev/hidraw0");
  Handle second = open("/dev/hidraw0");
  EXPECT_EQ(virtual_mouse::open_count(), 2);
  first.reset();
  EXPECT_EQ(virtual_mouse::open_count(), 1);
}

TEST_F(VirtualMouse, FailedInitLeavesItsTextOrNone) {
  virtual_mouse::fail_init("Failed to initialize hidapi");
  EXPECT_EQ(hid_init(), -1);
  EXPECT_EQ(std::wstring(hid_error(nullptr)), L"Failed to initialize hidapi");

  // The second setup replaces the first. An empty text means hid_error returns null, so the
  // earlier message must not linger.
  virtual_mouse::fail_init("");
  EXPECT_EQ(hid_init(), -1);
  EXPECT_EQ(hid_error(nullptr), nullptr);
}

// `sent` and `got` are the two return values. Only the difference from an untroubled response is
// described, so a case also checks that its fault changes nothing else.
struct FaultCase {
  const char* line;
  int sent;
  int got;
  std::wstring error;  // hid_error(handle) after the exchange
  // Turns the response of an untroubled mouse into the expected one.
  std::function<void(Buffer&)> alter;
};

// The old value is cleared first because the loop folds into the same byte; otherwise the previous
// checksum would be mixed into the new one.
void recompute_checksum(Buffer& buffer) {
  buffer[89] = 0;
  for (std::size_t i = 3; i < 89; ++i) buffer[89] ^= buffer[i];
}

TEST_F(VirtualMouse, FaultsShapeTheExchange) {
  auto same = [](Buffer&) {};
  // The mismatch faults keep the checksum valid, so that only the named field is wrong: moving the
  // class from 0x04 to 0x05 turns 0x87 into 0x86. Status and txn lie outside the checksum and need
  // no new one. After send-fails the error is "Success" because the read that follows succeeds. A
  // count of 64 leaves bytes 0 to 63 filled and the rest zero. Without a report id everything
  // moves down by one, so the status is at byte 0 and byte 90 is zero. The last fault names the
  // other device and must change nothing.
  const FaultCase cases[] = {
      {"fault send-fails ioctl (SFEATURE): No such device", -1, 91,
       L"Success", [](Buffer& b) { b = Buffer{}; }},
      {"fault read-fails ioctl (GFEATURE): Broken pipe", 91, -1,
       L"ioctl (GFEATURE): Broken pipe", [](Buffer& b) { b = Buffer{}; }},
      {"fault read-count 64", 91, 64, L"Success", [](Buffer& b) { std::fill(&b[64], b.end(), 0); }},
      {"fault read-count 0", 91, 0, L"Success", [](Buffer& b) { b = Buffer{}; }},
      {"fault no-report-id", 91, 90, L"Success",
       [](Buffer& b) { std::copy(b.begin() + 1, b.end(), b.begin()); b[90] = 0; }},
      {"fault status 0x03", 91, 91, L"Success", [](Buffer& b) { b[1] = 0x03; }},
      {"fault class-mismatch", 91, 91, L"Success",
       [](Buffer& b) { b[7] = 0x05; recompute_checksum(b); }},
      {"fault cmd-mismatch", 91, 91, L"Success",
       [](Buffer& b) { b[8] = 0x86; recompute_checksum(b); }},
      {"fault seq-mismatch", 91, 91, L"Success",
       [](Buffer& b) { b[4] = 0x01; recompute_checksum(b); }},
      {"fault txn-differs", 91, 91, L"Success", [](Buffer& b) { b[2] = 0x20; }},
      {"fault status path=/dev/hidraw1 0x05", 91, 91, L"Success", same},
  };
  const Buffer out = request(0x04, 0x85, 0x07, {0x01});
  // Starts from the request because the response echoes its header, then sets the status and the
  // arguments an unconfigured mouse reports. The checksum happens to stay 0x87, since the added
  // bytes 03 20 03 20 cancel out in pairs.
  Buffer untroubled = out;
  untroubled[1] = 0x02;
  for (std::size_t i = 0; i < 5; ++i) untroubled[9 + i] = Bytes{0x01, 0x03, 0x20, 0x03, 0x20}[i];
  recompute_checksum(untroubled);

  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The two device lines become /dev/hidraw0 and /dev/hidraw1, which gives the fault limited to
    // a path a second device to name. Loading also clears the faults and the sent list of the
    // previous case.
    virtual_mouse::load_scenario(scenario("device 1532:008a\ndevice 1532:008a\n" +
                                          std::string(c.line) + "\n"));
    Handle device = open("/dev/hidraw0");

    Exchange result = exchange(device.get(), out);

    // A fresh copy for each case, as `alter` changes its argument in place.
    Buffer expected = untroubled;
    c.alter(expected);
    EXPECT_EQ(result.sent, c.sent);
    EXPECT_EQ(result.got, c.got);
    EXPECT_EQ(std::wstring(hid_error(device.get())), c.error);
    EXPECT_EQ(result.response, expected);
    // Exactly one buffer is recorded, also in the case whose send failed.
    EXPECT_EQ(virtual_mouse::sent().size(), 1u);
  }
}

TEST_F(VirtualMouse, FaultCanConcernOneRequestOnly) {
  // The command in `on=` includes the read bit, and its optional third part is the LED id. So
  // 07:84 leaves the read 07:80 alone, and 0f:84:01 fails for LED 0x01 but not for LED 0x04.
  virtual_mouse::load_scenario(scenario(
      "device 1532:008a\n"
      "fault status on=07:84 0x03\n"
      "fault read-fails on=0f:84:01 oops\n"));
  Handle device = open("/dev/hidraw0");

  Exchange level = exchange(device.get(), request(0x07, 0x80, 0x02, {}));
  Exchange charging = exchange(device.get(), request(0x07, 0x84, 0x02, {}));
  Exchange logo = exchange(device.get(), request(0x0f, 0x84, 0x03, {0x01, 0x04}));
  Exchange scroll = exchange(device.get(), request(0x0f, 0x84, 0x03, {0x01, 0x01}));

  EXPECT_EQ(level.response[1], 0x02);
  EXPECT_EQ(charging.response[1], 0x03);
  EXPECT_EQ(logo.got, 91);
  EXPECT_EQ(scroll.got, -1);
  // The handle keeps the text of its latest call, so the request that fails has to be the last one
  // made.
  EXPECT_EQ(std::wstring(hid_error(device.get())), L"oops");
}

TEST_F(VirtualMouse, FailedSendLeavesItsText) {
  virtual_mouse::add_entry({"/dev/hidraw0", 0x1532, 0x008a, 0, virtual_mouse::SerialKind::Empty, ""});
  virtual_mouse::add_fault({virtual_mouse::FaultKind::SendFails, "", "ioctl (SFEATURE): No such device", 0, 0});
  Handle device = open("/dev/hidraw0");
  Buffer out = request(0x04, 0x85, 0x07, {0x01});

  // Sent without a read after it, because a read that succeeds would replace the text with
  // "Success".
  EXPECT_EQ(hid_send_feature_report(device.get(), out.data(), out.size()), -1);
  EXPECT_EQ(std::wstring(hid_error(device.get())), L"ioctl (SFEATURE): No such device");
}

TEST_F(VirtualMouse, RepliesAnswerReads) {
  // A reply without a path serves both devices, but the one naming /dev/hidraw1 wins there, so the
  // same request gets different answers. A quoted string supplies one byte per character, its
  // space included, and can be mixed with hexadecimal bytes.
  virtual_mouse::load_scenario(scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "device 1532:008a path=/dev/hidraw1\n"
      "reply 04:85 01 06 40 06 40\n"
      "reply path=/dev/hidraw1 04:85 01 0c 80 0c 80\n"
      "reply 00:82 \"PM 99\" 00\n"));
  Handle first = open("/dev/hidraw0");
  Handle second = open("/dev/hidraw1");

  Exchange dpi_first = exchange(first.get(), request(0x04, 0x85, 0x07, {0x01}));
  Exchange dpi_second = exchange(second.get(), request(0x04, 0x85, 0x07, {0x01}));
  Exchange serial = exchange(first.get(), request(0x00, 0x82, 0x16, {}));

  EXPECT_EQ(response_args(dpi_first.response), args_of({0x01, 0x06, 0x40, 0x06, 0x40}));
  EXPECT_EQ(response_args(dpi_second.response), args_of({0x01, 0x0c, 0x80, 0x0c, 0x80}));
  EXPECT_EQ(response_args(serial.response), args_of({'P', 'M', ' ', '9', '9'}));
}

TEST_F(VirtualMouse, FailedWriteIsNotKept) {
  add_mouse("/dev/hidraw0");
  // The fault concerns every request, the read included. The read still carries its arguments
  // along with status 0x03, which is how the old value can be seen.
  virtual_mouse::add_fault({virtual_mouse::FaultKind::Status, "", "", 0, 0x03});
  Handle device = open("/dev/hidraw0");

  exchange(device.get(), request(0x00, 0x05, 0x01, {0x08}));
  Exchange read = exchange(device.get(), request(0x00, 0x85, 0x01, {}));

  EXPECT_EQ(response_args(read.response), args_of({0x01}));  // still 1000 Hz
}

// A mouse that answers a write as done without keeping it: the answer is
// the ordinary one, a later read shows the old value, and writes the fault
// does not concern are kept.
TEST_F(VirtualMouse, IgnoredWriteIsAnsweredButNotKept) {
  std::string path = scenario("device 1532:008a\nfault write-ignored on=00:05\n");
  virtual_mouse::load_scenario(path);
  Handle device = open("/dev/hidraw0");

  Exchange poll = exchange(device.get(), request(0x00, 0x05, 0x01, {0x08}));
  Exchange dpi = exchange(device.get(), request(0x04, 0x05, 0x07, {0x01, 0x06, 0x40, 0x06, 0x40}));
  Exchange poll_read = exchange(device.get(), request(0x00, 0x85, 0x01, {}));
  Exchange dpi_read = exchange(device.get(), request(0x04, 0x85, 0x07, {0x01}));

  EXPECT_EQ(poll.response[1], 0x02);  // status: done
  EXPECT_EQ(response_args(poll.response), args_of({0x08}));
  EXPECT_EQ(dpi.response[1], 0x02);
  EXPECT_EQ(response_args(poll_read.response), args_of({0x01}));  // still 1000 Hz
  EXPECT_EQ(response_args(dpi_read.response), args_of({0x01, 0x06, 0x40, 0x06, 0x40}));
  // Only the dpi write reaches the state file, so the ignored one would not turn up in a later
  // process either.
  EXPECT_EQ(read_file(path + ".state"), "/dev/hidraw0 04:05 01 06 40 06 40 00 00\n");
}

// A mouse unplugged after it answered a request: that answer is read, every
// later send to it fails, and other devices carry on.
TEST_F(VirtualMouse, UnpluggedMouseFailsFromTheNextSend) {
  virtual_mouse::load_scenario(scenario(
      "device 1532:008a path=/dev/hidraw0\n"
      "device 1532:008a path=/dev/hidraw1\n"
      "fault unplug path=/dev/hidraw0 on=07:03\n"));
  Handle device = open("/dev/hidraw0");
  Handle other = open("/dev/hidraw1");

  // The fault names 07:03, the write. This read is 07:83 and does not set it off, so the mouse is
  // still there for the next request.
  Exchange read = exchange(device.get(), request(0x07, 0x83, 0x02, {}));
  Exchange set = exchange(device.get(), request(0x07, 0x03, 0x02, {0x00, 0xf0}));
  const Buffer after = request(0x07, 0x83, 0x02, {});
  // Sent without a read, to see the error text that the send leaves.
  const int sent_after = hid_send_feature_report(device.get(), after.data(), after.size());
  const std::wstring error_after = hid_error(device.get());
  Exchange beside = exchange(other.get(), request(0x07, 0x83, 0x02, {}));

  EXPECT_EQ(read.got, 91);
  EXPECT_EQ(set.got, 91);
  EXPECT_EQ(set.response[1], 0x02);
  EXPECT_EQ(sent_after, -1);
  EXPECT_EQ(error_after, L"ioctl (SFEATURE): No such device");
  EXPECT_EQ(beside.got, 91);
}

// A signal handler may portably write to this type. It is at namespace scope because the handler
// is a lambda turned into a plain function pointer and so cannot capture anything.
volatile std::sig_atomic_t signals_caught = 0;

// The signal comes once, when the answer to its request has been read.
TEST_F(VirtualMouse, SignalComesOnceAfterItsRequest) {
  virtual_mouse::load_scenario(scenario("device 1532:008a\nfault signal on=07:03 TERM\n"));
  Handle device = open("/dev/hidraw0");
  signals_caught = 0;
  // Must be in place before the matching request, because by default SIGTERM ends the process.
  auto previous = std::signal(SIGTERM, [](int) { signals_caught = signals_caught + 1; });

  exchange(device.get(), request(0x07, 0x83, 0x02, {}));
  const int before = signals_caught;
  // Send and read are separate here so that the counter can be sampled between them: it must still
  // be 0 after the send and 1 after the read.
  ASSERT_EQ(hid_send_feature_report(device.get(), request(0x07, 0x03, 0x02, {0x00, 0xf0}).data(), 91), 91);
  const int after_send = signals_caught;
  Buffer response{};
  hid_get_feature_report(device.get(), response.data(), response.size());
  const int after_read = signals_caught;
  // Matches the fault a second time and must raise nothing more.
  exchange(device.get(), request(0x07, 0x03, 0x02, {0x01, 0x2c}));
  std::signal(SIGTERM, previous);

  EXPECT_EQ(before, 0);
  EXPECT_EQ(after_send, 0);
  EXPECT_EQ(after_read, 1);
  EXPECT_EQ(signals_caught, 1);
}

TEST_F(VirtualMouse, DemoScenarioListsTheDemoMachine) {
  // Located relative to this source file's own path, not to the directory the test is started in.
  auto path = std::filesystem::path(__FILE__).parent_path() / "../scenarios/demo.txt";
  virtual_mouse::load_scenario(path.string());

  std::vector<std::tuple<std::string, int, int, int>> got;
  hid_device_info* list = hid_enumerate(0, 0);
  for (hid_device_info* info = list; info != nullptr; info = info->next) {
    got.emplace_back(info->path, info->vendor_id, info->product_id, info->interface_number);
  }
  hid_free_enumeration(list);

  // Repeated entries stay in the list in file order; enumeration does not merge those that share a
  // path.
  decltype(got) expected = {
      {"/dev/hidraw0", 0x1532, 0x007d, 0}, {"/dev/hidraw0", 0x1532, 0x007d, 0},
      {"/dev/hidraw1", 0x1532, 0x007d, 1}, {"/dev/hidraw2", 0x1532, 0x008a, 0},
      {"/dev/hidraw2", 0x1532, 0x008a, 0}, {"/dev/hidraw3", 0x1532, 0x008a, 1},
      {"/dev/hidraw4", 0x046d, 0xc31c, 0},
  };
  EXPECT_EQ(got, expected);
}

TEST_F(VirtualMouse, MalformedScenarioLineAborts) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Each message begins with ":2:" because a valid device line precedes the bad one, which also
  // shows that lines are counted from 1. The messages are used as regular expressions, hence the
  // ".*" that skips part of the text in the on= case.
  const Case cases[] = {
      {"devise 1532:008a", ":2: unknown directive 'devise'"},
      {"device 1532", ":2: expected VID:PID in hexadecimal, got '1532'"},
      {"device 1532:008a colour=red", ":2: unknown device option 'colour=red'"},
      {"fault flaky", ":2: unknown fault 'flaky'"},
      {"fault read-count", ":2: read-count needs a byte count"},
      {"fault txn-differs now", ":2: unexpected text after the fault"},
      {"fault signal on=07:03 KILL", ":2: signal needs INT, TERM, HUP or QUIT"},
      {"fault status on=07 0x03", ":2: expected on=CLASS:CMD.* got '07'"},
      {"reply 04:85 01 zz", ":2: expected at most 80 hexadecimal bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string path = scenario(std::string("device 1532:008a\n") + c.line + "\n");
    // The load runs in a child process that is expected to die, so the abort does not end the test
    // and the loop can go on to the next line.
    EXPECT_DEATH(virtual_mouse::load_scenario(path), "virtual mouse: .*" + std::string(c.message));
  }
}

TEST_F(VirtualMouse, ScriptedExchangesTakeThePlaceOfTheMouse) {
  add_mouse("/dev/hidraw0");
  virtual_mouse::add_fault({virtual_mouse::FaultKind::Status, "", "", 0, 0x05});
  Handle device = open("/dev/hidraw0");
  // hidapi's texts reach the caller as given, even when not valid Unicode.
  const std::wstring lone_surrogate{L's', static_cast<wchar_t>(0xd800)};
  virtual_mouse::Scripted send_fails;
  send_fails.send_failure = lone_surrogate;
  virtual_mouse::Scripted read_fails;
  read_fails.read_failure = L"ioctl (GFEATURE): Broken pipe";
  virtual_mouse::Scripted too_long;
  // The returned count may exceed the 91 bytes of the buffer. Only the number is 200; the copied
  // reply is still one Buffer long.
  too_long.read_count = 200;
  too_long.reply.fill(0xa5);
  // The order is significant: each send takes the next entry from the front of the queue.
  for (const auto& scripted : {send_fails, read_fails, too_long}) virtual_mouse::script(scripted);
  Buffer write = request(0x04, 0x05, 0x07, {0x01, 0x06, 0x40, 0x06, 0x40});

  // A lone send uses up the first entry. The handle then reports the scripted text, not that of a
  // fault.
  EXPECT_EQ(hid_send_feature_report(device.get(), write.data(), write.size()), -1);
  EXPECT_EQ(std::wstring(hid_error(device.get())), lone_surrogate);
  Exchange unread = exchange(device.get(), write);
  EXPECT_EQ(unread.sent, 91);
  EXPECT_EQ(unread.got, -1);
  EXPECT_EQ(std::wstring(hid_error(device.get())), L"ioctl (GFEATURE): Broken pipe");
  Exchange odd = exchange(device.get(), write);
  EXPECT_EQ(odd.sent, 91);
  EXPECT_EQ(odd.got, 200);
  EXPECT_EQ(odd.response, too_long.reply);

  // With the script used up the mouse answers again, its fault in force, and
  // none of the scripted writes was kept.
  Exchange answered = exchange(device.get(), request(0x04, 0x85, 0x07, {0x01}));
  EXPECT_EQ(answered.got, 91);
  EXPECT_EQ(answered.response[1], 0x05);
  // These are the initial values, not the 06 40 06 40 that three scripted requests tried to write.
  EXPECT_EQ(response_args(answered.response), args_of({0x01, 0x03, 0x20, 0x03, 0x20}));
  // One lone send and three exchanges: scripted requests are recorded like any other, the failed
  // one included.
  EXPECT_EQ(virtual_mouse::sent().size(), 4u);

  virtual_mouse::refuse_open("/dev/hidraw0", lone_surrogate);
  EXPECT_EQ(hid_open_path("/dev/hidraw0"), nullptr);
  EXPECT_EQ(std::wstring(hid_error(nullptr)), lone_surrogate);
}

TEST_F(VirtualMouse, RecordsEverySendAndReadWithItsTime) {
  using Kind = virtual_mouse::Call::Kind;
  add_mouse("/dev/hidraw0");
  // Limited to 00:85, so the first exchange succeeds and only the later poll request fails.
  virtual_mouse::add_fault({virtual_mouse::FaultKind::SendFails, "", "gone", 0, 0, virtual_mouse::Command{0x00, 0x85}});
  Handle device = open("/dev/hidraw0");
  Buffer response{};

  const auto before = virtual_mouse::Clock::now();
  exchange(device.get(), request(0x04, 0x85, 0x07, {0x01}));
  // A second read with no new send before it; it counts as a call of its own, whatever it returns.
  hid_get_feature_report(device.get(), response.data(), response.size());
  Buffer poll = request(0x00, 0x85, 0x01, {});
  EXPECT_EQ(hid_send_feature_report(device.get(), poll.data(), poll.size()), -1);
  // Calls without a device or a buffer never reach it.
  hid_send_feature_report(nullptr, poll.data(), poll.size());
  hid_get_feature_report(device.get(), nullptr, 0);
  const auto after = virtual_mouse::Clock::now();

  const auto& calls = virtual_mouse::calls();
  // Stops the test on a wrong count, since the lines below index up to 3. The four are the
  // exchange's send and read, the extra read and the failed send.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, Kind::Send);
  EXPECT_EQ(calls[1].kind, Kind::Read);
  EXPECT_EQ(calls[2].kind, Kind::Read);
  EXPECT_EQ(calls[3].kind, Kind::Send);
  // Each call's time is when it was made: in order, and within the test.
  EXPECT_LE(before, calls.front().at);
  // Equal times are accepted, because two calls can fall within one tick of the clock.
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].at, calls[i].at);
  EXPECT_LE(calls.back().at, after);
}

}  // namespace
