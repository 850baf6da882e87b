// The control for the planted-DLL test: loads user32 the ordinary way, with
// the application folder first in the search order, as a program that does
// not restrict its DLL search would.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return LoadLibraryW(L"user32.dll") ? 0 : 1;
}
