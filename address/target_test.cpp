#include "address/target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/identity.h"
#include "tests/fake_system.h"
#include "tests/scoped.h"

namespace {

namespace fs = std::filesystem;

using address::Fault;

const std::string kQuery = "/?desktop=1&launcher=" LAUNCHER_ID;

class TargetTest : public ::testing::Test {
 protected:
  testing_support::ScopedTempDir temp_{"target_test"};
  const fs::path dir_ = temp_.path();
};

// The file as the launcher reads it from disk: its bytes are the content
// the check judges, BOM and line break included.
TEST_F(TargetTest, ReadsTheFileAndChecksItsContent) {
  fs::path file = dir_ / "server_address.txt";
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBFhttps://Zażółć.example:8443\r\n";
  base::Result<address::Target, Fault> target = address::target(platform::native(), file.string());
  ASSERT_FALSE(target.failed());
  EXPECT_EQ(target.value().url, "https://Za%C5%BC%C3%B3%C5%82%C4%87.example:8443" + kQuery);
  EXPECT_EQ(target.value().host, "Zażółć.example");

  std::ofstream(file, std::ios::binary) << "https://game.example:0\n";
  target = address::target(platform::native(), file.string());
  ASSERT_TRUE(target.failed());
  EXPECT_EQ(target.error(), Fault::invalid_port);
}

TEST(Target, SizeOfTheFileDecidesBeforeItsContent) {
  testing_support::FakeSystem system;
  const std::string file = "C:\\Gry\\server_address.txt";
  // Megabytes of padding around an address change nothing.
  const std::string padding(5 << 20, ' ');
  system.files[file] = padding + "http://192.0.2.7\r\n" + padding;
  base::Result<address::Target, Fault> padded = address::target(system, file);
  ASSERT_FALSE(padded.failed());
  EXPECT_EQ(padded.value().url, "http://192.0.2.7" + kQuery);

  // Up to the limit the content decides; one byte past it, the file is no
  // address however it reads.
  for (auto [extra, accepted] : {std::pair{0u, true}, std::pair{1u, false}}) {
    SCOPED_TRACE(extra);
    system.files[file] = "http://192.0.2.7" + std::string(address::kMaxFileSize - 16 + extra, ' ');
    base::Result<address::Target, Fault> url = address::target(system, file);
    EXPECT_EQ(url.failed(), !accepted);
    if (!accepted) {
      EXPECT_EQ(url.error(), Fault::invalid_address);
    }
  }
}

TEST_F(TargetTest, UnreadableFileIsTheMissingFileFailure) {
  platform::System& system = platform::native();
  base::Result<address::Target, Fault> missing =
      address::target(system, (dir_ / "absent.txt").string());
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.error(), Fault::missing_file);

  fs::create_directory(dir_ / "server_address.txt");
  base::Result<address::Target, Fault> folder =
      address::target(system, (dir_ / "server_address.txt").string());
  ASSERT_TRUE(folder.failed());
  EXPECT_EQ(folder.error(), Fault::missing_file);
}

}  // namespace
