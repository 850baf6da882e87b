// The Windows entry point. Linked as a GUI-subsystem program, so it opens no
// console; command-line arguments are ignored.
#include "launcher/sequence.h"
#include "platform/system.h"

int main() {
  launcher::main(platform::native());
  return 0;  // failures reach the user through the notice alone
}
