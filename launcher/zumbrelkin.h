// The launcher's start-up and hand-off. The build gives everything hidden
// visibility: none of it is exported from the executable.
#pragma once

namespace zumbrelkin {

// The whole run: start-up, virtual machine creation and hand-off.
[[noreturn]] void launch(int argc, char** argv);

}  // namespace zumbrelkin
