// Asks Windows' own Authenticode check about a file and prints its answer.
//   verify_trust.exe FILE
// Writes the HRESULT of WinVerifyTrust (WINTRUST_ACTION_GENERIC_VERIFY_V2,
// no user interface, no revocation lookups) as eight hex digits to stdout
// and exits 0, or exits 90 on wrong usage.
#include <windows.h>
// The trust headers need windows.h before them.
#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 90;
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = argv[1];
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // Releases what the verification kept.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  std::printf("%08lx\n", static_cast<unsigned long>(result));
  return 0;
}
