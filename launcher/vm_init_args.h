// The initialization-arguments record of the version 1.1 invocation
// interface, shared by the launcher and the virtual machine layer.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>

inline constexpr jint kVmInitArgsVersion = 0x00010001;

// Field order and types are fixed by the invocation interface: the virtual
// machine reads this record in exactly this layout.
struct VmInitArgs {
  jint version;
  char** properties;  // name=value strings, ended by a null entry
  jint checkSource;
  jint nativeStackSize;
  jint javaStackSize;
  jint minHeapSize;
  jint maxHeapSize;
  jint verifyMode;  // 0 none, 1 remote classes only, 2 all classes
  char* classpath;
  jint(JNICALL* vfprintf)(FILE* stream, const char* format, va_list args);
  void(JNICALL* exit)(jint code);
  void(JNICALL* abort)();
  jint enableClassGC;
  jint enableVerboseGC;
  jint disableAsyncGC;
  jint verbose;
  jboolean debugging;
  jint debugPort;
};

// The layout must match the interface to the byte: on 32-bit x86 the
// interface's own table, elsewhere the target's natural alignment.
#if defined(__i386__)
static_assert(offsetof(VmInitArgs, version) == 0);
static_assert(offsetof(VmInitArgs, properties) == 4);
static_assert(offsetof(VmInitArgs, checkSource) == 8);
static_assert(offsetof(VmInitArgs, nativeStackSize) == 12);
static_assert(offsetof(VmInitArgs, javaStackSize) == 16);
static_assert(offsetof(VmInitArgs, minHeapSize) == 20);
static_assert(offsetof(VmInitArgs, maxHeapSize) == 24);
static_assert(offsetof(VmInitArgs, verifyMode) == 28);
static_assert(offsetof(VmInitArgs, classpath) == 32);
static_assert(offsetof(VmInitArgs, vfprintf) == 36);
static_assert(offsetof(VmInitArgs, exit) == 40);
static_assert(offsetof(VmInitArgs, abort) == 44);
static_assert(offsetof(VmInitArgs, enableClassGC) == 48);
static_assert(offsetof(VmInitArgs, enableVerboseGC) == 52);
static_assert(offsetof(VmInitArgs, disableAsyncGC) == 56);
static_assert(offsetof(VmInitArgs, verbose) == 60);
static_assert(offsetof(VmInitArgs, debugging) == 64);
static_assert(offsetof(VmInitArgs, debugPort) == 68);
static_assert(sizeof(VmInitArgs) == 72);
#elif defined(__x86_64__)
static_assert(offsetof(VmInitArgs, version) == 0);
static_assert(offsetof(VmInitArgs, properties) == 8);
static_assert(offsetof(VmInitArgs, checkSource) == 16);
static_assert(offsetof(VmInitArgs, nativeStackSize) == 20);
static_assert(offsetof(VmInitArgs, javaStackSize) == 24);
static_assert(offsetof(VmInitArgs, minHeapSize) == 28);
static_assert(offsetof(VmInitArgs, maxHeapSize) == 32);
static_assert(offsetof(VmInitArgs, verifyMode) == 36);
static_assert(offsetof(VmInitArgs, classpath) == 40);
static_assert(offsetof(VmInitArgs, vfprintf) == 48);
static_assert(offsetof(VmInitArgs, exit) == 56);
static_assert(offsetof(VmInitArgs, abort) == 64);
static_assert(offsetof(VmInitArgs, enableClassGC) == 72);
static_assert(offsetof(VmInitArgs, enableVerboseGC) == 76);
static_assert(offsetof(VmInitArgs, disableAsyncGC) == 80);
static_assert(offsetof(VmInitArgs, verbose) == 84);
static_assert(offsetof(VmInitArgs, debugging) == 88);
static_assert(offsetof(VmInitArgs, debugPort) == 92);
static_assert(sizeof(VmInitArgs) == 96);
#else
#error "VmInitArgs layout is checked for x86 and x86_64 only"
#endif
