// libjvm.so: the version 1.1 invocation interface, run on a current JDK's
// virtual machine that this layer loads into the process. How the layers,
// the JDK's libraries and the archive fit together: DESIGN.md.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "init_args_translation.h"
#include "jdk_identity.h"
#include "vm_init_args.h"

#ifndef ZUMBRELKIN_BUILD_JAVA_HOME
#error "ZUMBRELKIN_BUILD_JAVA_HOME must name the JDK found at build time"
#endif

namespace {

using CreateJavaVMFunction = jint(JNICALL*)(JavaVM**, void**, void*);
using GetCreatedJavaVMsFunction = jint(JNICALL*)(JavaVM**, jsize, jsize*);
using AbortHook = void(JNICALL*)();

GetCreatedJavaVMsFunction realGetCreatedJavaVMs = nullptr;

// While the machine is being created, an abort (the machine refusing its
// arguments) jumps back into the creation call, which then reports failure.
sigjmp_buf creationJump;
std::atomic<bool> creating{false};
pthread_t creatingThread;
AbortHook chainedAbort = nullptr;

extern "C" void JNICALL layerAbort() {
  if (creating.load() && pthread_equal(pthread_self(), creatingThread) != 0) {
    creating.store(false);
    siglongjmp(creationJump, 1);
  }
  if (chainedAbort != nullptr) chainedAbort();
}

// Kept in a frame of its own with nothing to destroy, so that the jump back
// leaves no object behind.
jint createGuarded(CreateJavaVMFunction create, JavaVM** pvm, void** penv, JavaVMInitArgs* vmArgs) {
  creatingThread = pthread_self();
  if (sigsetjmp(creationJump, 1) != 0) return JNI_ERR;
  creating.store(true);
  const jint result = create(pvm, penv, vmArgs);
  creating.store(false);
  return result;
}

std::string javaHome() {
  const char* home = std::getenv("JAVA_HOME");
  return home != nullptr && *home != '\0' ? home : ZUMBRELKIN_BUILD_JAVA_HOME;
}

void cannotLoad(const std::string& path, const char* reason) {
  std::fprintf(stderr, "zumbrelkin: cannot load the Java virtual machine from %s: %s\n",
               path.c_str(), reason);
}

// Global, so that the JDK's own libraries find the real symbols behind the
// layers. The loader would wait for ever on a FIFO: only a regular file (or
// a link to one) goes to it.
void* load(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    cannotLoad(path, "not a regular file");
    return nullptr;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    cannotLoad(path, reason != nullptr ? reason : "unknown error");
  }
  return handle;
}

// The directory this layer was loaded from (the tree can be installed
// anywhere); empty when the loader cannot tell.
std::string layerDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&layerAbort), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  const std::string path = info.dli_fname;
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The archive of the JDK's classes dumped under full verification that lies
// beside this layer, when its stamp says it was dumped for the JDK at
// `home`; empty otherwise, and the machine then starts without it. Handing
// an archive to another JDK's machine would make it print warnings.
std::string verificationArchive(const std::string& home) {
  const std::string directory = layerDirectory();
  if (directory.empty()) return "";
  const std::string archive = directory + "/jdk-classes.jsa";
  // The machine reads a colon in the name as a separator between archives.
  if (archive.find(':') != std::string::npos) return "";
  return vmlayer::stampMatches(directory + "/jdk-classes.stamp", home, archive) ? archive : "";
}

// The machine may keep pointers into its options: they live until exit.
struct CreationOptions {
  std::vector<vmlayer::VmOption> translated;
  std::vector<JavaVMOption> options;
};

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args) {
  if (args == nullptr) return JNI_EINVAL;
  auto* record = static_cast<VmInitArgs*>(args);
  if (record->version != kVmInitArgsVersion) return JNI_EVERSION;
  *record = VmInitArgs{};
  record->version = kVmInitArgsVersion;
  record->verifyMode = 1;
  record->enableClassGC = 1;
  return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* args) {
  if (pvm == nullptr || penv == nullptr || args == nullptr) return JNI_EINVAL;
  const auto* record = static_cast<const VmInitArgs*>(args);
  if (record->version != kVmInitArgsVersion) return JNI_EVERSION;

  const std::string home = javaHome();
  void* jvm = load(home + "/lib/server/libjvm.so");
  if (jvm == nullptr || load(home + "/lib/libjava.so") == nullptr) return JNI_ERR;
  // A runtime without the desktop module has no window library; one that is
  // there, of whatever type, must load.
  if (const std::string awt = home + "/lib/libawt.so";
      access(awt.c_str(), F_OK) == 0 && load(awt) == nullptr) {
    return JNI_ERR;
  }
  auto create = reinterpret_cast<CreateJavaVMFunction>(dlsym(jvm, "JNI_CreateJavaVM"));
  realGetCreatedJavaVMs =
      reinterpret_cast<GetCreatedJavaVMsFunction>(dlsym(jvm, "JNI_GetCreatedJavaVMs"));
  if (create == nullptr) {
    std::fprintf(stderr, "zumbrelkin: %s/lib/server/libjvm.so has no JNI_CreateJavaVM\n",
                 home.c_str());
    return JNI_ERR;
  }

  const std::string archive = record->verifyMode == 2 ? verificationArchive(home) : "";
  auto* kept = new CreationOptions{vmlayer::translateInitArgs(*record, archive), {}};
  chainedAbort = record->abort;
  std::erase_if(kept->translated,
                [](const vmlayer::VmOption& option) { return option.optionString == "abort"; });
  kept->translated.push_back({"abort", reinterpret_cast<void*>(&layerAbort)});
  for (vmlayer::VmOption& option : kept->translated) {
    kept->options.push_back({option.optionString.data(), option.extraInfo});
  }

  JavaVMInitArgs vmArgs{};
  vmArgs.version = JNI_VERSION_1_8;
  vmArgs.nOptions = static_cast<jint>(kept->options.size());
  vmArgs.options = kept->options.data();
  vmArgs.ignoreUnrecognized = JNI_FALSE;
  return createGuarded(create, pvm, penv, &vmArgs);
}

// The JDK's libraries ask for the running machine by this name, and find
// this layer first.
extern "C" JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** vms, jsize bufferLength,
                                                        jsize* count) {
  if (realGetCreatedJavaVMs != nullptr) return realGetCreatedJavaVMs(vms, bufferLength, count);
  if (count != nullptr) *count = 0;
  return JNI_OK;
}
