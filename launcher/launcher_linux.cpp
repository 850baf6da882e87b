// The Linux edition's entry point; arguments are ignored.
#include "launcher/sequence.h"
#include "platform/posix/signals.h"
#include "platform/system.h"

int main() {
  platform::posix::settle_inherited_signals();
  launcher::main<base::Os::linux>(platform::native());
  return 0;  // failures reach the user through the notice alone
}
