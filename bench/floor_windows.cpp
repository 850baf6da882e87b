// The floor for the hand-off benchmark on Windows: nothing but the one
// CreateProcessW that the launcher ends with, on the same browser and the
// same command line. The browser is the first place the launcher looks
// (browsers/places.h), under the folder bench.py gives its variable; the
// path and the line are made when compiling, so the run does no more than
// the launcher's last step.
#include <windows.h>

#include <cstddef>
#include <string_view>

#include "base/identity.h"
#include "browsers/places.h"

namespace {

constexpr browsers::Place kBrowser = browsers::places<base::Os::windows>()[0];
static_assert(kBrowser.kind == browsers::Place::Kind::under_variable);
// What bench.py sets kBrowser.variable to (bench/CMakeLists.txt).
constexpr std::string_view kFolder = BENCH_BROWSER_FOLDER "\\";
constexpr std::string_view kArgument = "--app=http://127.0.0.1:8080/?" LAUNCHER_QUERY;

constexpr std::size_t kPathSize = kFolder.size() + kBrowser.path.size();
// "PATH" ARGUMENT
constexpr std::size_t kLineSize = 1 + kPathSize + 2 + kArgument.size();

template <std::size_t size>
struct Wide {
  wchar_t units[size + 1]{};
};

// The browser's path as Windows writes it: all ASCII, "\" between folders.
constexpr void put_path(wchar_t*& out) {
  for (char c : kFolder) *out++ = static_cast<wchar_t>(c);
  for (char c : kBrowser.path) *out++ = c == '/' ? L'\\' : static_cast<wchar_t>(c);
}

constexpr Wide<kPathSize> kPath = [] {
  Wide<kPathSize> path;
  wchar_t* out = path.units;
  put_path(out);
  return path;
}();

constexpr Wide<kLineSize> kLine = [] {
  Wide<kLineSize> line;
  wchar_t* out = line.units;
  *out++ = L'"';
  put_path(out);
  *out++ = L'"';
  *out++ = L' ';
  for (char c : kArgument) *out++ = static_cast<wchar_t>(c);
  return line;
}();

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Wide<kLineSize> line = kLine;  // CreateProcessW may write to it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(kPath.units, line.units, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return 0;
}
