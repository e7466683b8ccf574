/*
 * Drives the request and response exchange, and the opening and closing of devices, against the
 * virtual mouse instead of hardware. A test first adds entries, then opens one, may inject faults,
 * and calls Device::transact; it then checks the returned response or error. What the virtual
 * mouse recorded, such as sent buffers, timed calls and the count of open handles, and the
 * captured log lines show what happened underneath. Faults, calls and counts belong to the virtual
 * mouse rather than to a Device, so tests that loop over cases clear the faults before each one.
 */
#include "transport.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "library_fixture.h"
#include "virtual_mouse.h"

namespace mirel::hid {
namespace {

using mirel::testing::hex_prefix;
using virtual_mouse::Fault;
using virtual_mouse::FaultKind;

constexpr std::uint16_t kViperMini = 0x008a;  // dpi.txn 0xff

// The request that most tests here send. Its txn has to suit kViperMini; the expected trace lines
// and sent buffer below depend on these exact values.
Report dpi_read() {
  Report request = Report::request(0xff, 0x04, 0x85, 0x07);
  request.args[0] = 0x01;
  return request;
}

class Transport : public mirel::testing::LibraryTest {};

TEST_F(Transport, SendsOneEncodedRequestAndReturnsTheResponse) {
  add(kViperMini);
  Device device = open(kViperMini);

  auto response = device.transact(dpi_read());
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 0x02);
  EXPECT_EQ(response->class_, 0x04);
  EXPECT_EQ(response->cmd, 0x85);
  // Exactly one buffer: a successful exchange sends nothing a second time. The assertion also
  // guards the index below.
  ASSERT_EQ(virtual_mouse::sent().size(), 1u);
  EXPECT_EQ(virtual_mouse::sent()[0], Report::encode(dpi_read()));
}

TEST_F(Transport, WaitsForTheMouseBeforeReading) {
  add(kViperMini);
  Device device = open(kViperMini);

  ASSERT_TRUE(device.transact(dpi_read()).has_value());
  // The mouse needs 800 microseconds to prepare its response; the virtual
  // mouse's clock tells when the request arrived and when it was read.
  const auto& calls = virtual_mouse::calls();
  // One send and one read, in that order; a second read to poll for the answer would fail here.
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[0].kind, virtual_mouse::Call::Kind::Send);
  ASSERT_EQ(calls[1].kind, virtual_mouse::Call::Kind::Read);
  // Only a lower bound, because a sleep may last longer than asked but must not end early.
  EXPECT_GE(calls[1].at - calls[0].at, std::chrono::microseconds(800));
}

struct StatusCase {
  std::uint8_t status;
  std::optional<Error::Kind> kind;  // none: success
};

// The values 0x00 to 0x02 pass as success, 0x03 to 0x05 each have an error of their own, and
// anything else is unknown. The cases take 0x06, the first value past the known ones, and 0xff,
// the last a byte can hold.
TEST_F(Transport, MapsTheStatusByte) {
  const StatusCase cases[] = {
      {0x00, std::nullopt},
      {0x01, std::nullopt},
      {0x02, std::nullopt},
      {0x03, Error::Kind::CommandFailed},
      {0x04, Error::Kind::CommandTimeout},
      {0x05, Error::Kind::CommandNotSupported},
      {0x06, Error::Kind::UnknownStatus},
      {0xff, Error::Kind::UnknownStatus},
  };
  add(kViperMini);
  Device device = open(kViperMini);
  for (const StatusCase& c : cases) {
    // Each case starts without faults, so that only its own status byte is in force.
    virtual_mouse::clear_faults();
    virtual_mouse::add_fault({FaultKind::Status, "", "", 0, c.status});
    auto response = device.transact(dpi_read());
    if (!c.kind) {
      EXPECT_TRUE(response.has_value()) << int(c.status);
      // A successful response holds no error, so the checks below must not run for it.
      continue;
    }
    ASSERT_FALSE(response.has_value()) << int(c.status);
    EXPECT_EQ(response.error().kind(), *c.kind) << int(c.status);
    if (*c.kind == Error::Kind::UnknownStatus) {
      // The message carries the byte as two hexadecimal digits, so 0x06 keeps its leading zero.
      EXPECT_EQ(response.error().message(),
                fmt::format("device returned unknown status byte 0x{:02x}", c.status));
    }
  }
}

TEST_F(Transport, ChecksThatTheResponseAnswersTheRequestBeforeItsStatus) {
  const FaultKind mismatches[] = {FaultKind::ClassMismatch, FaultKind::CmdMismatch,
                                  FaultKind::SeqMismatch};
  add(kViperMini);
  Device device = open(kViperMini);
  for (FaultKind mismatch : mismatches) {
    // Status 0x02 alone would succeed and 0x03 alone would give CommandFailed. Expecting
    // ResponseMismatch for both proves that the comparison with the request comes first: were the
    // status looked at earlier, the 0x03 round would report the wrong error.
    for (std::uint8_t status : {std::uint8_t{0x02}, std::uint8_t{0x03}}) {
      virtual_mouse::clear_faults();
      virtual_mouse::add_fault({mismatch, "", "", 0, 0});
      virtual_mouse::add_fault({FaultKind::Status, "", "", 0, status});
      auto response = device.transact(dpi_read());
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error().kind(), Error::Kind::ResponseMismatch)
          << static_cast<int>(mismatch) << " status " << int(status);
    }
  }
}

// The txn is left out of the comparison with the request, unlike class, cmd and seq. Both faults
// act on the same exchange, so the shifted layout of a read without report id must be decoded
// properly for class 0x04 to appear in its place.
TEST_F(Transport, AcceptsAnotherTxnAndAReadWithoutReportId) {
  add(kViperMini);
  Device device = open(kViperMini);
  virtual_mouse::add_fault({FaultKind::TxnDiffers, "", "", 0, 0});
  virtual_mouse::add_fault({FaultKind::NoReportId, "", "", 0, 0});
  auto response = device.transact(dpi_read());
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 0x02);
  EXPECT_EQ(response->class_, 0x04);
}

TEST_F(Transport, ShortReadsReportTheCount) {
  add(kViperMini);
  Device device = open(kViperMini);
  // 89 is the longest read that is still too short: 90 bytes are a full report without its id, and
  // 91 one with it. A read of 0 bytes counts as short too, not as a failed read.
  for (int count : {64, 0, 89}) {
    virtual_mouse::clear_faults();
    virtual_mouse::add_fault({FaultKind::ReadCount, "", "", count, 0});
    auto response = device.transact(dpi_read());
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind(), Error::Kind::ShortRead);
    EXPECT_EQ(response.error().message(),
              "short HID read: got " + std::to_string(count) + " bytes, expected 90");
  }
}

// `text` is the error text the virtual mouse gives for the failed call; `kind` and `message` are
// what transact must make of it.
struct IoFailureCase {
  FaultKind fault;
  const char* text;
  Error::Kind kind;
  const char* message;
};

// The text decides the kind, not the direction alone: the same SendFails fault becomes
// Disconnected for "No such device" but a plain Hid error for "Broken pipe". Only the Hid kind
// passes the original text on in its message.
TEST_F(Transport, ClassifiesFailedSendsAndReads) {
  const IoFailureCase cases[] = {
      {FaultKind::SendFails, "ioctl (SFEATURE): No such device", Error::Kind::Disconnected,
       "Razer device disconnected"},
      {FaultKind::SendFails, "ioctl (SFEATURE): Broken pipe", Error::Kind::Hid,
       "HID I/O error: hidapi error: ioctl (SFEATURE): Broken pipe"},
      {FaultKind::ReadFails, "ioctl (GFEATURE): Broken pipe", Error::Kind::Hid,
       "HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe"},
      {FaultKind::ReadFails, "ioctl (GFEATURE): Permission denied",
       Error::Kind::PermissionDenied,
       "permission denied opening Razer HID device. Run `mirel udev install` to grant the local "
       "user access on Linux, or run with sudo"},
  };
  add(kViperMini);
  Device device = open(kViperMini);
  for (const IoFailureCase& c : cases) {
    virtual_mouse::clear_faults();
    virtual_mouse::add_fault({c.fault, "", c.text, 0, 0});
    auto response = device.transact(dpi_read());
    ASSERT_FALSE(response.has_value()) << c.text;
    EXPECT_EQ(response.error().kind(), c.kind) << c.text;
    EXPECT_EQ(response.error().message(), c.message);
  }
  // A failed exchange leaves the device usable.
  virtual_mouse::clear_faults();
  // The same Device is used again without reopening, so a failed send or read must not close it or
  // leave it in a bad state.
  EXPECT_TRUE(device.transact(dpi_read()).has_value());
}

TEST_F(Transport, TracesBothDirectionsAndLogsTheOpening) {
  add(kViperMini, 0, "/dev/hidraw7");
  Device device = open(kViperMini);
  virtual_mouse::add_fault({FaultKind::Status, "", "", 0, 0x03});
  (void)device.transact(dpi_read());
  // The opening is logged at debug level and the exchange at trace level. Both argument lists stop
  // after seven bytes, the size of the request, rather than showing all 80.
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "debug opening Razer device 1532:008a interface 0 path \"/dev/hidraw7\"",
                "trace TX class=04 cmd=85 txn=ff size=7 args=[01, 00, 00, 00, 00, 00, 00]",
                // the response is logged although the device refused the command
                "trace RX status=03 args=[01, 03, 20, 03, 20, 00, 00]",
            }));
}

TEST_F(Transport, TracesAnEmptyArgumentList) {
  add(kViperMini);
  Device device = open(kViperMini);
  (void)device.transact(Report::request(0xff, 0x00, 0x81, 0x00));
  // Opening, TX and RX make three lines, so index 1 is the request.
  ASSERT_EQ(log_lines().size(), 3u);
  EXPECT_EQ(log_lines()[1], "trace TX class=00 cmd=81 txn=ff size=0 args=[]");
}

TEST_F(Transport, OpensTheFirstMatchingEntryOnTheAskedInterface) {
  add(kViperMini, 1, "/dev/hidraw1");
  add(kViperMini, 0, "/dev/hidraw0");
  // Interface -1 accepts any entry, so the one added first wins, here interface 1. Asking for 0
  // skips that entry and takes the second.
  auto any = open_interface(devices(), 0x1532, kViperMini, -1);
  ASSERT_TRUE(any.has_value());
  auto zero = open_interface(devices(), 0x1532, kViperMini, 0);
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "debug opening Razer device 1532:008a interface 1 path \"/dev/hidraw1\"",
                "debug opening Razer device 1532:008a interface 0 path \"/dev/hidraw0\"",
            }));
}

TEST_F(Transport, OpenFailureStopsAtTheFirstMatch) {
  add(kViperMini, 0, "/dev/hidraw0");
  add(kViperMini, 0, "/dev/hidraw1");
  virtual_mouse::refuse_open(
      "/dev/hidraw0", "Failed to open a device with path '/dev/hidraw0': Permission denied");
  // The second entry matches as well and is not refused, yet the error of the first is returned
  // instead of falling back to it.
  auto opened = open_interface(devices(), 0x1532, kViperMini, 0);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), Error::Kind::PermissionDenied);
  EXPECT_EQ(virtual_mouse::open_count(), 0);
}

TEST_F(Transport, OpenReportsMissingAndUnsupportedIds) {
  add(kViperMini, 1);
  add(0x0fff);  // a Razer product that is not in the catalogue

  // The product is present, but only on interface 1, so asking for interface 0 counts as not
  // found.
  auto wrong_interface = open_interface(devices(), 0x1532, kViperMini, 0);
  ASSERT_FALSE(wrong_interface.has_value());
  EXPECT_EQ(wrong_interface.error().message(),
            "no Razer device with VID:PID 1532:008a found on this system");

  // This entry is listed, so the refusal comes from the catalogue, and the open count below shows
  // that no handle was left open.
  auto unsupported = Device::open(devices(), 0x1532, 0x0fff);
  ASSERT_FALSE(unsupported.has_value());
  EXPECT_EQ(unsupported.error().kind(), Error::Kind::UnsupportedDevice);
  EXPECT_EQ(unsupported.error().message(), "device 1532:0fff is not yet supported by mirel-hid");
  EXPECT_EQ(virtual_mouse::open_count(), 0);
}

TEST_F(Transport, ClosesTheDeviceWhenDestroyed) {
  add(kViperMini);
  {
    Device device = open(kViperMini);
    // Moving hands the one open handle over. The count must stay at 1 here and reach 0 once both
    // objects are gone, so the moved-from Device must not close the handle again.
    Device moved = std::move(device);
    EXPECT_EQ(virtual_mouse::open_count(), 1);
  }
  EXPECT_EQ(virtual_mouse::open_count(), 0);
}

}  // namespace
}  // namespace mirel::hid
