// Starts a program the way a player's Windows would, with a chosen working
// directory and chosen base-folder variables, and hands back its exit code
// once it and everything it started (a browser, a shell handler) has ended,
// so that the suite reads complete records.
//   runner.exe WORKDIR PROGRAM [NAME=VALUE | NAME] ...
// NAME alone removes the variable. Wine sets ProgramFiles itself from
// ProgramW6432, so a test sets that one too.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 90;
  for (int i = 3; i < argc; ++i) {
    std::wstring setting = argv[i];
    size_t equals = setting.find(L'=');
    if (equals == std::wstring::npos) {
      SetEnvironmentVariableW(setting.c_str(), nullptr);
    } else {
      SetEnvironmentVariableW(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1);
    }
  }
  std::wstring line = L"\"" + std::wstring(argv[2]) + L"\" ignored --arguments";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      argv[1], &startup, &process)) {
    return 91;
  }
  AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 92;
  GetExitCodeProcess(process.hProcess, &code);

  // Processes started by the program join its job; wait for them too.
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  for (int waited = 0; waited < 30000; waited += 10) {
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr) ||
        info.ActiveProcesses == 0) {
      break;
    }
    Sleep(10);
  }
  return static_cast<int>(code);
}
