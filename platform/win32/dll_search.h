// Where Windows looks for the DLLs the launcher loads. Declared apart from
// win32.h so that the entry point can call it without windows.h.
#pragma once

namespace platform::win32 {

// From now on DLLs come from the system folder only, never from the folder
// the launcher was downloaded to. False when Windows refused.
bool load_libraries_from_system_folder_only();

}  // namespace platform::win32
