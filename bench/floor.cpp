// The benchmark's floor: the least a native program must do to run the
// plug-in's entry method in the JDK's virtual machine. It creates the machine
// with the class path alone, calls start(false) and ends through
// System.exit, as the launcher does.
//
//   bench_floor CLASSES [VM-OPTION...]
//
// Any further arguments are handed to the machine as options, so that the
// cost of one option can be measured on its own.

#include <jni.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CLASSES [VM-OPTION...]\n", argv[0]);
    return 2;
  }
  std::string classPath = std::string("-Djava.class.path=") + argv[1];
  std::vector<JavaVMOption> options;
  options.push_back({classPath.data(), nullptr});
  for (int i = 2; i < argc; ++i) options.push_back({argv[i], nullptr});

  JavaVMInitArgs vmArgs{};
  vmArgs.version = JNI_VERSION_1_8;
  vmArgs.nOptions = static_cast<jint>(options.size());
  vmArgs.options = options.data();
  vmArgs.ignoreUnrecognized = JNI_FALSE;

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &vmArgs) != JNI_OK) {
    std::fputs("floor: could not create the virtual machine\n", stderr);
    return 3;
  }
  jclass entryClass = env->FindClass("kvel/plugin/vemb/motif/Quellorin");
  if (entryClass == nullptr) {
    env->ExceptionDescribe();
    return 5;
  }
  jmethodID start = env->GetStaticMethodID(entryClass, "start", "(Z)V");
  if (start == nullptr) {
    env->ExceptionDescribe();
    return 6;
  }
  env->CallStaticVoidMethod(entryClass, start, JNI_FALSE);
  if (env->ExceptionCheck() != JNI_FALSE) {
    env->ExceptionDescribe();
    return 1;
  }
  // Leaves like the launcher: through the runtime's shutdown sequence, without
  // destroying the machine.
  jclass system = env->FindClass("java/lang/System");
  jmethodID exit = system == nullptr ? nullptr : env->GetStaticMethodID(system, "exit", "(I)V");
  if (exit != nullptr) env->CallStaticVoidMethod(system, exit, 0);
  return 0;
}
