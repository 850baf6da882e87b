#include "browsers/app_window.h"

#include <gtest/gtest.h>

#include "base/identity.h"
#include "path/path.h"
#include "tests/fake_system.h"

namespace {

using testing_support::FakeSystem;

constexpr const char* kUrl = "https://game.example/?desktop=1&launcher=" LAUNCHER_ID;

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
  EXPECT_FALSE(browsers::start_app_window<base::Os::windows>(system, kUrl));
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
  EXPECT_TRUE(browsers::start_app_window<base::Os::windows>(system, kUrl));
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
  EXPECT_TRUE(browsers::start_app_window<base::Os::windows>(system, kUrl));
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
  EXPECT_TRUE(browsers::start_app_window<base::Os::windows>(system, kUrl));
  EXPECT_EQ(system.probes,
            (std::vector<std::string>{
                "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Users\\Gracz\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                "C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe",
            }));
  EXPECT_EQ(started(system),
            std::vector<std::string>{
                "C:\\Users\\Gracz\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"});
}

// A relative folder would be resolved against the working directory, which
// for a double-click is the player's download folder.
TEST(AppWindow, BaseFoldersThatAreNotAbsoluteCountAsUnset) {
  for (const char* relative :
       {".", "x", "Program Files", "C:Program Files", "\\Program Files", "..\\x", "\\\\"}) {
    SCOPED_TRACE(relative);
    FakeSystem system;
    system.variables = {
        {"ProgramFiles(x86)", relative}, {"ProgramFiles", relative}, {"LOCALAPPDATA", "D:\\Local"}};
    system.files[path::join(relative, "Microsoft/Edge/Application/msedge.exe",
                            path::Style::windows)] = "";
    EXPECT_FALSE(browsers::start_app_window<base::Os::windows>(system, kUrl));
    EXPECT_EQ(system.probes,
              (std::vector<std::string>{"D:\\Local\\Microsoft\\Edge\\Application\\msedge.exe",
                                        "D:\\Local\\Google\\Chrome\\Application\\chrome.exe"}));
  }
}

// What support reads to tell a missing browser from one that would not start.
TEST(AppWindow, TracesEveryCandidateAndWhyItWasPassedOver) {
  FakeSystem system;
  system.variables = {{"ProgramFiles", "C:\\PF"}, {"LOCALAPPDATA", "L"}};
  system.failing_starts = {"C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe"};
  system.files["C:\\PF\\Google\\Chrome\\Application\\chrome.exe"] = "";
  EXPECT_TRUE(browsers::start_app_window<base::Os::windows>(system, kUrl));
  EXPECT_EQ(system.traces, (std::vector<std::string>{
                               "ProgramFiles(x86) is unset",
                               // The call that failed, then the system's words for it.
                               "could not start C:\\PF\\Microsoft\\Edge\\Application\\msedge.exe: "
                               "CreateProcessW: Nie mozna uruchomic.",
                               "LOCALAPPDATA is not absolute",
                               "ProgramFiles(x86) is unset",
                               "started: C:\\PF\\Google\\Chrome\\Application\\chrome.exe",
                           }));
}

TEST(AppWindow, LinuxLooksOnPathThenInstallFoldersThenFlatpakBrowserByBrowser) {
  FakeSystem system;
  // Relative and empty PATH entries would search the working directory.
  system.variables = {{"PATH", "/usr/local/bin::bin:/usr/bin"}, {"HOME", "/home/gracz"}};
  EXPECT_FALSE(browsers::start_app_window<base::Os::linux>(system, kUrl));
  EXPECT_EQ(system.probes, (std::vector<std::string>{
                               "/usr/local/bin/microsoft-edge-stable",
                               "/usr/bin/microsoft-edge-stable",
                               "/usr/local/bin/microsoft-edge",
                               "/usr/bin/microsoft-edge",
                               "/opt/microsoft/msedge/msedge",
                               "/var/lib/flatpak/exports/bin/com.microsoft.Edge",
                               "/home/gracz/.local/share/flatpak/exports/bin/com.microsoft.Edge",
                               "/usr/local/bin/google-chrome-stable",
                               "/usr/bin/google-chrome-stable",
                               "/usr/local/bin/google-chrome",
                               "/usr/bin/google-chrome",
                               "/opt/google/chrome/chrome",
                               "/var/lib/flatpak/exports/bin/com.google.Chrome",
                               "/home/gracz/.local/share/flatpak/exports/bin/com.google.Chrome",
                               "/usr/local/bin/chromium",
                               "/usr/bin/chromium",
                               "/usr/local/bin/chromium-browser",
                               "/usr/bin/chromium-browser",
                               "/snap/bin/chromium",
                               "/var/lib/flatpak/exports/bin/org.chromium.Chromium",
                               "/home/gracz/.local/share/flatpak/exports/bin/org.chromium.Chromium",
                               "/usr/local/bin/brave-browser",
                               "/usr/bin/brave-browser",
                               "/var/lib/flatpak/exports/bin/com.brave.Browser",
                               "/home/gracz/.local/share/flatpak/exports/bin/com.brave.Browser",
                           }));

  // The first that starts wins, with the same single argument as on Windows.
  system.probes.clear();
  system.files["/usr/bin/chromium"] = "";
  system.files["/home/gracz/.local/share/flatpak/exports/bin/com.brave.Browser"] = "";
  EXPECT_TRUE(browsers::start_app_window<base::Os::linux>(system, kUrl));
  ASSERT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(system.starts[0].executable, "/usr/bin/chromium");
  EXPECT_EQ(system.starts[0].arguments, std::vector<std::string>{std::string("--app=") + kUrl});
}

TEST(AppWindow, SameFolderTwiceIsTriedTwice) {
  FakeSystem system;
  system.variables = {{"ProgramFiles(x86)", "C:\\Program Files"},
                      {"ProgramFiles", "C:\\Program Files"}};
  system.failing_starts = {"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"};
  EXPECT_FALSE(browsers::start_app_window<base::Os::windows>(system, kUrl));
  EXPECT_EQ(system.starts.size(), 2u);
}

}  // namespace
