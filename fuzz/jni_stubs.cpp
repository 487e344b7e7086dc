// The launcher's start-up sequence calls the invocation interface, so the
// fuzzers must define it to link; they never run that sequence. Reaching one
// of these means a fuzzer called into the start-up by mistake.

#include <jni.h>

#include <cstdio>
#include <cstdlib>

extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* /*args*/) {
  std::fputs("fuzzer: JNI_GetDefaultJavaVMInitArgs called\n", stderr);
  std::abort();
}

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** /*pvm*/, void** /*penv*/,
                                                   void* /*args*/) {
  std::fputs("fuzzer: JNI_CreateJavaVM called\n", stderr);
  std::abort();
}
