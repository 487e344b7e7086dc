// Translation of a version 1.1 initialization-arguments record into the
// options of a current virtual machine's creation call.
#pragma once

#include <string>
#include <vector>

#include "vm_init_args.h"

namespace vmlayer {

struct VmOption {
  std::string optionString;
  void* extraInfo = nullptr;

  bool operator==(const VmOption&) const = default;
};

std::vector<VmOption> translateInitArgs(const VmInitArgs& args);

}  // namespace vmlayer
