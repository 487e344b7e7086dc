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
// The entry class as a class loader names it.
constexpr const char* kEntryClassName = "kvel.plugin.vemb.motif.Quellorin";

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

// Takes the pending exception, if any, and clears it, so that it can be
// looked at: JNI allows next to nothing while an exception is pending.
jthrowable takeException(JNIEnv* env) {
  jthrowable thrown = env->ExceptionOccurred();
  env->ExceptionClear();
  return thrown;
}

// Whether `object` is an instance of the named class. False when the class
// cannot be found; nothing is left pending.
bool isInstance(JNIEnv* env, jobject object, const char* className) {
  jclass cls = env->FindClass(className);
  if (cls == nullptr) {
    env->ExceptionClear();
    return false;
  }
  return env->IsInstanceOf(object, cls) == JNI_TRUE;
}

// What a method without arguments returns. Null when it returns null or
// throws; nothing is left pending.
jobject callObject(JNIEnv* env, jobject object, jmethodID method) {
  jobject result = env->functions->CallObjectMethod(env, object, method);
  if (env->ExceptionOccurred() != nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  return result;
}

// Whether the string that getMessage returns for `thrown` is `expected`.
// False when there is none or it cannot be read; nothing is left pending.
bool messageIs(JNIEnv* env, jobject thrown, jmethodID getMessage, const char* expected) {
  auto message = static_cast<jstring>(callObject(env, thrown, getMessage));
  if (message == nullptr) return false;
  const char* chars = env->GetStringUTFChars(message, nullptr);
  if (chars == nullptr) {
    env->ExceptionClear();
    return false;
  }
  const bool same = std::strcmp(chars, expected) == 0;
  env->ReleaseStringUTFChars(message, chars);
  return same;
}

// Whether FindClass failed only because the entry class is not on the class
// path: the machine then leaves a NoClassDefFoundError naming the entry class,
// caused by the class loader's ClassNotFoundException for it. Anything else
// (an initializer that threw, a class file it cannot use, a class the entry
// class needs that is missing) is worth showing. Called with nothing pending;
// any failure while looking counts as "no", so that the exception is shown.
bool isPlainAbsence(JNIEnv* env, jthrowable thrown) {
  if (!isInstance(env, thrown, "java/lang/NoClassDefFoundError")) return false;
  jclass throwable = env->FindClass("java/lang/Throwable");
  jmethodID getMessage = throwable != nullptr
                             ? env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;")
                             : nullptr;
  jmethodID getCause = getMessage != nullptr
                           ? env->GetMethodID(throwable, "getCause", "()Ljava/lang/Throwable;")
                           : nullptr;
  if (getCause == nullptr) {
    env->ExceptionClear();
    return false;
  }
  if (!messageIs(env, thrown, getMessage, kEntryClass)) return false;
  jobject cause = callObject(env, thrown, getCause);
  return cause != nullptr && isInstance(env, cause, "java/lang/ClassNotFoundException") &&
         messageIs(env, cause, getMessage, kEntryClassName);
}

// Shows a taken exception as the virtual machine describes one, with its
// cause, and clears it again. Nothing is shown for null.
void describe(JNIEnv* env, jthrowable thrown) {
  if (thrown == nullptr || env->Throw(thrown) != 0) return;
  env->ExceptionDescribe();  // which also clears the exception
}

[[noreturn]] void handOff(JNIEnv* env, jboolean trace) {
  env->ExceptionClear();
  jclass entryClass = env->FindClass(kEntryClass);
  if (entryClass == nullptr) {
    jthrowable thrown = takeException(env);
    const bool shown = thrown != nullptr && !isPlainAbsence(env, thrown);
    std::fprintf(stderr, "%s kvel/plugin/vemb/motif/Quellorin\n",
                 dgettext(kDomain, "Quellorin: Couldn't find class"));
    if (shown) describe(env, thrown);
    std::exit(5);
  }
  jmethodID start = env->GetStaticMethodID(entryClass, "start", "(Z)V");
  if (start == nullptr) {
    // No such method is all the line says; anything else follows it.
    jthrowable thrown = takeException(env);
    const bool shown = thrown != nullptr && !isInstance(env, thrown, "java/lang/NoSuchMethodError");
    std::fprintf(stderr, "%s\n",
                 dgettext(kDomain, "Quellorin: Couldn't find method kvel.plugin.Quellorin.start"));
    if (shown) describe(env, thrown);
    std::exit(6);
  }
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
