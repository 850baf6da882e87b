#include "platform/win32/process.h"

#include "command_line/command_line.h"
#include "platform/win32/win32.h"

namespace platform::win32 {
namespace {

// The NUL device, inheritable, or null when it cannot be opened.
Handle open_nul(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return owned_file(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                OPEN_EXISTING, 0, nullptr));
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    DeleteProcThreadAttributeList(list);
    delete[] reinterpret_cast<char*>(list);
  }
};
using ScopedAttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

// An attribute list that lets the child inherit exactly `handles`.
base::Result<ScopedAttributeList, base::SystemError> inherit_only(HANDLE* handles, size_t count) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(new char[size]);
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    base::SystemError error = failed("InitializeProcThreadAttributeList");
    delete[] reinterpret_cast<char*>(list);
    return error;
  }
  ScopedAttributeList scoped(list);
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                 count * sizeof(HANDLE), nullptr, nullptr)) {
    return failed("UpdateProcThreadAttribute");
  }
  return scoped;
}

}  // namespace

base::Status<base::SystemError> start_detached(const std::string& executable,
                                               std::span<const std::string> arguments) {
  // A text with a NUL, or a line too long, never reaches Windows: the trace
  // names CreateProcessW, the call it could not be given to, with the error
  // that stands for the reason.
  std::optional<std::wstring> application = wide(executable);
  std::optional<std::wstring> line = wide(command_line::build(executable, arguments));
  if (!application || !line) return failed("CreateProcessW", ERROR_INVALID_PARAMETER);
  // Windows may start a longer line cut short instead of refusing it; the
  // browser would then open a page without the launch URL's query.
  if (!command_line::fits(line->size()))
    return failed("CreateProcessW", ERROR_FILENAME_EXCED_RANGE);

  Handle input = open_nul(GENERIC_READ);
  if (!input) return failed("CreateFileW");
  Handle output = open_nul(GENERIC_WRITE);
  if (!output) return failed("CreateFileW");
  HANDLE inherited[] = {input.get(), output.get()};
  base::Result<ScopedAttributeList, base::SystemError> attributes = inherit_only(inherited, 2);
  if (attributes.failed()) return attributes.error();

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = output.get();
  startup.lpAttributeList = attributes.value().get();

  // CreateProcessW may write into the command line, so it gets its own copy.
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application->c_str(), line->data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &process)) {
    return failed("CreateProcessW");
  }
  // Not waited for: the handles go at once.
  Handle thread(process.hThread);
  Handle child(process.hProcess);
  return base::Done{};
}

}  // namespace platform::win32
