#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;
using Outcome = platform::FileRead::Outcome;

class PosixSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("posix_test_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "folder");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const char* name) { return (dir_ / name).string(); }

  platform::System& system_ = platform::native();
  fs::path dir_;
};

TEST_F(PosixSystemTest, ReadsOnlyRegularFilesWithinTheLimit) {
  std::string content("a\0b\xFF", 4);
  std::ofstream(dir_ / "file", std::ios::binary) << content;
  platform::FileRead file = system_.read_file(path("file"), 4);
  ASSERT_EQ(file.outcome, Outcome::read);
  EXPECT_EQ(file.bytes.view(), content);
  EXPECT_EQ(system_.read_file(path("file"), 3).outcome, Outcome::too_large);

  // Judged by its size before anything is read: a sparse file of 30 GB.
  int fd = open(path("sparse").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_EQ(ftruncate(fd, 30LL << 30), 0);
  close(fd);
  EXPECT_EQ(system_.read_file(path("sparse"), 64 << 20).outcome, Outcome::too_large);

  // A file that reports no size is still cut off at the limit while read.
  EXPECT_EQ(system_.read_file("/proc/self/status", 64).outcome, Outcome::too_large);

  // Never read, never waited on: folders, devices, FIFOs (even with a writer
  // attached) and what is not there.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  int writer = open(path("fifo").c_str(), O_RDWR | O_NONBLOCK);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  for (const char* name : {"folder", "zero", "fifo", "absent"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(system_.read_file(path(name), 64 << 20).outcome, Outcome::unreadable);
  }
  close(writer);
}

TEST_F(PosixSystemTest, PathsAndPrograms) {
  EXPECT_EQ(system_.join("/opt/x/", "a/b"), "/opt/x/a/b");
  EXPECT_EQ(system_.directory_of("/opt/x/launcher"), "/opt/x");
  EXPECT_TRUE(system_.is_absolute("/usr/bin"));
  EXPECT_FALSE(system_.is_absolute("bin"));
  EXPECT_FALSE(system_.is_absolute(""));

  std::ofstream(dir_ / "script") << "#!/bin/sh\n";
  EXPECT_TRUE(system_.program_exists("/bin/true"));
  EXPECT_FALSE(system_.program_exists(path("folder")));
  EXPECT_FALSE(system_.program_exists(path("script")));  // not executable
  EXPECT_FALSE(system_.program_exists(path("absent")));

  // A folder cannot be started; a real program can.
  const std::array<std::string, 1> arguments{"--app=x"};
  EXPECT_TRUE(system_.start_process(path("folder"), arguments).failed());
  EXPECT_FALSE(system_.start_process("/bin/true", arguments).failed());
}

TEST(PosixSystem, ExecutablePathIsThisProgram) {
  platform::Result<std::string> path = platform::native().executable_path();
  ASSERT_FALSE(path.failed());
  EXPECT_EQ(fs::path(path.value()).filename(), "launcher_tests");
}

}  // namespace
