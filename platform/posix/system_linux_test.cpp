#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/identity.h"
#include "platform/system.h"
#include "tests/scoped.h"

namespace {

namespace fs = std::filesystem;
using Outcome = base::FileRead::Outcome;
using Strings = std::vector<std::string>;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Arguments a stub wrote as NUL-terminated strings.
Strings split_nul(const std::string& text) {
  Strings out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

class LinuxSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "folder");
    fs::create_directories(dir_ / "bin");
  }

  std::string path(const char* name) { return (dir_ / name).string(); }

  // An executable shell script at `where` (relative to the test's folder).
  void stub(const std::string& where, const std::string& body) {
    fs::path file = dir_ / where;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
  }

  platform::System& system_ = platform::native();
  testing_support::ScopedTempDir temp_{"linux_test"};
  const fs::path dir_ = temp_.path();
};

TEST_F(LinuxSystemTest, ReadsOnlyRegularFilesWithinTheLimit) {
  std::string content("a\0b\xFF", 4);
  std::ofstream(dir_ / "file", std::ios::binary) << content;
  base::FileRead file = system_.read_file(path("file"), 4);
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

  // A FIFO that no program writes to: a plain open would wait for a writer
  // forever, and the player would see nothing at all. In a child of its own,
  // so that such a wait ends the test, not the run.
  ASSERT_EQ(mkfifo(path("lonely").c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        alarm(10);
        _exit(system_.read_file(path("lonely"), 64 << 20).outcome == Outcome::unreadable ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A terminal is refused too, and is not made the launcher's controlling
// terminal on the way: a session leader without one (as a launcher started
// from a desktop is) would otherwise take it, and its hang-up with it.
TEST_F(LinuxSystemTest, TerminalIsRefusedAndNotTaken) {
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) GTEST_SKIP() << "no pseudo-terminals here: " << std::strerror(errno);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  fs::create_symlink(ptsname(terminal), dir_ / "terminal");
  EXPECT_EXIT(
      {
        alarm(10);
        if (setsid() < 0) _exit(2);
        if (system_.read_file(path("terminal"), 64 << 20).outcome != Outcome::unreadable) _exit(3);
        _exit(open("/dev/tty", O_RDONLY) < 0 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
  close(terminal);
}

TEST_F(LinuxSystemTest, Programs) {
  std::ofstream(dir_ / "script") << "#!/bin/sh\n";
  EXPECT_TRUE(system_.program_exists("/bin/true"));
  EXPECT_FALSE(system_.program_exists(path("folder")));
  EXPECT_FALSE(system_.program_exists(path("script")));  // not executable
  EXPECT_FALSE(system_.program_exists(path("absent")));
}

TEST_F(LinuxSystemTest, StartFailuresCarryTheSystemsText) {
  const std::array<std::string, 1> arguments{"--app=x"};
  stub("orphan", "");
  std::ofstream(dir_ / "orphan") << "#!/nonexistent/interpreter\n";  // exec fails: ENOENT
  const std::pair<std::string, const char*> cases[] = {
      {path("folder"), "Permission denied"},
      {path("orphan"), "No such file or directory"},
      {path("absent"), "No such file or directory"},
  };
  for (const auto& [program, text] : cases) {
    SCOPED_TRACE(program);
    base::Status<base::SystemError> started = system_.start_process(program, arguments);
    ASSERT_TRUE(started.failed());
    EXPECT_EQ(started.error().call, "posix_spawn");
    EXPECT_EQ(started.error().text, text);
  }
}

// The browser must outlive the launcher and its terminal, and must not hold
// on to anything the launcher was given.
TEST_F(LinuxSystemTest, StartedProgramIsDetachedWithNothingInherited) {
  int leaked = open("/dev/zero", O_RDONLY);  // inheritable: no O_CLOEXEC
  ASSERT_GE(leaked, 3);
  const std::array<std::string, 1> arguments{"30"};
  // Left to find its locale, sleep may hold a file of its own for a moment.
  testing_support::ScopedVariable locale("LC_ALL", "C");
  // The launcher ignores SIGPIPE itself, and whoever started it may have
  // ignored or blocked more: none of it is the browser's.
  auto ignored_pipe = signal(SIGPIPE, SIG_IGN);
  auto ignored_hangup = signal(SIGHUP, SIG_IGN);
  sigset_t blocked, mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &mask);
  base::Status<base::SystemError> started = system_.start_process("/bin/sleep", arguments);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  signal(SIGHUP, ignored_hangup);
  signal(SIGPIPE, ignored_pipe);
  close(leaked);
  ASSERT_FALSE(started.failed());

  // The one child of this test that is a sleep.
  pid_t child = -1;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = slurp(entry.path() / "stat");
    std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || stat.find("(sleep)") == std::string::npos) continue;
    std::istringstream fields(stat.substr(close_paren + 2));
    char state;
    pid_t parent;
    fields >> state >> parent;
    if (parent == getpid()) child = std::stoi(entry.path().filename().string());
  }
  ASSERT_GT(child, 0);

  EXPECT_EQ(getsid(child), child) << "a session of its own";
  EXPECT_EQ(getpgid(child), child);
  // Signal sets in /proc as hex masks, bit n-1 for signal n.
  std::string status = slurp("/proc/" + std::to_string(child) + "/status");
  auto signals = [&](const std::string& field) {
    std::size_t at = status.find("\n" + field + ":\t");
    return at == std::string::npos ? ~0ULL
                                   : std::stoull(status.substr(at + field.size() + 3), nullptr, 16);
  };
  EXPECT_EQ(signals("SigIgn") & ((1ULL << (SIGPIPE - 1)) | (1ULL << (SIGHUP - 1))), 0U) << status;
  EXPECT_EQ(signals("SigBlk") & (1ULL << (SIGUSR1 - 1)), 0U) << status;
  // Caught early, sleep's loader may still hold the C library open for a
  // moment; an inherited descriptor stays, so the list is read until it is
  // right or five seconds have passed.
  const Strings expected{"0 /dev/null", "1 /dev/null", "2 /dev/null"};
  Strings descriptors;
  for (int tries = 0; tries < 100 && descriptors != expected; ++tries) {
    if (tries > 0) usleep(50'000);
    descriptors.clear();
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
      descriptors.push_back(entry.path().filename().string() + " " +
                            fs::read_symlink(entry.path()).string());
    }
    std::sort(descriptors.begin(), descriptors.end());
  }
  EXPECT_EQ(descriptors, expected);

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// xdg-open stand-ins: how fast and how they end decides success.
TEST_F(LinuxSystemTest, ShellIsXdgOpenJudgedByItsPromptAnswer) {
  // The folder without xdg-open comes first, as /usr/local/bin usually does.
  testing_support::ScopedVariable path_variable("PATH",
                                                "relative:" + path("folder") + ":" + path("bin"));
  struct Case {
    const char* name;
    std::string body;
    const char* error;  // as the trace describes it; nullptr: opened
  };
  const std::string record = "printf '%s\\0' \"$@\" > " + path("args") + "; ";
  const Case cases[] = {
      {"opens", record + "exit 0", nullptr},
      {"no display or handler", record + "exit 3", "waitpid: xdg-open: exit status 3"},
      {"no handler", record + "exit 4", "waitpid: xdg-open: exit status 4"},
      {"killed", record + "kill -9 $$", "waitpid: xdg-open: exit status -1"},
      // xdg-open may take a moment to find that nothing takes the URL; a
      // failure within the answer time is still a failure.
      {"fails after half a second", record + "/bin/sleep 0.5; exit 4",
       "waitpid: xdg-open: exit status 4"},
      // Holds on to the browser it started: still running counts as opened.
      {"blocks", record + "echo $$ > " + path("pid") + "; exec /bin/sleep 30", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "args");
    stub("bin/xdg-open", c.body);
    base::Status<base::SystemError> opened = system_.open_url("http://a.example/?desktop=1&x=(y)");
    EXPECT_EQ(opened.failed() ? opened.error().described() : "opened",
              c.error ? c.error : "opened");
    EXPECT_EQ(split_nul(slurp(dir_ / "args")), Strings{"http://a.example/?desktop=1&x=(y)"});
  }
  // The blocking one was left running, not waited for to the end, in a
  // session of its own: it and the browser it holds outlive the launcher's
  // terminal.
  pid_t blocked = std::stoi(slurp(dir_ / "pid"));
  EXPECT_EQ(getsid(blocked), blocked);
  EXPECT_EQ(kill(blocked, SIGKILL), 0);
  waitpid(blocked, nullptr, 0);

  // Only absolute PATH folders count; none holds xdg-open.
  fs::remove(dir_ / "bin" / "xdg-open");
  stub("relative/xdg-open", "exit 0");
  fs::path old = fs::current_path();
  fs::current_path(dir_);
  base::Status<base::SystemError> unfound = system_.open_url("http://a.example/");
  fs::current_path(old);
  ASSERT_TRUE(unfound.failed());
  EXPECT_EQ(unfound.error().described(), "posix_spawn: xdg-open: not on PATH");

  // One that cannot be started: the start's own error.
  std::ofstream(dir_ / "bin" / "xdg-open") << "#!/nowhere/sh\n";
  fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
  base::Status<base::SystemError> unstarted = system_.open_url("http://a.example/");
  ASSERT_TRUE(unstarted.failed());
  EXPECT_EQ(unstarted.error().described(), "posix_spawn: xdg-open: No such file or directory");
}

TEST_F(LinuxSystemTest, NoticeIsADialogWhenThereIsADisplay) {
  const std::string caption = LAUNCHER_CAPTION;
  const std::string text = "Otworz: http://a&b=<b>x</b>/?q=$HOME;`id` -x \\n";
  const std::string record = "printf '%s\\0' \"$0\" \"$@\" > " + path("args");
  const std::string closed = "; /bin/sleep 0.2; /bin/touch " + path("closed");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> stubs;  // where, body
    std::optional<std::string> display, wayland;
    Strings expected;  // argv, with "BIN" for the stub's folder
    std::string input;
  };
  const Case cases[] = {
      {"zenity on X",
       {{"bin/zenity", record + closed}, {"bin/kdialog", record}},
       ":7",
       std::nullopt,
       {"BIN/zenity", "--error", "--no-markup", "--title=" + caption, "--text=" + text},
       ""},
      {"zenity on Wayland",
       {{"bin/zenity", record + closed}},
       std::nullopt,
       "wayland-0",
       {"BIN/zenity", "--error", "--no-markup", "--title=" + caption, "--text=" + text},
       ""},
      {"a zenity that cannot start gives way to kdialog",
       {{"bin/zenity", "BROKEN"}, {"bin/kdialog", record + closed}},
       ":7",
       std::nullopt,
       {"BIN/kdialog", "--title", caption, "--error", text},
       ""},
      {"xmessage reads the text from stdin",
       {{"bin/xmessage", record + "; /bin/cat > " + path("input") + closed}},
       ":7",
       std::nullopt,
       {"BIN/xmessage", "-title", caption, "-center", "-buttons", "OK:0", "-default", "OK", "-file",
        "-"},
       text},
      {"no display: stderr only", {{"bin/zenity", record}}, "", std::nullopt, {}, ""},
      {"no dialog program: stderr only", {}, ":7", std::nullopt, {}, ""},
  };
  testing_support::ScopedVariable path_variable("PATH", "bin:" + path("bin"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "bin");
    fs::create_directories(dir_ / "bin");
    for (const char* name : {"args", "closed", "input"}) fs::remove(dir_ / name);
    for (const auto& [where, body] : c.stubs) {
      stub(where, body);
      if (body == "BROKEN") std::ofstream(dir_ / where) << "#!/nonexistent/interpreter\n";
    }
    testing_support::ScopedVariable display("DISPLAY", c.display);
    testing_support::ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);

    testing::internal::CaptureStderr();
    system_.message_box(text, caption);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, caption + ": " + text + "\n");
    Strings argv = split_nul(slurp(dir_ / "args"));
    for (std::string& arg : argv) {
      if (arg.starts_with(path("bin"))) arg.replace(0, path("bin").size(), "BIN");
    }
    EXPECT_EQ(argv, c.expected);
    EXPECT_EQ(fs::exists(dir_ / "closed"), !c.expected.empty()) << "returns once it is closed";
    EXPECT_EQ(slurp(dir_ / "input"), c.input);
  }
}

TEST_F(LinuxSystemTest, TraceOnlyWhenAskedFor) {
  const std::optional<std::string> settings[] = {std::nullopt, "", "1"};
  for (const std::optional<std::string>& wanted : settings) {
    testing_support::ScopedVariable variable("LAUNCHER_TRACE", wanted);
    testing::internal::CaptureStderr();
    system_.trace("launch URL: http://a.example/");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, wanted == "1" ? LAUNCHER_CAPTION " trace: launch URL: http://a.example/\n" : "");
  }
}

TEST(LinuxSystem, ExecutablePathIsThisProgram) {
  base::Result<std::string, base::SystemError> path = platform::native().executable_path();
  ASSERT_FALSE(path.failed());
  EXPECT_EQ(path.value(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(fs::path(path.value()).filename(), "launcher_tests");
}

// A path longer than the first guess at its length is read whole: a copy of
// these tests in a deep folder, run for the check above, finds itself there.
TEST_F(LinuxSystemTest, ExecutablePathOfAnyLength) {
  const std::string name = "launcher_tests";
  for (std::size_t length : {255u, 256u, 257u, 300u, 600u}) {
    SCOPED_TRACE(length);
    fs::path folder = dir_ / "deep";
    std::size_t room = length - folder.string().size() - 1 - name.size() - 1;
    while (room > 0) {
      std::size_t part = std::min<std::size_t>(room, 200);
      folder /= std::string(part, 'a');
      room -= std::min(room, part + 1);  // the element and its slash
    }
    fs::create_directories(folder);
    fs::path copy = folder / name;
    ASSERT_EQ(copy.string().size(), length) << copy;
    fs::copy_file("/proc/self/exe", copy);
    fs::permissions(copy, fs::perms::owner_all);
    pid_t child = fork();
    if (child == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(copy.c_str(), copy.c_str(), "--gtest_filter=LinuxSystem.ExecutablePathIsThisProgram",
            nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fs::remove_all(dir_ / "deep");
  }
}

// Without /proc (a bare container) the launcher's own path cannot be read,
// and the failure says which call and why.
TEST(LinuxSystem, ExecutablePathWithoutProcNamesTheCall) {
  pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      _exit(77);
    base::Result<std::string, base::SystemError> path = platform::native().executable_path();
    _exit(path.failed() && path.error().described() == "readlink: No such file or directory" ? 0
                                                                                             : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no /proc can be hidden here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
