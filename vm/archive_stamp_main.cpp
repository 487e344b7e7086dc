// zumbrelkin-archive-stamp JAVA_HOME ARCHIVE: prints the stamp that the
// virtual machine layer expects beside ARCHIVE before it hands ARCHIVE to
// the machine of the JDK at JAVA_HOME. Used by the archive's dump script, so
// that both sides compute it with the same code.

#include <cstdio>
#include <string>

#include "jdk_identity.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s JAVA_HOME ARCHIVE\n", argc > 0 ? argv[0] : "archive-stamp");
    return 2;
  }
  const std::string stamp = vmlayer::archiveStamp(argv[1], argv[2]);
  if (stamp.empty()) {
    std::fprintf(stderr, "%s: cannot read %s/lib/server/libjvm.so, %s/lib/modules or %s\n", argv[0],
                 argv[1], argv[1], argv[2]);
    return 1;
  }
  return std::fputs(stamp.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
