/*
 * Pins the layout of the 91-byte feature buffer and the way Report values move in and out of it.
 * Requests are built with Report::request, given arguments by hand, encoded and compared byte by
 * byte; hand-filled buffers go the other way through Report::decode, and one test chains both. No
 * device is involved and the tests share no state, so their order does not matter.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirel::hid {
namespace {

// The buffer as a list of its bytes up to the last non-zero one, so that a
// mismatch prints readably.
std::vector<int> head(const FeatureBuffer& buffer, std::size_t length) {
  // Takes exactly `length` bytes, which must not exceed the buffer's size, and widens them to int
  // so that gtest prints plain numbers.
  return std::vector<int>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(Report, RequestStartsFromZeros) {
  const Report report = Report::request(0x1f, 0x04, 0x85, 0x07);
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.txn, 0x1f);
  EXPECT_EQ(report.seq, 0);
  EXPECT_EQ(report.protocol, 0);
  EXPECT_EQ(report.size, 0x07);
  EXPECT_EQ(report.class_, 0x04);
  EXPECT_EQ(report.cmd, 0x85);
  for (std::uint8_t byte : report.args) EXPECT_EQ(byte, 0);
}

TEST(Report, EncodesDpiReadWithChecksum) {
  Report report = Report::request(0xff, 0x04, 0x85, 0x07);
  report.args[0] = 0x01;
  const FeatureBuffer buffer = Report::encode(report);
  EXPECT_EQ(head(buffer, 10),
            (std::vector<int>{0x00,                    // report id
                              0x00, 0xff,              // status, txn
                              0x00, 0x00,              // seq
                              0x00, 0x07, 0x04, 0x85,  // protocol, size, class, cmd
                              0x01}));                 // args[0]
  // XOR of the covered bytes that are not zero: 0x07 ^ 0x04 = 0x03, ^ 0x85 = 0x86, ^ 0x01 = 0x87.
  // The txn 0xff takes no part.
  EXPECT_EQ(buffer[89], 0x87);  // checksum
  EXPECT_EQ(buffer[90], 0x00);  // reserved
  // Bytes 10 to 88 are args[1] to args[79], which the request left at zero.
  for (std::size_t i = 10; i < 89; ++i) EXPECT_EQ(buffer[i], 0) << "byte " << i;
}

TEST(Report, EncodesPollingWrite) {
  Report report = Report::request(0x3f, 0x00, 0x05, 0x01);
  report.args[0] = 0x01;
  const FeatureBuffer buffer = Report::encode(report);
  EXPECT_EQ(head(buffer, 10),
            (std::vector<int>{0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x01}));
  // Size 0x01 and args[0] 0x01 cancel out in the XOR, which leaves cmd 0x05.
  EXPECT_EQ(buffer[89], 0x05);
}

TEST(Report, ChecksumCoversSeqToArgsButNotStatusOrTxn) {
  Report report = Report::request(0x1f, 0x04, 0x05, 0x07);
  const std::uint8_t base = Report::encode(report)[89];

  Report changed = report;
  changed.status = 0x02;
  changed.txn = 0x3f;
  EXPECT_EQ(Report::encode(changed)[89], base);

  changed = report;
  changed.args[79] = 0x10;  // far beyond size: still covered
  // The base is 0x07 ^ 0x04 ^ 0x05 = 0x06, so this expects 0x16.
  EXPECT_EQ(Report::encode(changed)[89], base ^ 0x10);

  changed = report;
  changed.seq = 0x0102;
  const FeatureBuffer buffer = Report::encode(changed);
  // The sequence number travels high byte first.
  EXPECT_EQ(buffer[3], 0x01);
  EXPECT_EQ(buffer[4], 0x02);
  EXPECT_EQ(buffer[89], base ^ 0x01 ^ 0x02);
}

TEST(Report, DecodesBothReadLengths) {
  FeatureBuffer with_id{};
  with_id[0] = 0x00;  // report id
  with_id[1] = 0x02;  // status
  with_id[2] = 0x3f;  // txn
  with_id[3] = 0x01;  // seq high
  with_id[4] = 0x02;  // seq low
  with_id[6] = 0x07;  // size
  with_id[7] = 0x04;  // class
  with_id[8] = 0x85;  // cmd
  with_id[9] = 0x01;  // args[0]
  with_id[88] = 0xaa;  // args[79]
  with_id[89] = 0x55;  // a wrong checksum, not verified
  // The XOR over these bytes would be 0x2e, so decoding succeeds only because it leaves the
  // checksum alone.
  const Report report = Report::decode(with_id, 91);
  EXPECT_EQ(report.status, 0x02);
  EXPECT_EQ(report.txn, 0x3f);
  EXPECT_EQ(report.seq, 0x0102);
  EXPECT_EQ(report.size, 0x07);
  EXPECT_EQ(report.class_, 0x04);
  EXPECT_EQ(report.cmd, 0x85);
  EXPECT_EQ(report.args[0], 0x01);
  EXPECT_EQ(report.args[79], 0xaa);

  FeatureBuffer without_id{};
  // Dropping the report id moves each field one byte down; the length of 90 passed below is what
  // tells decode to start at status.
  std::copy(with_id.begin() + 1, with_id.end(), without_id.begin());
  const Report same = Report::decode(without_id, 90);
  EXPECT_EQ(same.status, 0x02);
  EXPECT_EQ(same.seq, 0x0102);
  EXPECT_EQ(same.args, report.args);
}

TEST(Report, EncodeThenDecodeKeepsEveryField) {
  Report report = Report::request(0x08, 0x0f, 0x02, 80);
  report.status = 0x05;
  report.seq = 0xbeef;
  report.protocol = 0x03;
  // The largest value is 79 * 3 = 237, which fits a byte, so all 80 arguments differ and a shifted
  // or swapped one shows.
  for (std::size_t i = 0; i < ARGS_LEN; ++i) report.args[i] = static_cast<std::uint8_t>(i * 3);
  const Report back = Report::decode(Report::encode(report), FEATURE_LEN);
  EXPECT_EQ(back.status, report.status);
  EXPECT_EQ(back.txn, report.txn);
  EXPECT_EQ(back.seq, report.seq);
  EXPECT_EQ(back.protocol, report.protocol);
  EXPECT_EQ(back.size, report.size);
  EXPECT_EQ(back.class_, report.class_);
  EXPECT_EQ(back.cmd, report.cmd);
  EXPECT_EQ(back.args, report.args);
}

}  // namespace
}  // namespace mirel::hid
