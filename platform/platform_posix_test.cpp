#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/system.h"

namespace {

namespace fs = std::filesystem;

TEST(PosixSystem, FilesAndPaths) {
  platform::System& system = platform::native();
  fs::path dir = fs::temp_directory_path() / ("posix_test_" + std::to_string(getpid()));
  fs::create_directories(dir / "folder");
  std::string content("a\0b\xFF", 4);
  std::ofstream(dir / "file", std::ios::binary) << content;

  EXPECT_EQ(system.read_file((dir / "file").string()), content);
  EXPECT_FALSE(system.read_file((dir / "folder").string()));
  EXPECT_FALSE(system.read_file((dir / "absent").string()));
  EXPECT_TRUE(system.exists((dir / "folder").string()));
  EXPECT_FALSE(system.exists((dir / "absent").string()));
  EXPECT_EQ(system.join("/opt/x/", "a/b"), "/opt/x/a/b");
  EXPECT_EQ(system.directory_of("/opt/x/launcher"), "/opt/x");

  // A folder cannot be started; a real program can.
  const std::array<std::string, 1> arguments{"--app=x"};
  EXPECT_FALSE(system.start_process((dir / "folder").string(), arguments));
  EXPECT_TRUE(system.start_process("/bin/true", arguments));
  fs::remove_all(dir);
}

TEST(PosixSystem, ExecutablePathIsThisProgram) {
  platform::Result<std::string> path = platform::native().executable_path();
  ASSERT_FALSE(path.failed());
  EXPECT_EQ(fs::path(path.value()).filename(), "launcher_tests");
}

}  // namespace
