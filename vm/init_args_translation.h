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

// `verificationArchive`, when not empty, names an archive of the JDK's classes
// dumped under full verification, which the machine can use when it verifies
// all classes (its own archive it refuses then).
std::vector<VmOption> translateInitArgs(const VmInitArgs& args,
                                        const std::string& verificationArchive = "");

}  // namespace vmlayer
