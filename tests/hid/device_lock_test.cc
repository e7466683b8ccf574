// Runs on one mouse take turns: an opened Device holds its node's lock until
// it is destroyed, and a lock that another program holds is waited for a
// bounded time. The test plays the other program by locking the file that
// stands in for the node.

#include "device_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "library_fixture.h"
#include "transport.h"
#include "virtual_mouse.h"

namespace mirel::hid {
namespace {

constexpr std::uint16_t kViperMini = 0x008a;
constexpr std::chrono::milliseconds kNoPatience{0};

class DeviceLockTest : public mirel::testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    nodes_ = std::filesystem::temp_directory_path() /
             ("mirel-nodes-" + std::string(::testing::UnitTest::GetInstance()
                                               ->current_test_info()
                                               ->name()) +
              "-" + std::to_string(getpid()));
    std::filesystem::create_directories(nodes_);
    virtual_mouse::set_node_directory(nodes_.string());
  }
  void TearDown() override {
    if (other_ >= 0) close(other_);
    LibraryTest::TearDown();
    std::filesystem::remove_all(nodes_);
  }

  // Whether another program could lock the node of `path` now; if so it
  // keeps the lock until let_go().
  bool other_program_locks(const std::string& path) {
    if (other_ < 0) other_ = ::open(virtual_mouse::node_file(path).c_str(), O_RDONLY | O_CREAT, 0600);
    return flock(other_, LOCK_EX | LOCK_NB) == 0;
  }
  void let_go() { flock(other_, LOCK_UN); }

  std::filesystem::path nodes_;
  int other_ = -1;
};

TEST_F(DeviceLockTest, AnOpenDeviceHoldsItsNodeUntilDestroyed) {
  add(kViperMini, 0, "/dev/hidraw0");
  {
    Device device = open(kViperMini);
    EXPECT_FALSE(other_program_locks("/dev/hidraw0"));
    Device moved = std::move(device);
    EXPECT_FALSE(other_program_locks("/dev/hidraw0"));
  }
  EXPECT_TRUE(other_program_locks("/dev/hidraw0"));
}

TEST_F(DeviceLockTest, NodesOfOtherMiceAreNotWaitedFor) {
  add(kViperMini, 0, "/dev/hidraw0");
  ASSERT_TRUE(other_program_locks("/dev/hidraw5"));
  Device device = open(kViperMini);
  EXPECT_TRUE(device.transact(Report::request(0xff, 0x00, 0x81, 0x02)).has_value());
}

TEST_F(DeviceLockTest, WaitsForTheHolderThenGivesUpWithDeviceBusy) {
  ASSERT_TRUE(other_program_locks("/dev/hidraw0"));
  auto busy = DeviceLock::acquire("/dev/hidraw0", std::chrono::milliseconds(20));
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().kind(), Error::Kind::DeviceBusy);
  EXPECT_EQ(busy.error().message(),
            "another program is using the mouse; try again once it has finished");
  // Said once, however often it tried.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "debug waiting for another program to finish with \"/dev/hidraw0\""}));

  let_go();
  auto free = DeviceLock::acquire("/dev/hidraw0", kNoPatience);
  ASSERT_TRUE(free.has_value());
  EXPECT_FALSE(other_program_locks("/dev/hidraw0"));
}

TEST_F(DeviceLockTest, OpeningABusyMouseSendsNothingAndClosesIt) {
  add(kViperMini, 0, "/dev/hidraw0");
  ASSERT_TRUE(other_program_locks("/dev/hidraw0"));
  auto opened = open_interface(devices(), 0x1532, kViperMini, 0);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), Error::Kind::DeviceBusy);
  EXPECT_TRUE(virtual_mouse::sent().empty());
  EXPECT_EQ(virtual_mouse::open_count(), 0);
}

// A hidapi path that names no file (another back end) is used as before.
TEST_F(DeviceLockTest, ANodeThatCannotBeOpenedIsUsedWithoutTheLock) {
  add(kViperMini, 0, "/dev/hidraw0");
  virtual_mouse::no_node("/dev/hidraw0");
  Device device = open(kViperMini);
  EXPECT_TRUE(device.transact(Report::request(0xff, 0x00, 0x81, 0x02)).has_value());
  ASSERT_GE(log_lines().size(), 2u);
  EXPECT_EQ(log_lines()[1], "debug not locking \"/dev/hidraw0\": No such file or directory");
}

}  // namespace
}  // namespace mirel::hid
