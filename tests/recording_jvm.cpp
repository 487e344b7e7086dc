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
//   misuse <operation> <what>       arguments no machine would accept (an
//                                   unknown handle, a method of another
//                                   class, characters never handed out)
//
// In the arguments, the entry class and java/lang/System are "entry" and
// "system", other classes their names; a throwable is <its class's name>, a
// string its text in quotes; methods are named.
//
// Behaviour:
//   RECORDING_JVM_CREATE_RESULT=<n>  JNI_CreateJavaVM returns n (default 0)
//   RECORDING_JVM_NO_CLASS=<how>     FindClass of the entry class gives null
//                                    with, pending,
//       1                  what a class that is not there leaves: a
//                          NoClassDefFoundError naming the entry class,
//                          caused by a ClassNotFoundException for it
//       nothing            nothing
//       initializer        an ExceptionInInitializerError, caused by an
//                          IllegalStateException
//       superclass         a NoClassDefFoundError and ClassNotFoundException
//                          for kvel/plugin/vemb/motif/Base
//       no-message         the first, with no message of its own
//       no-cause           the first, without its cause
//       other-cause        the first, caused by an IllegalStateException
//       cause-names-other  the first, whose cause names Base
//   RECORDING_JVM_NO_METHOD=<how>    GetStaticMethodID of start gives null
//                                    with, pending,
//       1                  a NoSuchMethodError
//       nothing            nothing
//       other              an OutOfMemoryError
//   RECORDING_JVM_FAIL=<operation>   that operation fails as in a machine
//                                    out of memory: FindClass (of the
//                                    java/lang classes but System),
//                                    GetMethodID, CallObjectMethod and
//                                    GetStringUTFChars give null with an
//                                    OutOfMemoryError pending, Throw returns
//                                    an error and throws nothing
//   RECORDING_JVM_THROW=1            start leaves an IllegalStateException
//                                    pending
//   RECORDING_JVM_PENDING_AT_CREATE=1  an exception is pending right after
//                                      creation (ExceptionClear drops it)
//   RECORDING_JVM_SYSTEM_EXIT=<how>  java.lang.System.exit(int), which by
//                                    default ends the process with its status
//                                    as the real one does (C library exit);
//                                    instead it can
//       return      return
//       throw       return with a SecurityException pending (a refusal)
//       no-class    not be found: FindClass("java/lang/System") gives null
//       no-method   not be found: GetStaticMethodID gives null
//
// As in a real machine, a class or method that is not found leaves an
// exception pending. ExceptionDescribe writes the pending exception and its
// causes to standard error, one line each:
//   recording-jvm: exception described: java.lang.Error: message
//   recording-jvm: caused by: java.lang.Exception: message
// and clears it; with nothing pending it writes nothing.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// The classes of the fake machine: the entry class, java/lang/System, and
// the classes of the throwables it throws with their superclasses, which the
// launcher may look up to inspect a throwable.
struct FakeClass {
  const char* name;
  const FakeClass* super;
};

const FakeClass kObjectClass{"java/lang/Object", nullptr};
const FakeClass kEntryClass{"kvel/plugin/vemb/motif/Quellorin", &kObjectClass};
const FakeClass kSystemClass{"java/lang/System", &kObjectClass};
const FakeClass kStringClass{"java/lang/String", &kObjectClass};
const FakeClass kThrowableClass{"java/lang/Throwable", &kObjectClass};
const FakeClass kErrorClass{"java/lang/Error", &kThrowableClass};
const FakeClass kLinkageErrorClass{"java/lang/LinkageError", &kErrorClass};
const FakeClass kNoClassDefFoundErrorClass{"java/lang/NoClassDefFoundError", &kLinkageErrorClass};
const FakeClass kInitializerErrorClass{"java/lang/ExceptionInInitializerError",
                                       &kLinkageErrorClass};
const FakeClass kIncompatibleClassChangeErrorClass{"java/lang/IncompatibleClassChangeError",
                                                   &kLinkageErrorClass};
const FakeClass kNoSuchMethodErrorClass{"java/lang/NoSuchMethodError",
                                        &kIncompatibleClassChangeErrorClass};
const FakeClass kVirtualMachineErrorClass{"java/lang/VirtualMachineError", &kErrorClass};
const FakeClass kOutOfMemoryErrorClass{"java/lang/OutOfMemoryError", &kVirtualMachineErrorClass};
const FakeClass kExceptionClass{"java/lang/Exception", &kThrowableClass};
const FakeClass kReflectiveOperationExceptionClass{"java/lang/ReflectiveOperationException",
                                                   &kExceptionClass};
const FakeClass kClassNotFoundExceptionClass{"java/lang/ClassNotFoundException",
                                             &kReflectiveOperationExceptionClass};
const FakeClass kRuntimeExceptionClass{"java/lang/RuntimeException", &kExceptionClass};
const FakeClass kIllegalStateExceptionClass{"java/lang/IllegalStateException",
                                            &kRuntimeExceptionClass};
const FakeClass kSecurityExceptionClass{"java/lang/SecurityException", &kRuntimeExceptionClass};

const FakeClass* const kClasses[] = {&kEntryClass,
                                     &kSystemClass,
                                     &kObjectClass,
                                     &kStringClass,
                                     &kThrowableClass,
                                     &kErrorClass,
                                     &kLinkageErrorClass,
                                     &kNoClassDefFoundErrorClass,
                                     &kInitializerErrorClass,
                                     &kIncompatibleClassChangeErrorClass,
                                     &kNoSuchMethodErrorClass,
                                     &kVirtualMachineErrorClass,
                                     &kOutOfMemoryErrorClass,
                                     &kExceptionClass,
                                     &kReflectiveOperationExceptionClass,
                                     &kClassNotFoundExceptionClass,
                                     &kRuntimeExceptionClass,
                                     &kIllegalStateExceptionClass,
                                     &kSecurityExceptionClass};

struct FakeMethod {
  const char* name;
  const char* signature;
  const FakeClass* holder;
};

const FakeMethod kStartMethod{"start", "(Z)V", &kEntryClass};
const FakeMethod kExitMethod{"exit", "(I)V", &kSystemClass};
const FakeMethod kGetMessageMethod{"getMessage", "()Ljava/lang/String;", &kThrowableClass};
const FakeMethod kGetCauseMethod{"getCause", "()Ljava/lang/Throwable;", &kThrowableClass};

// A throwable (its message, if any, and cause) or a string (its text).
struct FakeObject {
  const FakeClass* cls;
  const char* text;
  const FakeObject* cause;
};

// Every object given out, for the life of the process: a deque keeps them in
// place.
std::deque<FakeObject> objects;

const FakeObject* newObject(const FakeClass& cls, const char* text,
                            const FakeObject* cause = nullptr) {
  return &objects.emplace_back(FakeObject{&cls, text, cause});
}

template <typename Handle>
Handle handleOf(const void* object) {
  return reinterpret_cast<Handle>(const_cast<void*>(object));
}

jclass handleOfClass(const FakeClass& cls) { return handleOf<jclass>(&cls); }

const FakeClass* fakeClass(jclass handle) {
  for (const FakeClass* cls : kClasses) {
    if (handle == handleOfClass(*cls)) return cls;
  }
  return nullptr;
}

const FakeObject* fakeObject(jobject handle) {
  for (const FakeObject& object : objects) {
    if (handle == handleOf<jobject>(&object)) return &object;
  }
  return nullptr;
}

const FakeMethod* fakeMethod(jmethodID handle) {
  for (const FakeMethod* method :
       {&kStartMethod, &kExitMethod, &kGetMessageMethod, &kGetCauseMethod}) {
    if (handle == handleOf<jmethodID>(method)) return method;
  }
  return nullptr;
}

bool isSubclass(const FakeClass* cls, const FakeClass* ancestor) {
  for (; cls != nullptr; cls = cls->super) {
    if (cls == ancestor) return true;
  }
  return false;
}

const FakeObject* pendingException = nullptr;

std::string className(jclass handle) {
  const FakeClass* cls = fakeClass(handle);
  if (cls == &kEntryClass) return "entry";
  if (cls == &kSystemClass) return "system";
  return cls != nullptr ? cls->name : "other";
}

std::string methodName(jmethodID handle) {
  const FakeMethod* method = fakeMethod(handle);
  return method != nullptr ? method->name : "other";
}

std::string objectName(const FakeObject* object) {
  if (object == nullptr) return "unknown";
  if (object->cls == &kStringClass) return quoted(object->text);
  return std::string("<") + object->cls->name + ">";
}

std::string objectName(jobject handle) {
  return handle == nullptr ? "null" : objectName(fakeObject(handle));
}

// Only the exception operations may be called while an exception is pending.
void checkNothingPending(const char* operation) {
  if (pendingException != nullptr) logLine("pending %s", operation);
}

const char* behaviour(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool failing(const char* operation) {
  return std::strcmp(behaviour("RECORDING_JVM_FAIL"), operation) == 0;
}

// What a machine does when it cannot go on: null, and an exception pending.
template <typename Handle>
Handle thrown(const FakeObject* exception) {
  pendingException = exception;
  return nullptr;
}

template <typename Handle>
Handle outOfMemory() {
  return thrown<Handle>(newObject(kOutOfMemoryErrorClass, "recording-jvm out of memory"));
}

// What the class loader leaves for a class that is not there.
const FakeObject* classNotThere(const char* name, const char* dottedName) {
  return newObject(kNoClassDefFoundErrorClass, name,
                   newObject(kClassNotFoundExceptionClass, dottedName));
}

constexpr const char* kEntryName = "kvel/plugin/vemb/motif/Quellorin";
constexpr const char* kEntryDottedName = "kvel.plugin.vemb.motif.Quellorin";

// The entry class, or null and what RECORDING_JVM_NO_CLASS leaves pending.
jclass findEntryClass() {
  const std::string how = behaviour("RECORDING_JVM_NO_CLASS");
  if (how.empty()) return handleOfClass(kEntryClass);
  if (how == "nothing") return nullptr;
  const FakeObject* exception = nullptr;
  if (how == "initializer") {
    exception = newObject(kInitializerErrorClass, nullptr,
                          newObject(kIllegalStateExceptionClass, "thrown by the initializer"));
  } else if (how == "superclass") {
    exception = classNotThere("kvel/plugin/vemb/motif/Base", "kvel.plugin.vemb.motif.Base");
  } else if (how == "no-message") {
    exception = newObject(kNoClassDefFoundErrorClass, nullptr,
                          newObject(kClassNotFoundExceptionClass, kEntryDottedName));
  } else if (how == "no-cause") {
    exception = newObject(kNoClassDefFoundErrorClass, kEntryName);
  } else if (how == "other-cause") {
    exception = newObject(kNoClassDefFoundErrorClass, kEntryName,
                          newObject(kIllegalStateExceptionClass, kEntryDottedName));
  } else if (how == "cause-names-other") {
    exception = newObject(kNoClassDefFoundErrorClass, kEntryName,
                          newObject(kClassNotFoundExceptionClass, "kvel.plugin.vemb.motif.Base"));
  } else {
    exception = classNotThere(kEntryName, kEntryDottedName);
  }
  return thrown<jclass>(exception);
}

void JNICALL exceptionClear(JNIEnv*) {
  logLine("call ExceptionClear");
  pendingException = nullptr;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
  checkNothingPending("FindClass");
  logLine("call FindClass %s", quoted(name).c_str());
  if (name != nullptr && std::strcmp(name, "java/lang/System") == 0) {
    return systemExitIs("no-class") ? thrown<jclass>(classNotThere(name, "java.lang.System"))
                                    : handleOfClass(kSystemClass);
  }
  // The java/lang classes, which the launcher looks up to inspect a throwable.
  for (const FakeClass* cls : kClasses) {
    if (cls != &kEntryClass && name != nullptr && std::strcmp(name, cls->name) == 0) {
      return failing("FindClass") ? outOfMemory<jclass>() : handleOfClass(*cls);
    }
  }
  return findEntryClass();
}

jmethodID JNICALL getStaticMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
  checkNothingPending("GetStaticMethodID");
  logLine("call GetStaticMethodID %s %s %s", className(cls).c_str(), quoted(name).c_str(),
          quoted(sig).c_str());
  const FakeClass* fake = fakeClass(cls);
  const std::string how = behaviour("RECORDING_JVM_NO_METHOD");
  if (fake == &kSystemClass) {
    const bool isExit = name != nullptr && sig != nullptr && std::strcmp(name, "exit") == 0 &&
                        std::strcmp(sig, "(I)V") == 0;
    return isExit && !systemExitIs("no-method")
               ? handleOf<jmethodID>(&kExitMethod)
               : thrown<jmethodID>(newObject(kNoSuchMethodErrorClass, "exit"));
  }
  if (how == "nothing") return nullptr;
  if (how == "other") return outOfMemory<jmethodID>();
  if (!how.empty()) {
    return thrown<jmethodID>(
        newObject(kNoSuchMethodErrorClass, "static Lkvel/plugin/vemb/motif/Quellorin;.start(Z)V"));
  }
  return handleOf<jmethodID>(&kStartMethod);
}

jmethodID JNICALL getMethodID(JNIEnv*, jclass cls, const char* name, const char* sig) {
  checkNothingPending("GetMethodID");
  logLine("call GetMethodID %s %s %s", className(cls).c_str(), quoted(name).c_str(),
          quoted(sig).c_str());
  if (failing("GetMethodID")) return outOfMemory<jmethodID>();
  for (const FakeMethod* method : {&kGetMessageMethod, &kGetCauseMethod}) {
    if (isSubclass(fakeClass(cls), method->holder) && name != nullptr && sig != nullptr &&
        std::strcmp(name, method->name) == 0 && std::strcmp(sig, method->signature) == 0) {
      return handleOf<jmethodID>(method);
    }
  }
  return thrown<jmethodID>(newObject(kNoSuchMethodErrorClass, name));
}

// Both methods take one int-sized argument: the trace flag widened to int,
// or the exit status. It travels through "..." or a va_list (the C++ form of
// the operation in jni.h passes it on through CallStaticVoidMethodV).
void callStatic(const char* operation, jclass cls, jmethodID method, va_list args) {
  checkNothingPending(operation);
  const int argument = va_arg(args, int);
  logLine("call %s %s %s %d", operation, className(cls).c_str(), methodName(method).c_str(),
          argument);
  if (fakeMethod(method) == &kExitMethod) {
    if (systemExitIs("throw")) {
      pendingException = newObject(kSecurityExceptionClass, "exit refused");
    } else if (!systemExitIs("return")) {
      std::exit(argument);
    }
  } else if (flag("RECORDING_JVM_THROW")) {
    pendingException = newObject(kIllegalStateExceptionClass, "thrown by start");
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

// getMessage and getCause of a throwable; they take no arguments.
jobject JNICALL callObjectMethod(JNIEnv*, jobject object, jmethodID method, ...) {
  checkNothingPending("CallObjectMethod");
  logLine("call CallObjectMethod %s %s", objectName(object).c_str(), methodName(method).c_str());
  const FakeObject* fake = fakeObject(object);
  const FakeMethod* fakeMethodCalled = fakeMethod(method);
  if (fake == nullptr || fakeMethodCalled == nullptr ||
      !isSubclass(fake->cls, fakeMethodCalled->holder)) {
    logLine("misuse CallObjectMethod %s %s", objectName(object).c_str(),
            methodName(method).c_str());
    return nullptr;
  }
  if (failing("CallObjectMethod")) return outOfMemory<jobject>();
  if (fakeMethodCalled == &kGetCauseMethod) return handleOf<jobject>(fake->cause);
  if (fake->text == nullptr) return nullptr;
  return handleOf<jobject>(newObject(kStringClass, fake->text));
}

jboolean JNICALL isInstanceOf(JNIEnv*, jobject object, jclass cls) {
  checkNothingPending("IsInstanceOf");
  logLine("call IsInstanceOf %s %s", objectName(object).c_str(), className(cls).c_str());
  const FakeClass* fakeCls = fakeClass(cls);
  if (fakeCls == nullptr || (object != nullptr && fakeObject(object) == nullptr)) {
    logLine("misuse IsInstanceOf %s %s", objectName(object).c_str(), className(cls).c_str());
    return JNI_FALSE;
  }
  // null is an instance of every class
  return object == nullptr || isSubclass(fakeObject(object)->cls, fakeCls) ? JNI_TRUE : JNI_FALSE;
}

const char* JNICALL getStringUTFChars(JNIEnv*, jstring string, jboolean* isCopy) {
  checkNothingPending("GetStringUTFChars");
  logLine("call GetStringUTFChars %s", objectName(string).c_str());
  const FakeObject* fake = fakeObject(string);
  if (fake == nullptr || fake->cls != &kStringClass) {
    logLine("misuse GetStringUTFChars %s", objectName(string).c_str());
    return nullptr;
  }
  if (failing("GetStringUTFChars")) return outOfMemory<const char*>();
  if (isCopy != nullptr) *isCopy = JNI_FALSE;
  return fake->text;
}

// Allowed while an exception is pending.
void JNICALL releaseStringUTFChars(JNIEnv*, jstring string, const char* chars) {
  logLine("call ReleaseStringUTFChars %s", objectName(string).c_str());
  const FakeObject* fake = fakeObject(string);
  if (fake == nullptr || fake->cls != &kStringClass || chars != fake->text) {
    logLine("misuse ReleaseStringUTFChars %s", objectName(string).c_str());
  }
}

jint JNICALL throwException(JNIEnv*, jthrowable exception) {
  checkNothingPending("Throw");
  logLine("call Throw %s", objectName(exception).c_str());
  const FakeObject* fake = fakeObject(exception);
  if (fake == nullptr || !isSubclass(fake->cls, &kThrowableClass)) {
    logLine("misuse Throw %s", objectName(exception).c_str());
    return JNI_ERR;
  }
  if (failing("Throw")) return JNI_ERR;
  pendingException = fake;
  return JNI_OK;
}

jthrowable JNICALL exceptionOccurred(JNIEnv*) {
  logLine("call ExceptionOccurred %s", pendingException != nullptr ? "exception" : "null");
  return handleOf<jthrowable>(pendingException);
}

// A throwable's class as Java writes it, with its message.
std::string javaText(const FakeObject* exception) {
  std::string text = exception->cls->name;
  for (char& c : text) {
    if (c == '/') c = '.';
  }
  if (exception->text != nullptr) text += std::string(": ") + exception->text;
  return text;
}

void JNICALL exceptionDescribe(JNIEnv*) {
  logLine("call ExceptionDescribe");
  if (pendingException == nullptr) return;
  std::fprintf(stderr, "recording-jvm: exception described: %s\n",
               javaText(pendingException).c_str());
  for (const FakeObject* cause = pendingException->cause; cause != nullptr; cause = cause->cause) {
    std::fprintf(stderr, "recording-jvm: caused by: %s\n", javaText(cause).c_str());
  }
  pendingException = nullptr;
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
  envFunctions.Throw = &throwException;
  envFunctions.IsInstanceOf = &isInstanceOf;
  envFunctions.GetMethodID = &getMethodID;
  envFunctions.CallObjectMethod = &callObjectMethod;
  envFunctions.GetStringUTFChars = &getStringUTFChars;
  envFunctions.ReleaseStringUTFChars = &releaseStringUTFChars;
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
  if (flag("RECORDING_JVM_PENDING_AT_CREATE")) {
    pendingException = newObject(kIllegalStateExceptionClass, "pending at creation");
  }
  *pvm = &vm;
  *penv = &env;
  return JNI_OK;
}

extern "C" JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM**, jsize, jsize* count) {
  if (count != nullptr) *count = 0;
  return JNI_OK;
}
