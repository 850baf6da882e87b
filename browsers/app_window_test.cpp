#include "browsers/app_window.h"

#include <gtest/gtest.h>

#include "tests/fake_system.h"

namespace {

using testing_support::FakeSystem;

constexpr const char* kUrl = "https://game.example/?desktop=1&launcher=KT57";

std::vector<std::string> started(const FakeSystem& system) {
  std::vector<std::string> out;
  for (const auto& start : system.starts) out.push_back(start.executable);
  return out;
}

FakeSystem with_all_folders() {
  FakeSystem system;
  system.variables = {{"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                      {"ProgramFiles", "C:\\Program Files"},
                      {"LOCALAPPDATA", "C:\\Users\\Gracz\\AppData\\Local"}};
  return system;
}

TEST(AppWindow, ProbesSixPathsInOrderWhenNothingIsInstalled) {
  FakeSystem system = with_all_folders();
  EXPECT_FALSE(browsers::start_app_window(system, kUrl));
  EXPECT_EQ(system.probes,
            (std::vector<std::string>{
                "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Users\\Gracz\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
            }));
  EXPECT_TRUE(system.starts.empty());
  EXPECT_TRUE(system.notices.empty());
}

TEST(AppWindow, EdgeWinsOverChromeWithOneAppArgument) {
  FakeSystem system = with_all_folders();
  system.files["C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"] = "";
  system.files["C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"] = "";
  EXPECT_TRUE(browsers::start_app_window(system, kUrl));
  ASSERT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(system.starts[0].executable,
            "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(system.starts[0].arguments, std::vector<std::string>{std::string("--app=") + kUrl});
}

TEST(AppWindow, FailedStartMovesOnToTheNextPathThenChrome) {
  FakeSystem system = with_all_folders();
  system.failing_starts = {
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Users\\Gracz\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe"};
  system.files["C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"] = "";
  EXPECT_TRUE(browsers::start_app_window(system, kUrl));
  EXPECT_EQ(started(system),
            (std::vector<std::string>{
                "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Users\\Gracz\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
            }));
}

TEST(AppWindow, UnsetAndOddlyWrittenFolders) {
  FakeSystem system;
  // No ProgramFiles(x86), as on 32-bit Windows; a closing backslash and a
  // doubled separator leave no trace in the joined path.
  system.variables = {{"ProgramFiles", "C:\\Program Files\\"},
                      {"LOCALAPPDATA", "C:\\Users\\Gracz\\\\AppData\\.\\Local"}};
  system.files["C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"] = "";
  EXPECT_TRUE(browsers::start_app_window(system, kUrl));
  EXPECT_EQ(system.probes.front(), "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(system.probes.size(), 4u);  // two for Edge, two for Chrome
  EXPECT_EQ(started(system),
            std::vector<std::string>{
                "C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"});
}

TEST(AppWindow, SameFolderTwiceIsTriedTwice) {
  FakeSystem system;
  system.variables = {{"ProgramFiles(x86)", "C:\\Program Files"},
                      {"ProgramFiles", "C:\\Program Files"}};
  system.failing_starts = {"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"};
  EXPECT_FALSE(browsers::start_app_window(system, kUrl));
  EXPECT_EQ(system.starts.size(), 2u);
}

}  // namespace
