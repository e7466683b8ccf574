/*
 * Converts between a Report and the bytes exchanged with the mouse. Both directions place the
 * fields in the same order, so a layout change must be made in both.
 */
#include "report.h"

#include <algorithm>

#include "bytes.h"

namespace mirel::hid {

Report Report::request(std::uint8_t txn, std::uint8_t class_, std::uint8_t cmd,
                       std::uint8_t size) {
  Report report;
  report.txn = txn;
  report.class_ = class_;
  report.cmd = cmd;
  report.size = size;
  return report;
}

FeatureBuffer Report::encode(const Report& report) {
  FeatureBuffer buffer{};
  buffer[1] = report.status;
  buffer[2] = report.txn;
  write_be16(buffer, 3, report.seq);
  buffer[5] = report.protocol;
  buffer[6] = report.size;
  buffer[7] = report.class_;
  buffer[8] = report.cmd;
  std::copy(report.args.begin(), report.args.end(), buffer.begin() + 9);
  std::uint8_t checksum = 0;
  // Buffer bytes 3 to 88 are record bytes 2 to 87, moved up one by the report id. They end with
  // the last argument byte, so args must be copied first.
  for (std::size_t i = 3; i <= 88; ++i) checksum ^= buffer[i];
  buffer[89] = checksum;
  return buffer;
}

Report Report::decode(const FeatureBuffer& buffer, std::size_t count) {
  // With 91 bytes the report id is skipped; otherwise the record starts at byte 0.
  const std::size_t start = count == FEATURE_LEN ? 1 : 0;
  const std::uint8_t* record = buffer.data() + start;
  Report report;
  report.status = record[0];
  report.txn = record[1];
  report.seq = read_be16(buffer, start + 2);
  report.protocol = record[4];
  report.size = record[5];
  report.class_ = record[6];
  report.cmd = record[7];
  std::copy(record + 8, record + 8 + ARGS_LEN, report.args.begin());
  return report;
}

}  // namespace mirel::hid
