// Compiled for 32-bit x86 as well as for the build's own target: the record
// header checks its layout at compile time for both.
#include "vm_init_args.h"

int main() { return sizeof(VmInitArgs) == 0; }
