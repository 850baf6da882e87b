#include "launcher/sequence.h"

#include <gtest/gtest.h>

#include "base/identity.h"
#include "tests/fake_system.h"

namespace {

using testing_support::FakeSystem;

constexpr const char* kCaption = LAUNCHER_CAPTION;
constexpr const char* kAddressFile = "C:\\Gry\\Zażółć gęślą\\server_address.txt";
constexpr const char* kUrl = "http://192.0.2.7:8080/?desktop=1&launcher=" LAUNCHER_ID;

FakeSystem installed() {
  FakeSystem system;
  system.executable = "C:\\Gry\\Zażółć gęślą\\launcher.exe";
  system.files[kAddressFile] = "http://192.0.2.7:8080\r\n";
  system.variables = {{"ProgramFiles", "C:\\Program Files"}};
  return system;
}

// Each failure ends in exactly one notice with the launcher's caption, and
// nothing is started after it.
void expect_one_notice(const FakeSystem& system, const std::string& text) {
  ASSERT_EQ(system.notices.size(), 1u);
  EXPECT_EQ(system.notices[0].text, text);
  EXPECT_EQ(system.notices[0].caption, kCaption);
}

TEST(Sequence, ExecutablePathFailureShowsThePlatformText) {
  FakeSystem system = installed();
  system.executable_failure = "Nie mozna odnalezc modulu.";
  launcher::main<base::Os::windows>(system);
  expect_one_notice(system, "Nie mozna odnalezc modulu.");
  // The trace also names the call; the player reads the system's words alone.
  EXPECT_EQ(system.traces, (std::vector<std::string>{
                               "executable path: GetModuleFileNameW: Nie mozna odnalezc modulu.",
                               "notice: Nie mozna odnalezc modulu.",
                           }));
  EXPECT_TRUE(system.reads.empty());
  EXPECT_TRUE(system.shell_calls.empty());
}

TEST(Sequence, AddressFileIsReadBesideTheExecutableOnly) {
  FakeSystem system = installed();
  launcher::main<base::Os::windows>(system);
  EXPECT_EQ(system.reads, std::vector<std::string>{kAddressFile});
}

TEST(Sequence, AddressFailuresAreShownUnchangedAndStopTheRun) {
  // Word for word as the player reads them: the one place in the tests where
  // the texts are written out, so that a change to one is seen here.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "Brak server_address.txt. Wypakuj caly ZIP."},
      {"ftp://192.0.2.7", "Nieprawidlowy adres w server_address.txt"},
      {"http://192.0.2.7:65536", "Nieprawidlowy port"},
  };
  for (const auto& [content, text] : cases) {
    SCOPED_TRACE(text);
    FakeSystem system = installed();
    system.files.erase(kAddressFile);
    if (content) system.files[kAddressFile] = *content;
    system.files["C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"] = "";
    launcher::main<base::Os::windows>(system);
    expect_one_notice(system, text);
    EXPECT_TRUE(system.probes.empty());
    EXPECT_TRUE(system.starts.empty());
    EXPECT_TRUE(system.shell_calls.empty());
  }
}

TEST(Sequence, StartedBrowserEndsTheRun) {
  FakeSystem system = installed();
  system.files["C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"] = "";
  launcher::main<base::Os::windows>(system);
  ASSERT_EQ(system.starts.size(), 1u);
  EXPECT_EQ(system.starts[0].arguments, std::vector<std::string>{std::string("--app=") + kUrl});
  EXPECT_TRUE(system.shell_calls.empty());
  EXPECT_TRUE(system.notices.empty());
}

TEST(Sequence, ShellOpensTheUrlWhenNoBrowserStarts) {
  for (bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    FakeSystem system = installed();
    system.failing_starts = {"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe"};
    system.shell_refuses = !accepted;
    launcher::main<base::Os::windows>(system);
    EXPECT_EQ(system.starts.size(), 1u);
    ASSERT_EQ(system.shell_calls.size(), 1u);
    EXPECT_EQ(system.shell_calls[0], kUrl);
    if (accepted) {
      EXPECT_TRUE(system.notices.empty());
    } else {
      expect_one_notice(system,
                        std::string("Nie udalo sie otworzyc gry. Otworz w przegladarce: ") + kUrl);
    }
  }
}

// The trace names each step for support, and of the address file's content
// only the URL made from it.
TEST(Sequence, TraceTellsEachStepAndKeepsARefusedAddressToItself) {
  FakeSystem system = installed();
  system.shell_refuses = true;
  launcher::main<base::Os::windows>(system);
  EXPECT_EQ(system.traces,
            (std::vector<std::string>{
                std::string("address file: ") + kAddressFile,
                std::string("launch URL: ") + kUrl,
                "ProgramFiles(x86) is unset",
                "not found: C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                "LOCALAPPDATA is unset",
                "ProgramFiles(x86) is unset",
                "not found: C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                "LOCALAPPDATA is unset",
                "shell open failed: ShellExecuteW: result 31",
                std::string("notice: Nie udalo sie otworzyc gry. Otworz w przegladarce: ") + kUrl,
            }));

  FakeSystem refused = installed();
  refused.files[kAddressFile] = "http://user:hunter2@192.0.2.7/private";
  launcher::main<base::Os::windows>(refused);
  for (const std::string& line : refused.traces) EXPECT_EQ(line.find("hunter2"), std::string::npos);
  EXPECT_EQ(refused.traces.size(), 2u);  // the file, then the notice
}

}  // namespace
