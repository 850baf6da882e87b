// The signal state the Linux launcher inherits from whatever started it (a
// file manager, a game library, a script) is not its own. Declared apart so
// that the entry point can settle it first, as the Windows one settles where
// DLLs come from.
#pragma once

namespace platform::posix {

// A stderr whose reader has gone no longer ends the run before the notice
// (the line there is a courtesy, the dialog the promise), and the exit status
// of a program it starts can be awaited even if the parent ignored SIGCHLD.
// The programs it starts get default signals regardless (see spawn()).
void settle_inherited_signals();

}  // namespace platform::posix
