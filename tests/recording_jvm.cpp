// A stand-in libjvm.so for tests: it records what the launcher hands to the
// invocation interface and which environment operations it calls, and plays
// the part of a virtual machine whose behaviour the environment chooses.
//
// Log (one line per event, appended to the file named by RECORDING_JVM_LOG
// and flushed at once, since the launcher ends the process with exit()):
//   call JNI_GetDefaultJavaVMInitArgs version=0x00010001
//   call JNI_CreateJavaVM
//   record <field> <value>          every field of the record at creation
//   env QUELLORIN_VERSION <value>   the variable as seen at creation
//   call <operation> <arguments>    the environment operations, in order
//   trap <table> slot <n>           an operation the launcher must not use
//
// Behaviour:
//   RECORDING_JVM_CREATE_RESULT=<n>  JNI_CreateJavaVM returns n (default 0)
//   RECORDING_JVM_NO_CLASS=1         FindClass finds nothing
//   RECORDING_JVM_NO_METHOD=1        GetStaticMethodID finds nothing
//   RECORDING_JVM_THROW=1            start leaves an exception pending
//   RECORDING_JVM_PENDING_AT_CREATE=1  an exception is pending right after
//                                      creation (ExceptionClear drops it)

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
char exceptionObject;
const auto kEntryClass = reinterpret_cast<jclass>(&entryClassObject);
const auto kStartMethod = reinterpret_cast<jmethodID>(&startMethodObject);
const auto kException = reinterpret_cast<jthrowable>(&exceptionObject);

bool exceptionPending = false;

const char* className(jclass cls) { return cls == kEntryClass ? "entry" : "other"; }
const char* methodName(jmethodID method) { return method == kStartMethod ? "start" : "other"; }

void JNICALL exceptionClear(JNIEnv*) {
  logLine("call ExceptionClear");
  exceptionPending = false;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
  logLine("call FindClass %s", quoted(name).c_str());
  return flag("RECORDING_JVM_NO_CLASS") ? nullptr : kEntryClass;
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
  logLine("call GetStaticMethodID %s %s %s", className(cls), quoted(name).c_str(),
          quoted(sig).c_str());
  return flag("RECORDING_JVM_NO_METHOD") ? nullptr : kStartMethod;
}

// The trace flag travels widened to int, through "..." or a va_list (the C++
// form of the operation in jni.h passes it on through CallStaticVoidMethodV).
void callStart(const char* operation, jclass cls, jmethodID method, va_list args) {
  const int trace = va_arg(args, int);
  logLine("call %s %s %s %d", operation, className(cls), methodName(method), trace);
  if (flag("RECORDING_JVM_THROW")) exceptionPending = true;
}

void JNICALL callStaticVoidMethod(JNIEnv*, jclass cls, jmethodID method, ...) {
  va_list args;
  va_start(args, method);
  callStart("CallStaticVoidMethod", cls, method, args);
  va_end(args);
}

void JNICALL callStaticVoidMethodV(JNIEnv*, jclass cls, jmethodID method, va_list args) {
  callStart("CallStaticVoidMethodV", cls, method, args);
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
  logLine("call ExceptionOccurred %s", exceptionPending ? "exception" : "null");
  return exceptionPending ? kException : nullptr;
}

void JNICALL exceptionDescribe(JNIEnv*) {
  logLine("call ExceptionDescribe");
  std::fputs("recording-jvm: exception described\n", stderr);
}

// Every slot of a function table starts as a trap that names its slot; the
// operations the launcher may use are then put in place. The start method may
// be called through either slot; the log names the one used.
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
