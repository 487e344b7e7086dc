/*
 * Walks the record's fields in a fixed order and appends zero or more options for each one it
 * recognises: class path, properties, stack, heaps, verification, class collection, verbosity,
 * then hooks. Fields with no counterpart add nothing. Each hook becomes an option named after it,
 * with the function's address in extraInfo.
 */
#include "init_args_translation.h"

#include <algorithm>

namespace vmlayer {

std::vector<VmOption> translateInitArgs(const VmInitArgs& args,
                                        const std::string& verificationArchive) {
  std::vector<VmOption> options;
  auto add = [&options](std::string text, void* extraInfo = nullptr) {
    options.push_back({std::move(text), extraInfo});
  };

  if (args.classpath != nullptr) add(std::string("-Djava.class.path=") + args.classpath);
  if (args.properties != nullptr) {
    for (char** entry = args.properties; *entry != nullptr; ++entry) {
      add(std::string("-D") + *entry);
    }
  }
  // Only one -Xss is emitted, from the larger of the two stack sizes: 1048576 and 4194304 give
  // -Xss4194304. Nothing is emitted when neither is positive, as with -5 and 0.
  if (const jint stack = std::max(args.nativeStackSize, args.javaStackSize); stack > 0) {
    add("-Xss" + std::to_string(stack));
  }
  if (args.minHeapSize > 0) add("-Xms" + std::to_string(args.minHeapSize));
  if (args.maxHeapSize > 0) add("-Xmx" + std::to_string(args.maxHeapSize));
  switch (args.verifyMode) {
    case 0:
      // The plain switch for this is deprecated and warns on every start.
      add("-XX:+UnlockDiagnosticVMOptions");
      add("-XX:-BytecodeVerificationRemote");
      add("-XX:-BytecodeVerificationLocal");
      break;
    case 1:
      add("-Xverify:remote");
      break;
    case 2:
      add("-Xverify:all");
      // The archive is added only here, right after -Xverify:all. The other modes never use it,
      // and an empty name adds nothing.
      if (!verificationArchive.empty()) add("-XX:SharedArchiveFile=" + verificationArchive);
      break;
    default:
      break;  // no such mode: the machine's own default
  }
  if (args.enableClassGC == 0) add("-Xnoclassgc");
  if (args.enableVerboseGC == 1) add("-verbose:gc");
  if (args.verbose == 1) add("-verbose:class");
  // The option string names the hook and the function pointer rides in extraInfo, converted to
  // void* the same way the tests' address helper converts it.
  if (args.vfprintf != nullptr) add("vfprintf", reinterpret_cast<void*>(args.vfprintf));
  if (args.exit != nullptr) add("exit", reinterpret_cast<void*>(args.exit));
  if (args.abort != nullptr) add("abort", reinterpret_cast<void*>(args.abort));
  return options;
}

}  // namespace vmlayer
