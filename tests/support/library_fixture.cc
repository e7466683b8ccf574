/*
 * Runs the library against the virtual mouse inside the test process and keeps its log in memory.
 * SetUp points a logger at the stream `log_`; a test then adds entries, and the first call of
 * devices or open creates the context that later calls share until TearDown. The hex helpers
 * format the buffers the virtual mouse has recorded.
 */
#include "library_fixture.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/logger.h>

#include <utility>

#include "catalogue.h"
#include "log.h"

namespace mirel::testing {

void LibraryTest::SetUp() {
  virtual_mouse::reset();
  log_ = std::make_shared<std::ostringstream>();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(*log_);
  sink->set_pattern("%^%l%$ %v");
  auto logger = std::make_shared<spdlog::logger>(std::string(hid::kTransportTarget), sink);
  logger->set_level(spdlog::level::trace);
  hid::set_transport_logger(std::move(logger));
}

void LibraryTest::TearDown() {
  // The sink refers to `*log_` without owning it, so the logger is withdrawn while the stream
  // still exists.
  hid::set_transport_logger(nullptr);
  context_.reset();
  virtual_mouse::reset();
}

void LibraryTest::add(std::uint16_t pid, int interface_number, std::string path) {
  // `added_` also counts entries given a path of their own: one of those followed by a default
  // gives /dev/hidraw1.
  if (path.empty()) path = fmt::format("/dev/hidraw{}", added_);
  ++added_;
  virtual_mouse::add_entry({path, 0x1532, pid, interface_number,
                            virtual_mouse::SerialKind::Empty, ""});
}

std::span<const hid::HidEntry> LibraryTest::devices() {
  if (!context_) {
    auto created = hid::HidContext::create(hid::kVendorId);
    EXPECT_TRUE(created.has_value());
    context_.emplace(std::move(created).value());
  }
  return context_->devices();
}

hid::Device LibraryTest::open(std::uint16_t pid) {
  auto device = hid::Device::open(devices(), 0x1532, pid);
  if (!device) {
    ADD_FAILURE() << "cannot open 1532:" << std::hex << pid << ": " << device.error().message();
    // ADD_FAILURE only records the failure, and there is no Device to return.
    std::abort();
  }
  return std::move(device).value();
}

hid::Device LibraryTest::open_only(std::uint16_t pid) {
  add(pid, 0, "/dev/hidraw0");
  return open(pid);
}

std::vector<std::string> LibraryTest::log_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(log_->str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LibraryTest::sent_hex() const {
  std::vector<std::string> lines;
  for (const auto& buffer : virtual_mouse::sent()) lines.push_back(hex_prefix(buffer, 91));
  return lines;
}

std::string hex_prefix(const virtual_mouse::Buffer& buffer, std::size_t length) {
  return fmt::format("{:02x}", fmt::join(buffer.begin(), buffer.begin() + length, " "));
}

std::vector<std::string> request_summaries(std::size_t args) {
  std::vector<std::string> out;
  for (const auto& buffer : virtual_mouse::sent()) {
    const std::string line = hex_prefix(buffer, 9 + args);
    // A byte takes three characters, so offset 6 is byte 2 and offset 18 is byte 6.
    out.push_back(line.substr(6, 3) + line.substr(18));  // txn, then size onwards
  }
  return out;
}

}  // namespace mirel::testing
