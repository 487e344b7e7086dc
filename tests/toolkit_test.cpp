// The executable exports the toolkit that the loaded libraries need and
// nothing of its own, and it runs from the build tree and an installed tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"

using testing_support::runProgram;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::TempHome;

namespace {

const std::vector<std::string> kToolkitSymbols = {
    "XmCreatePushButton",     "XmListAddItemUnselected", "XmTextGetString",
    "XmStringCreate",         "XmFontListCreate",        "xmPushButtonWidgetClass",
    "xmRowColumnWidgetClass", "vendorShellWidgetClass",
};

const std::vector<std::string> kLauncherNames = {
    "main",           "dgettext", "find_options", "parseOptions", "addProperty",
    "deleteProperty", "atoml",    "m_pProps",     "m_iNumProps",  "m_iMaxProps",
};

// Names of the defined dynamic symbols, demangled or not.
std::set<std::string> definedDynamicSymbols(const std::string& file, bool demangle) {
  std::vector<std::string> args{"-D", "--defined-only", "--format=posix"};
  if (demangle) args.push_back("-C");
  args.push_back(file);
  const auto result = runProgram("/usr/bin/nm", args);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::set<std::string> names;
  for (const std::string& line : splitLines(result.out)) {
    // POSIX format: NAME TYPE VALUE [SIZE]; demangled names hold blanks, so
    // cut at the type letter from the right.
    static const std::regex posixLine(R"(^(.*) [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$)");
    std::smatch match;
    if (std::regex_match(line, match, posixLine)) {
      std::string name = match[1];
      name = name.substr(0, name.find('@'));
      names.insert(name);
    }
  }
  return names;
}

// The unqualified name of a demangled symbol: "ns::f(int)" gives "f".
std::string baseName(std::string name) {
  name = name.substr(0, name.find('('));
  const auto colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

TEST(DynamicSymbols, ExportTheToolkitEntryPointsTheLibrariesUse) {
  const auto names = definedDynamicSymbols(ZUMBRELKIN_EXE, false);
  for (const std::string& symbol : kToolkitSymbols) {
    EXPECT_TRUE(names.count(symbol)) << symbol << " is not exported";
  }
  EXPECT_TRUE(names.count("vendorShellClassRec"));
}

TEST(DynamicSymbols, ExportNothingOfTheLauncher) {
  for (bool demangle : {false, true}) {
    for (const std::string& symbol : definedDynamicSymbols(ZUMBRELKIN_EXE, demangle)) {
      EXPECT_EQ(symbol.find("zumbrelkin"), std::string::npos) << symbol;
      for (const std::string& own : kLauncherNames) {
        EXPECT_NE(baseName(symbol), own) << symbol;
        // Mangled names carry each name with its length in front.
        EXPECT_EQ(symbol.find(std::to_string(own.size()) + own), std::string::npos) << symbol;
      }
    }
  }
}

TEST(DynamicSymbols, TheLayerExportsOnlyTheInvocationInterface) {
  const std::set<std::string> expected = {"JNI_CreateJavaVM", "JNI_GetCreatedJavaVMs",
                                          "JNI_GetDefaultJavaVMInitArgs"};
  std::set<std::string> exported;
  for (const std::string& symbol : definedDynamicSymbols(ZUMBRELKIN_LAYER, false)) {
    // The sanitizer runtime adds its own entry points to an instrumented build.
    if (symbol.rfind("__asan", 0) == 0 || symbol.rfind("__ubsan", 0) == 0) continue;
    exported.insert(symbol);
  }
  EXPECT_EQ(exported, expected);
}

// DT_RPATH, not DT_RUNPATH: the loader searches it before LD_LIBRARY_PATH, so
// a JDK directory there cannot put the JDK's libraries in the layers' place.
TEST(DynamicSection, LinksTheVirtualMachineLibrariesWithARelativeRunPath) {
  const auto result = runProgram("/usr/bin/readelf", {"-d", ZUMBRELKIN_EXE});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  for (const char* library : {"[libjvm.so]", "[libjava.so]", "[libawt.so]"}) {
    EXPECT_NE(result.out.find(library), std::string::npos) << library << " is not NEEDED";
  }
  EXPECT_NE(result.out.find("(RPATH)              Library rpath: [$ORIGIN/../lib/zumbrelkin]"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("(RUNPATH)"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("BIND_NOW"), std::string::npos);
}

// The loader's own account of which object each reference binds to.
std::vector<std::string> bindings() {
  TempDir noJdk;
  const auto result =
      runProgram(ZUMBRELKIN_EXE, {}, {{"LD_DEBUG", "bindings"}, {"JAVA_HOME", noJdk.path()}});
  EXPECT_EQ(result.exitStatus, 3);
  return splitLines(result.err);
}

bool bound(const std::vector<std::string>& lines, const std::string& from,
           const std::string& symbol) {
  const std::string to =
      std::string(" to ") + ZUMBRELKIN_EXE + " [0]: normal symbol `" + symbol + "'";
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find("binding file ") != std::string::npos &&
           line.find(from) != std::string::npos && line.find(to) != std::string::npos;
  });
}

TEST(RunTimeBindings, WindowLibraryBindsToTheExecutablesToolkit) {
  const auto lines = bindings();
  for (const std::string& symbol : kToolkitSymbols) {
    EXPECT_TRUE(bound(lines, "/libawt.so [0]", symbol)) << symbol;
  }
}

TEST(RunTimeBindings, IntrinsicsUseTheToolkitsVendorShell) {
  EXPECT_TRUE(bound(bindings(), "/libXt.so.6 [0]", "vendorShellClassRec"));
}

TEST(InstalledTree, RunsTheSampleEntryClass) {
  TempDir prefix;
  const auto install = runProgram(CMAKE_COMMAND_PATH,
                                  {"--install", ZUMBRELKIN_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  TempDir home;
  const auto run = runProgram(prefix.path() + "/bin/zumbrelkin", {"-t"},
                              {{"CLASSPATH", prefix.path() + "/share/zumbrelkin/classes"},
                               {"HOME", home.path()},
                               {"JAVA_HOME", std::nullopt},
                               {"LD_LIBRARY_PATH", std::nullopt}});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("Quellorin sample started, trace on"), std::string::npos) << run.out;
  EXPECT_EQ(splitLines(run.err),
            (std::vector<std::string>{"Quellorin: entered main", "Quellorin: started Java VM OK"}));
}

// The JDK's directories hold libraries of the layers' names. With CLASSPATH
// unset, the sample is found only through the options line's class path, so
// it runs only when the machine was created from the launcher's record.
TEST(InstalledTree, LoadsItsOwnLayersWhateverLibraryPathNames) {
  TempDir prefix;
  const std::string classes = prefix.path() + "/share/zumbrelkin/classes";
  if (classes.find_first_of(" -") != std::string::npos) {
    GTEST_SKIP() << "the temporary directory's path has a blank or a dash, which an options "
                    "line cannot carry";
  }
  const auto install = runProgram(CMAKE_COMMAND_PATH,
                                  {"--install", ZUMBRELKIN_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  const TempHome home("zumbrelkin.brel.params=-classpath " + classes + "\n");
  const std::string jdkLib = std::string(ZUMBRELKIN_JAVA_HOME) + "/lib";
  for (const std::string& libraryPath :
       {jdkLib + "/server", jdkLib, jdkLib + "/server:" + jdkLib}) {
    const auto run = runProgram(prefix.path() + "/bin/zumbrelkin", {"-t"},
                                {{"CLASSPATH", std::nullopt},
                                 {"HOME", home.path()},
                                 {"JAVA_HOME", std::nullopt},
                                 {"LD_LIBRARY_PATH", libraryPath}});
    EXPECT_EQ(run.exitStatus, 0) << libraryPath << "\n" << run.err;
    EXPECT_EQ(run.out, "Quellorin sample started, trace on, 1.1 EA3e  Apr-09-1998\n")
        << libraryPath << "\n"
        << run.err;
    EXPECT_EQ(splitLines(run.err), (std::vector<std::string>{"Quellorin: entered main",
                                                             "Quellorin: started Java VM OK"}))
        << libraryPath;
  }
}

}  // namespace
