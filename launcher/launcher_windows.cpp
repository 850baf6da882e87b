// The Windows entry point. Linked as a GUI-subsystem program, so it opens no
// console; command-line arguments are ignored.
#include "launcher/sequence.h"
#include "platform/system.h"
#include "platform/win32/dll_search.h"

int main() {
  // First of all, before anything can load a DLL: a copy planted beside the
  // launcher in a download folder must never be picked up.
  bool restricted = platform::win32::load_libraries_from_system_folder_only();
  platform::System& system = platform::native();
  // The libraries are still bound from the system folder by name; only the
  // system's default for anything else they load is lost.
  if (!restricted) system.trace("SetDefaultDllDirectories failed");
  launcher::main<base::Os::windows>(system);
  return 0;  // failures reach the user through the notice alone
}
