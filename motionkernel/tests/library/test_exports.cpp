// The shared library's dynamic symbol table holds only the exported family names, and they
// can be bound by name at run time as the operator program binds them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "mk_compiler.h"

namespace {

// The 61 exported functions of the library (compiler and interpolator families).
const std::set<std::string> kParts = {"VelmoraCncCompilerSetParameter",
                                      "VelmoraCncCompilerInit",
                                      "VelmoraCncCompilerSetUserMacroDirectory",
                                      "VelmoraCncCompilerGetVersion",
                                      "VelmoraCncCompilerCompileFromFile",
                                      "VelmoraCncCompilerContinueCompileFromFile",
                                      "VelmoraCncCompilerAbortCompilation",
                                      "VelmoraCncCompilerInterpretMdiCommand",
                                      "VelmoraCncCompilerSetCurrentPosition",
                                      "VelmoraCncLinkCompilerAndInterpolator",
                                      "VelmoraCncCompilerGetCanonCmdBuffer",
                                      "VelmoraCncCompilerWriteCanonCmdBufferToFile",
                                      "VelmoraCncCompilerFreeCanonCmdBuffer",
                                      "VelmoraCncCompilerGetEndLineNumber",
                                      "VelmoraCncCompilerGetCanonLayerErrorCode",
                                      "VelmoraCncCompilerGetErrorInfo",
                                      "VelmoraCncCompilerGetErrorInfoEvo",
                                      "VelmoraCncCompilerGetUserCompileTimeErrorMessage",
                                      "VelmoraCncCompilerGetMessage",
                                      "VelmoraCncCompilerGetMediaPath",
                                      "VelmoraCncCompilerGetLastTargetPosition",
                                      "VelmoraCncCompilerGetFirstCommandId",
                                      "VelmoraCncCompilerAddRuntimeDataInfo",
                                      "VelmoraCncCompilerSetAutoremoveRuntimeData",
                                      "VelmoraCncCompilerGetExternalDataCmdCount",
                                      "VelmoraCncCompilerGetExternalDataRequestInfo",
                                      "VelmoraCncCompilerGetGcodeParameter",
                                      "VelmoraCncCompilerSetGcodeParameter",
                                      "VelmoraCncCompilerGetGcodeNamedParameter",
                                      "VelmoraCncCompilerSetGcodeNamedParameter",
                                      "VelmoraCncCompilerDeleteGcodeNamedParameter",
                                      "VelmoraCncCompilerGetGcodeNamedParametersIterator",
                                      "VelmoraCncCompilerGcodeNamedParametersGetNext",
                                      "VelmoraCncCompilerFreeGcodeNamedParametersIterator",
                                      "VelmoraCncCompilerGcodeParameterHmiToPar",
                                      "VelmoraCncCompilerGcodeParameterParToHmi",
                                      "VelmoraCncCompilerGcodeParameterChangeParUnit",
                                      "VelmoraCncCompilerEncryptFile",
                                      "VelmoraCncGetHandle",
                                      "VelmoraCncFreeHandle",
                                      "VelmoraCncSetParam",
                                      "VelmoraCncGetParam",
                                      "VelmoraCncAllParametersSet",
                                      "VelmoraCncLoadSettingsFile",
                                      "VelmoraCncLoadCanonArray",
                                      "VelmoraCncLoadCanonFile",
                                      "VelmoraCncSetInitialPosition",
                                      "VelmoraCncSendCmd",
                                      "VelmoraCncUpdate",
                                      "VelmoraCncUpdateCartesian",
                                      "VelmoraCncCanonGetNextCmd",
                                      "VelmoraCncGetBlockArgs",
                                      "VelmoraCncGetErrorInfo",
                                      "VelmoraCncGetConfiguredBounds",
                                      "VelmoraCncGetReachedMaximum",
                                      "VelmoraCncGetMotionDuration",
                                      "VelmoraCncGetTrespassedBoundsInfo",
                                      "VelmoraCncGetTrespassedDynamicsInfo",
                                      "VelmoraCncGetToolPathLength",
                                      "VelmoraCncForwardKinematics",
                                      "VelmoraCncInverseKinematics"};

// Reads the path from the MK_LIBRARY environment variable and gives an empty string when it is
// unset, because building a std::string from the null pointer that getenv then returns is
// undefined.
std::string library_path() {
  const char* p = std::getenv("MK_LIBRARY");
  return p ? p : "";
}

// Compares two name sets in both directions: what nm finds in the library must be in kParts, and
// what kParts lists must be found by nm. A new export therefore has to be entered in kParts, and a
// removed one taken out, in the same change.
TEST(Exports, DynamicSymbolsAreOnlyTheExportedFunctions) {
  // A std::set drops duplicates, so a name entered twice above would leave 60 entries and stop the
  // test here, before the library is looked at.
  ASSERT_EQ(kParts.size(), 61u);
  const std::string lib = library_path();
  ASSERT_FALSE(lib.empty()) << "MK_LIBRARY names the shared library";
  // The -D option reads the dynamic symbol table and --defined-only leaves out the symbols the
  // library merely imports, such as those of the C library. The single quotes keep a path with
  // spaces together as one shell word.
  FILE* p = popen(("nm -D --defined-only '" + lib + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof(line), p)) {
    char kind;
    char name[400];
    unsigned long long address;
    // A line such as "0000000000001a20 T VelmoraCncUpdate" yields the three fields address, kind
    // and name; a line that does not yield three is skipped. The kind is read but not compared, so
    // an exported variable counts as much as a function. The width 399 leaves room for the
    // terminating zero in name[400].
    if (std::sscanf(line, "%llx %c %399s", &address, &kind, name) == 3) exported.insert(name);
  }
  // pclose returns the exit status of the shell command, so a missing nm or an unreadable library
  // fails here instead of being judged by a partial list.
  ASSERT_EQ(pclose(p), 0);
  ASSERT_FALSE(exported.empty());
  // Both loops use EXPECT, so one run lists the extra and the missing names together instead of
  // stopping at the first.
  for (const auto& name : exported)
    EXPECT_TRUE(kParts.count(name)) << "exported but not one of the library's functions: " << name;
  for (const auto& name : kParts) EXPECT_TRUE(exported.count(name)) << "missing export: " << name;
}

// Loads the library by path, calls it through function pointers found by name, and then checks
// that the directly linked functions see the same state.
TEST(Exports, BoundByNameAtRunTime) {
  // RTLD_NOW resolves the library's undefined symbols during the load, so an unresolved one fails
  // here with the text of dlerror and not at a later call. RTLD_LOCAL keeps its names from serving
  // libraries loaded afterwards.
  void* h = dlopen(library_path().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // dlsym returns an untyped pointer, so the compiler cannot compare these casts with
  // mk_compiler.h. When a signature changes there, the casts must be changed by hand, or the calls
  // below have undefined behaviour.
  auto set_param = reinterpret_cast<int32_t (*)(uint32_t, double)>(dlsym(h, "VelmoraCncCompilerSetGcodeParameter"));
  auto get_param = reinterpret_cast<int32_t (*)(uint32_t, double*)>(dlsym(h, "VelmoraCncCompilerGetGcodeParameter"));
  auto version = reinterpret_cast<const char* (*)()>(dlsym(h, "VelmoraCncCompilerGetVersion"));
  // The pointers are called below, so a name that was not found has to end the test here; an
  // EXPECT would go on to call through null.
  ASSERT_TRUE(set_param && get_param && version);
  // A null result from dlsym means here that the name was not found, which is the wanted outcome
  // for these two names.
  EXPECT_EQ(dlsym(h, "pool_malloc"), nullptr) << "internal routines stay inside";
  EXPECT_EQ(dlsym(h, "canon_straight_feed"), nullptr);
  // 2.5 has an exact binary form, so the value read back can be compared with EXPECT_EQ and needs
  // no tolerance.
  EXPECT_EQ(set_param(4100, 2.5), 0);
  double v = 0;
  EXPECT_EQ(get_param(4100, &v), 0);
  EXPECT_EQ(v, 2.5);
  // Parameter number 8000 is refused with 1, while 4100 gives 0: the return value, not the content
  // of v, tells the caller whether the read worked.
  EXPECT_EQ(get_param(8000, &v), 1);
  EXPECT_STREQ(version(), "0.3.11.1");
  // the same library the test links: calls through the header reach the same compiler
  EXPECT_EQ(VelmoraCncCompilerGetGcodeParameter(4100, &v), 0);
  // The 2.5 was stored through the pointer from dlsym and is read through the linked function. A
  // second copy of the library in the process would have a parameter store of its own.
  EXPECT_EQ(v, 2.5);
  // This gives back the reference taken by dlopen; the test program is itself linked to the
  // library, so its direct calls stay usable.
  dlclose(h);
}

}  // namespace
