// Starts a program the way a player's Windows would, with a chosen working
// directory and chosen base-folder variables, and hands back its exit code
// once it and everything it started (a browser, a shell handler) has ended,
// so that the suite reads complete records.
//   runner.exe WORKDIR PROGRAM [NAME=VALUE | NAME] ...
// NAME alone removes the variable. Wine sets ProgramFiles itself from
// ProgramW6432, so a test sets that one too.
#include <windows.h>
#include <winternl.h>

#include <string>

extern "C" {
// ntdll's own process start, which MinGW's winternl.h lacks.
struct RtlProcessInformation {
  ULONG length;
  HANDLE process;
  HANDLE thread;
  CLIENT_ID client;
  BYTE image[64];  // SECTION_IMAGE_INFORMATION
};
NTSTATUS NTAPI RtlCreateProcessParametersEx(PRTL_USER_PROCESS_PARAMETERS*, PUNICODE_STRING,
                                            PUNICODE_STRING, PUNICODE_STRING, PUNICODE_STRING,
                                            PVOID, PUNICODE_STRING, PUNICODE_STRING,
                                            PUNICODE_STRING, PUNICODE_STRING, ULONG);
NTSTATUS NTAPI RtlDestroyProcessParameters(PRTL_USER_PROCESS_PARAMETERS);
NTSTATUS NTAPI RtlCreateUserProcess(PUNICODE_STRING, ULONG, PRTL_USER_PROCESS_PARAMETERS,
                                    PSECURITY_DESCRIPTOR, PSECURITY_DESCRIPTOR, HANDLE, BOOLEAN,
                                    HANDLE, HANDLE, RtlProcessInformation*);
}

namespace {

// Wine's CreateProcessW refuses a program whose path has MAX_PATH
// characters or more (its kernelbase resolves the name in a MAX_PATH
// buffer), which Windows starts. ntdll takes the path at any length, so
// such a program is started from there; its first thread waits to be
// resumed, as with CREATE_SUSPENDED.
bool start_long(const wchar_t* program, const std::wstring& line, const wchar_t* directory,
                PROCESS_INFORMATION* started) {
  UNICODE_STRING image, command, folder, nt_image;
  RtlInitUnicodeString(&image, program);
  RtlInitUnicodeString(&command, line.c_str());
  RtlInitUnicodeString(&folder, directory);
  if (!RtlDosPathNameToNtPathName_U(program, &nt_image, nullptr, nullptr)) return false;
  PRTL_USER_PROCESS_PARAMETERS parameters = nullptr;
  const ULONG kNormalized = 1;
  NTSTATUS status = RtlCreateProcessParametersEx(&parameters, &image, nullptr, &folder, &command,
                                                 GetEnvironmentStringsW(), nullptr, nullptr,
                                                 nullptr, nullptr, kNormalized);
  RtlProcessInformation info{};
  if (status == 0) {
    status = RtlCreateUserProcess(&nt_image, OBJ_CASE_INSENSITIVE, parameters, nullptr, nullptr,
                                  nullptr, FALSE, nullptr, nullptr, &info);
    RtlDestroyProcessParameters(parameters);
  }
  RtlFreeUnicodeString(&nt_image);
  if (status != 0) return false;
  started->hProcess = info.process;
  started->hThread = info.thread;
  return true;
}

}  // namespace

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
  bool long_path = wcslen(argv[2]) >= MAX_PATH;
  bool started = long_path ? start_long(argv[2], line, argv[1], &process)
                           : CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE,
                                            CREATE_SUSPENDED, nullptr, argv[1], &startup, &process);
  if (!started) return 91;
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
