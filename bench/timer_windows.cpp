// Times whole processes under Windows (or Wine), from CreateProcessW to the
// process's end, alternating between the given programs so that drift hits
// them alike. Children they start are not waited for.
//   timer.exe WARMUP ROUNDS [NAME=VALUE ...] -- PROGRAM...
// Prints one line a run: "<program index> <microseconds>".
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 90;
  int warmup = _wtoi(argv[1]);
  int rounds = _wtoi(argv[2]);
  int i = 3;
  for (; i < argc && std::wcscmp(argv[i], L"--") != 0; ++i) {
    std::wstring setting = argv[i];
    size_t equals = setting.find(L'=');
    SetEnvironmentVariableW(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1);
  }
  std::vector<std::wstring> programs(argv + i + 1, argv + argc);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int round = 0; round < warmup + rounds; ++round) {
    for (size_t p = 0; p < programs.size(); ++p) {
      std::wstring line = L"\"" + programs[p] + L"\"";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION process{};
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      if (!CreateProcessW(programs[p].c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return 91;
      }
      WaitForSingleObject(process.hProcess, INFINITE);
      QueryPerformanceCounter(&end);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
      if (round >= warmup) {
        std::printf("%zu %lld\n", p,
                    (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart);
      }
    }
  }
  return 0;
}
