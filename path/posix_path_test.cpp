#include "path/posix_path.h"

#include <gtest/gtest.h>

namespace {

namespace pp = path::posix;

TEST(PosixPath, DirectoryOf) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/x/launcher", "/opt/x"},
      {"/opt/x/", "/opt"},
      {"/opt//x///launcher", "/opt//x"},
      {"/launcher", "/"},
      {"//launcher", "/"},
      {"/", "/"},
      {"launcher", "."},
      {"gry/launcher", "gry"},
      {"", "."},
      {"/home/gracz/Pobrane/Gra 1.0 (ż)/launcher", "/home/gracz/Pobrane/Gra 1.0 (ż)"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(pp::directory_of(path), expected);
  }
}

TEST(PosixPath, Join) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/opt/x", "server_address.txt", "/opt/x/server_address.txt"},
      {"/opt/x/", "a/b", "/opt/x/a/b"},
      {"/opt/x//", "a", "/opt/x/a"},
      {"/", "launcher", "/launcher"},
      {"", "launcher", "launcher"},
      {"/home/u/../v", ".local/share", "/home/u/../v/.local/share"},
  };
  for (const auto& [directory, relative, expected] : cases) {
    SCOPED_TRACE(directory);
    EXPECT_EQ(pp::join(directory, relative), expected);
  }
  // Round trip with the launcher's own use: the file beside the executable.
  EXPECT_EQ(pp::join(pp::directory_of("/g/launcher"), "server_address.txt"),
            "/g/server_address.txt");
}

}  // namespace
