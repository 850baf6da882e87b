// Starts a program the way a player's Windows would, with a chosen working
// directory and chosen base-folder variables, and hands back its exit code
// once it and everything it started (a browser, a shell handler) has ended,
// so that the suite reads complete records.
//   runner.exe WORKDIR PROGRAM [NAME=VALUE | NAME] ...
// NAME alone removes the variable. Wine sets ProgramFiles itself from
// ProgramW6432, so a test sets that one too.
//
// E2E_CAPTURE=FILE, as one of the settings, captures the program's stdout
// and stderr through a pipe, as a script that reads its output would. Once
// the program has ended, FILE holds "released" when the pipe then reads its
// end, or "held" when something the program started still holds it open.
// Until that is written the processes it started wait (E2E_HOLD, read by
// record_args.exe), so that a browser ending early cannot hide a handle it
// inherited.
//
// E2E_WRITER=FILE, likewise, has the runner hold FILE open for writing and
// deleting while the program runs, sharing all three, as an editor or a
// program about to replace the file may.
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

// Whether every writer of `pipe` has closed it within ten seconds; what was
// written is read away so that no writer blocks.
bool pipe_released(HANDLE pipe) {
  for (int waited = 0; waited < 10000; waited += 10) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
      return GetLastError() == ERROR_BROKEN_PIPE;
    char sink[4096];
    DWORD read = 0;
    if (available > 0) {
      ReadFile(pipe, sink, sizeof sink, &read, nullptr);
    } else {
      Sleep(10);
    }
  }
  return false;
}

void write_text(const wchar_t* path, const std::string& text) {
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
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

  wchar_t capture[4096];
  bool capturing = GetEnvironmentVariableW(L"E2E_CAPTURE", capture, 4096) > 0;
  HANDLE output = nullptr, writer = nullptr, hold = nullptr;
  if (capturing) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&output, &writer, &inheritable, 0)) return 93;
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);  // the runner's end only
    std::wstring name = L"e2e-hold-" + std::to_wstring(GetCurrentProcessId());
    hold = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    SetEnvironmentVariableW(L"E2E_HOLD", name.c_str());
  }

  wchar_t written[4096];
  HANDLE writer_of_file = INVALID_HANDLE_VALUE;
  if (GetEnvironmentVariableW(L"E2E_WRITER", written, 4096) > 0) {
    writer_of_file = CreateFileW(written, GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer_of_file == INVALID_HANDLE_VALUE) return 94;
  }

  std::wstring line = L"\"" + std::wstring(argv[2]) + L"\" ignored --arguments";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (capturing) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer;
    startup.hStdError = writer;
  }
  PROCESS_INFORMATION process{};
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  bool long_path = wcslen(argv[2]) >= MAX_PATH;
  if (long_path && capturing) return 90;  // ntdll's start takes no std handles here
  bool started = long_path ? start_long(argv[2], line, argv[1], &process)
                           : CreateProcessW(argv[2], line.data(), nullptr, nullptr, capturing,
                                            CREATE_SUSPENDED, nullptr, argv[1], &startup, &process);
  if (!started) return 91;
  if (capturing) CloseHandle(writer);
  AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 92;
  GetExitCodeProcess(process.hProcess, &code);
  if (writer_of_file != INVALID_HANDLE_VALUE) CloseHandle(writer_of_file);
  if (capturing) {
    write_text(capture, pipe_released(output) ? "released" : "held");
    SetEvent(hold);
  }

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
