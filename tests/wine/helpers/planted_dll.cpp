// A DLL planted beside the launcher under the name of one that user32
// imports. If it is ever loaded, it leaves a marker file beside itself.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[4096];
  DWORD length = GetModuleFileNameW(self, path, 4000);
  if (length == 0) return TRUE;
  lstrcpyW(path + length, L".loaded");
  HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}

// What Wine's user32 (8 and 10 alike) imports from sechost.dll, so that
// loading succeeds: the suite plants this DLL under the name of the first DLL
// whose imports into user32 it exports all of. Wine stubs what other DLLs
// take from it (advapi32 does); nothing calls those in the runs it is in.
extern "C" __declspec(dllexport) HANDLE WINAPI I_ScRegisterDeviceNotification(void*, void*, DWORD) {
  return nullptr;
}
extern "C" __declspec(dllexport) BOOL WINAPI I_ScUnregisterDeviceNotification(HANDLE) {
  return FALSE;
}
