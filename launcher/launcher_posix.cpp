// The Linux edition's entry point; arguments are ignored.
#include "launcher/sequence.h"
#include "platform/system.h"

int main() {
  launcher::main(platform::native());
  return 0;  // failures reach the user through the notice alone
}
