// A stand-in libjvm.so for tests: it records what the launcher hands to the
// invocation interface and which environment operations it calls, and plays
// the part of a virtual machine whose behaviour the environment chooses.
//
// Log (one line per event, appended to the file named by RECORDING_JVM_LOG
// and flushed at once, since the run ends with exit()):
//   call JNI_GetDefaultJavaVMInitArgs version=0x00010001
//   call JNI_CreateJavaVM
//   record <field> <value>          every field of the record at creation
//   env QUELLORIN_VERSION <value>   the variable as seen at creation
//   call <operation> <arguments>    the environment operations, in order
//   trap <table> slot <n>           an operation the launcher must not use
//   pending <operation>             the operation was called while an
//                                   exception was pending, which JNI forbids
//
// Behaviour:
//   RECORDING_JVM_CREATE_RESULT=<n>  JNI_CreateJavaVM returns n (default 0)
//   RECORDING_JVM_NO_CLASS=1         FindClass finds nothing
//   RECORDING_JVM_NO_METHOD=1        GetStaticMethodID finds nothing
//   RECORDING_JVM_THROW=1            start leaves an exception pending
//   RECORDING_JVM_PENDING_AT_CREATE=1  an exception is pending right after
//                                      creation (ExceptionClear drops it)
//   RECORDING_JVM_SYSTEM_EXIT=<how>  java.lang.System.exit(int), which by
//                                    default ends the process with its status
//                                    as the real one does (C library exit);
//                                    instead it can
//       return      return
//       throw       return with an exception pending (a refusal)
//       no-class    not be found: FindClass("java/lang/System") gives null
//       no-method   not be found: GetStaticMethodID gives null
//
// As in a real machine, a class or method that is not found leaves an
// exception pending, and ExceptionDescribe clears the one it reports.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "vm_init_args.h"

namespace {

// The defaults that JNI_GetDefaultJavaVMInitArgs hands out. Each differs from
// anything the launcher writes, so the record at creation shows which fields
// the launcher left alone.
constexpr jint kDefaultVersion = 0x7e570001;  // also shows `version` is not rewritten
char kDefaultProperty[] = "default.prop=1";
char* kDefaultProperties[] = {kDefaultProperty, nullptr};
char kDefaultClasspath[] = "default-classpath";
constexpr jint kDefaultCheckSource = 11;
constexpr jint kDefaultNativeStackSize = 12;
constexpr jint kDefaultJavaStackSize = 13;
constexpr jint kDefaultMinHeapSize = 14;
constexpr jint kDefaultMaxHeapSize = 15;
constexpr jint kDefaultVerifyMode = 17;
constexpr jint kDefaultEnableClassGC = 21;
constexpr jint kDefaultEnableVerboseGC = 22;
constexpr jint kDefaultDisableAsyncGC = 23;
constexpr jint kDefaultVerbose = 24;
constexpr jboolean kDefaultDebugging = 1;
constexpr jint kDefaultDebugPort = 8000;

jint JNICALL defaultVfprintf(FILE* stream, const char* format, va_list args) {
  return std::vfprintf(stream, format, args);
}
void JNICALL defaultExit(jint code) { std::exit(code); }
void JNICALL defaultAbort() { std::abort(); }

bool flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool systemExitIs(const char* how) {
  const char* value = std::getenv("RECORDING_JVM_SYSTEM_EXIT");
  return value != nullptr && std::strcmp(value, how) == 0;
}

__attribute__((format(printf, 1, 2))) void logLine(const char* format, ...) {
  const char* path = std::getenv("RECORDING_JVM_LOG");
  if (path == nullptr) return;
  std::FILE* log = std::fopen(path, "a");
  if (log == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(log, format, args);
  va_end(args);
  std::fputc('\n', log);
  std::fclose(log);
}

// Text in double quotes; quotes, backslashes and bytes outside printable
// ASCII are escaped, so every entry stays on one line.
std::string quoted(const char* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      out += escape;
    }
  }
  return out + "\"";
}

std::string propertyList(char** properties) {
  if (properties == kDefaultProperties) return "default";
  if (properties == nullptr) return "null";
  std::string out = "[";
  for (char** entry = properties; *entry != nullptr; ++entry) {
    out += quoted(*entry);
    out += ", ";
  }
  return out + "null]";
}

template <typename Function>
const char* hook(Function value, Function byDefault) {
  if (value == nullptr) return "null";
  return value == byDefault ? "default" : "other";
}

void logRecord(const VmInitArgs& a) {
  logLine("record version 0x%08x", static_cast<unsigned>(a.version));
  logLine("record properties %s", propertyList(a.properties).c_str());
  logLine("record checkSource %d", a.checkSource);
  logLine("record nativeStackSize %d", a.nativeStackSize);
  logLine("record javaStackSize %d", a.javaStackSize);
  logLine("record minHeapSize %d", a.minHeapSize);
  logLine("record maxHeapSize %d", a.maxHeapSize);
  logLine("record verifyMode %d", a.verifyMode);
  logLine("record classpath %s", quoted(a.classpath).c_str());
  logLine("record vfprintf %s", hook(a.vfprintf, &defaultVfprintf));
  logLine("record exit %s", hook(a.exit, &defaultExit));
  logLine("record abort %s", hook(a.abort, &defaultAbort));
  logLine("record enableClassGC %d", a.enableClassGC);
  logLine("record enableVerboseGC %d", a.enableVerboseGC);
  logLine("record disableAsyncGC %d", a.disableAsyncGC);
  logLine("record verbose %d", a.verbose);
  logLine("record debugging %d", a.debugging);
  logLine("record debugPort %d", a.debugPort);
}

// Handles the fake machine gives out; only their addresses matter.
char entryClassObject;
char startMethodObject;
char systemClassObject;
char exitMethodObject;
char exceptionObject;
const auto kEntryClass = reinterpret_cast<jclass>(&entryClassObject);
const auto kStartMethod = reinterpret_cast<jmethodID>(&startMethodObject);
const auto kSystemClass = reinterpret_cast<jclass>(&systemClassObject);
const auto kExitMethod = reinterpret_cast<jmethodID>(&exitMethodObject);
const auto kException = reinterpret_cast<jthrowable>(&exceptionObject);

bool exceptionPending = false;

const char* className(jclass cls) {
  if (cls == kEntryClass) return "entry";
  return cls == kSystemClass ? "system" : "other";
}
const char* methodName(jmethodID method) {
  if (method == kStartMethod) return "start";
  return method == kExitMethod ? "exit" : "other";
}

// Only the exception operations may be called while an exception is pending.
void checkNothingPending(const char* operation) {
  if (exceptionPending) logLine("pending %s", operation);
}

// What a machine does when it finds nothing: null, and an exception pending.
template <typename Handle>
Handle notFound() {
  exceptionPending = true;
  return nullptr;
}

void JNICALL exceptionClear(JNIEnv*) {
  logLine("call ExceptionClear");
  exceptionPending = false;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
  checkNothingPending("FindClass");
  logLine("call FindClass %s", quoted(name).c_str());
  if (name != nullptr && std::strcmp(name, "java/lang/System") == 0) {
    return systemExitIs("no-class") ? notFound<jclass>() : kSystemClass;
  }
  return flag("RECORDING_JVM_NO_CLASS") ? notFound<jclass>() : kEntryClass;
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
  checkNothingPending("GetStaticMethodID");
  logLine("call GetStaticMethodID %s %s %s", className(cls), quoted(name).c_str(),
          quoted(sig).c_str());
  if (cls == kSystemClass) {
    const bool isExit = name != nullptr && sig != nullptr && std::strcmp(name, "exit") == 0 &&
                        std::strcmp(sig, "(I)V") == 0;
    return isExit && !systemExitIs("no-method") ? kExitMethod : notFound<jmethodID>();
  }
  return flag("RECORDING_JVM_NO_METHOD") ? notFound<jmethodID>() : kStartMethod;
}

// Both methods take one int-sized argument: the trace flag widened to int,
// or the exit status. It travels through "..." or a va_list (the C++ form of
// the operation in jni.h passes it on through CallStaticVoidMethodV).
void callStatic(const char* operation, jclass cls, jmethodID method, va_list args) {
  checkNothingPending(operation);
  const int argument = va_arg(args, int);
  logLine("call %s %s %s %d", operation, className(cls), methodName(method), argument);
  if (method == kExitMethod) {
    if (systemExitIs("throw")) {
      exceptionPending = true;
    } else if (!systemExitIs("return")) {
      std::exit(argument);
    }
  } else if (flag("RECORDING_JVM_THROW")) {
    exceptionPending = true;
  }
}

void JNICALL callStaticVoidMethod(JNIEnv*, jclass cls, jmethodID method, ...) {
  va_list args;
  va_start(args, method);
  callStatic("CallStaticVoidMethod", cls, method, args);
  va_end(args);
}

void JNICALL callStaticVoidMethodV(JNIEnv*, jclass cls, jmethodID method, va_list args) {
  callStatic("CallStaticVoidMethodV", cls, method, args);
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
  logLine("call ExceptionOccurred %s", exceptionPending ? "exception" : "null");
  return exceptionPending ? kException : nullptr;
}

void JNICALL exceptionDescribe(JNIEnv*) {
  logLine("call ExceptionDescribe");
  std::fputs("recording-jvm: exception described\n", stderr);
  exceptionPending = false;
}

// Every slot of a function table starts as a trap that names its slot; the
// operations the launcher may use are then put in place. The static methods
// may be called through either slot; the log names the one used.
template <int Table, int Slot>
void trap() {
  logLine("trap %s slot %d", Table == 0 ? "JNIEnv" : "JavaVM", Slot);
  std::abort();
}

using Slot = void (*)();

template <typename FunctionTable, int Table, int... Slots>
void fillWithTraps(FunctionTable& table, std::integer_sequence<int, Slots...>) {
  const Slot traps[] = {&trap<Table, Slots>...};
  static_assert(sizeof traps == sizeof table);
  std::memcpy(static_cast<void*>(&table), traps, sizeof traps);
}

template <typename FunctionTable, int Table>
void fillWithTraps(FunctionTable& table) {
  constexpr int slots = static_cast<int>(sizeof(FunctionTable) / sizeof(Slot));
  fillWithTraps<FunctionTable, Table>(table, std::make_integer_sequence<int, slots>{});
}

JNINativeInterface_ envFunctions;
JNIEnv env;
JNIInvokeInterface_ vmFunctions;
JavaVM vm;

void setUpMachine() {
  fillWithTraps<JNINativeInterface_, 0>(envFunctions);
  envFunctions.ExceptionClear = &exceptionClear;
  envFunctions.FindClass = &findClass;
  envFunctions.GetStaticMethodID = &getStaticMethodID;
  envFunctions.CallStaticVoidMethod = &callStaticVoidMethod;
  envFunctions.CallStaticVoidMethodV = &callStaticVoidMethodV;
  envFunctions.ExceptionOccurred = &exceptionOccurred;
  envFunctions.ExceptionDescribe = &exceptionDescribe;
  env.functions = &envFunctions;
  fillWithTraps<JNIInvokeInterface_, 1>(vmFunctions);
  vm.functions = &vmFunctions;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* argsAddress) {
  auto* args = static_cast<VmInitArgs*>(argsAddress);
  logLine("call JNI_GetDefaultJavaVMInitArgs version=0x%08x", static_cast<unsigned>(args->version));
  args->version = kDefaultVersion;
  args->properties = kDefaultProperties;
  args->checkSource = kDefaultCheckSource;
  args->nativeStackSize = kDefaultNativeStackSize;
  args->javaStackSize = kDefaultJavaStackSize;
  args->minHeapSize = kDefaultMinHeapSize;
  args->maxHeapSize = kDefaultMaxHeapSize;
  args->verifyMode = kDefaultVerifyMode;
  args->classpath = kDefaultClasspath;
  args->vfprintf = &defaultVfprintf;
  args->exit = &defaultExit;
  args->abort = &defaultAbort;
  args->enableClassGC = kDefaultEnableClassGC;
  args->enableVerboseGC = kDefaultEnableVerboseGC;
  args->disableAsyncGC = kDefaultDisableAsyncGC;
  args->verbose = kDefaultVerbose;
  args->debugging = kDefaultDebugging;
  args->debugPort = kDefaultDebugPort;
  return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* argsAddress) {
  logLine("call JNI_CreateJavaVM");
  logRecord(*static_cast<const VmInitArgs*>(argsAddress));
  logLine("env QUELLORIN_VERSION %s", quoted(std::getenv("QUELLORIN_VERSION")).c_str());

  const char* result = std::getenv("RECORDING_JVM_CREATE_RESULT");
  const jint status = result != nullptr ? static_cast<jint>(std::atoi(result)) : JNI_OK;
  if (status != JNI_OK) return status;

  setUpMachine();
  exceptionPending = flag("RECORDING_JVM_PENDING_AT_CREATE");
  *pvm = &vm;
  *penv = &env;
  return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM**, jsize, jsize* count) {
  if (count != nullptr) *count = 0;
  return JNI_OK;
}
