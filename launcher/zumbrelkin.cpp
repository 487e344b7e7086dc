// zumbrelkin: creates a Java virtual machine in this process, configured from
// the environment and the user's saved options, and hands the initial thread
// to the plug-in's Java entry class.

#include "zumbrelkin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "options.h"

namespace zumbrelkin {

namespace {

constexpr const char* kEntryClass = "kvel/plugin/vemb/motif/Quellorin";

// putenv keeps this very array in the environment, so it must be static and
// writable.
char versionAssignment[] = "QUELLORIN_VERSION=1.1 EA3e  Apr-09-1998";

// The record's class path and properties may point into the options string:
// it stays, reachable, for the whole run.
char* volatile optionsString = nullptr;

[[noreturn]] void fail(const char* message, int status) {
  std::fprintf(stderr, "%s\n", dgettext(kDomain, message));
  std::exit(status);
}

// Ends the run through java.lang.System.exit, so that the Java runtime's
// shutdown sequence runs: shutdown hooks, files to delete on exit. It does
// not wait for the machine's other threads. Should System.exit be missing or
// come back (a security manager refusing it leaves an exception pending,
// which goes unreported), the C library's exit ends the run instead.
[[noreturn]] void endRun(JNIEnv* env, int status) {
  if (jclass system = env->FindClass("java/lang/System"); system != nullptr) {
    if (jmethodID exitMethod = env->GetStaticMethodID(system, "exit", "(I)V");
        exitMethod != nullptr) {
      env->functions->CallStaticVoidMethod(env, system, exitMethod, static_cast<jint>(status));
    }
  }
  std::exit(status);
}

[[noreturn]] void handOff(JNIEnv* env, jboolean trace) {
  env->ExceptionClear();
  jclass entryClass = env->FindClass(kEntryClass);
  if (entryClass == nullptr) {
    std::fprintf(stderr, "%s kvel/plugin/vemb/motif/Quellorin\n",
                 dgettext(kDomain, "Quellorin: Couldn't find class"));
    std::exit(5);
  }
  jmethodID start = env->GetStaticMethodID(entryClass, "start", "(Z)V");
  if (start == nullptr) fail("Quellorin: Couldn't find method kvel.plugin.Quellorin.start", 6);
  // Through the variadic entry itself, not the C++ wrapper's va_list form.
  env->functions->CallStaticVoidMethod(env, entryClass, start, static_cast<jint>(trace));
  if (env->ExceptionOccurred() != nullptr) {
    std::fprintf(stderr, "%s\n",
                 dgettext(kDomain, "Quellorin: caught exception from kvel.plugin.Quellorin.start"));
    env->ExceptionDescribe();  // which also clears the exception
    endRun(env, 1);            // an uncaught exception is a failed run, as for any Java program
  }
  endRun(env, 0);
}

}  // namespace

// Message lookup: there is no catalogue, every message stands as written.
const char* dgettext(const char* /*domain*/, const char* message) { return message; }

void launch(int argc, char** argv) {
  jboolean trace = JNI_FALSE;
  if (argc > 1 && std::strcmp(argv[1], "-t") == 0) {
    trace = JNI_TRUE;
    std::fputs("Quellorin: entered main\n", stderr);
  }

  putenv(versionAssignment);

  VmInitArgs args{};
  args.version = kVmInitArgsVersion;
  JNI_GetDefaultJavaVMInitArgs(&args);
  args.classpath = std::getenv("CLASSPATH");
  args.verifyMode = 2;

  optionsString = find_options();
  parseOptions(optionsString, &args);

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != 0) {
    fail("Quellorin: could not start Java VM", 3);
  }
  if (trace) std::fputs("Quellorin: started Java VM OK\n", stderr);

  handOff(env, trace);
}

}  // namespace zumbrelkin
