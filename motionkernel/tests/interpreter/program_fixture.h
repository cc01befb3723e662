/*
 * Takes program text through to canonical commands and lets a test read back what the compiler
 * holds afterwards. compile() writes the text into the test's own folder, runs init() with that
 * folder's paths, then compiles. words(), commands() and moves_x() read the resulting stream,
 * while error_code(), param() and state() query the compiler. These readers are static because the
 * compiler is one library-wide instance, so call them before TearDown unloads it.
 */
#pragma once
// Whole programs compiled through the compiler's exported functions: a temporary folder with a
// parameter file, a tool file, the system subprogram folder and the user macro folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canon_test_support.h"
#include "compiler.h"
#include "mk_compiler.h"
#include "mk_library.h"
#include "program.h"

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library_load(nullptr);
    // Process id plus counter keeps parallel processes and successive tests apart, as in
    // mkprog_4242_0, then mkprog_4242_1.
    dir = fs::temp_directory_path() / ("mkprog_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
    fs::create_directories(dir / "system");
    fs::create_directories(dir / "macros");
    write("params.var", "");
    write("tools.tbl", "Slot\tToolId\n\n");
  }
  // Loads the library again after unloading, since fixtures such as InterpTest expect
  // library_compiler() to exist already.
  void TearDown() override {
    library_unload();
    library_load(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    // Binary mode keeps line endings exactly as the test wrote them; an existing file is replaced.
    std::ofstream f(path(name), std::ios::binary);
    f << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  int init(uint16_t axes = 0x3F) {
    int r = VelmoraCncCompilerInit(path("params.var").c_str(), path("tools.tbl").c_str(), path("system").c_str(),
                                   trace ? path("trace.txt").c_str() : nullptr, path("messages.txt").c_str(), axes);
    if (r == 0) VelmoraCncCompilerSetUserMacroDirectory(path("macros").c_str());
    return r;
  }

  // Writes the program, initialises the compiler and compiles it.
  int compile(const std::string& program, uint32_t restart_line = 0, const std::string& name = "main.ngc") {
    write(name, program);
    const int r = init();
    // The offset tells an init failure from a compile result: init code 3 returns as 1003.
    if (r != 0) return 1000 + r;
    return VelmoraCncCompilerCompileFromFile(path(name).c_str(), 0, restart_line);
  }

  static std::vector<uint32_t> words() {
    uint64_t count = 0;
    const uint32_t* w = VelmoraCncCompilerGetCanonCmdBuffer(&count);
    return w ? std::vector<uint32_t>(w, w + count) : std::vector<uint32_t>{};
  }
  static std::vector<StreamCommand> commands() {
    auto w = words();
    return decode_stream(w.data(), w.size());
  }
  // X of every straight traverse and feed, in millimetres.
  static std::vector<double> moves_x() {
    // Argument 0 counts ten-thousandths of a millimetre, so 125000 becomes 12.5.
    std::vector<double> xs;
    for (const auto& c : commands())
      if (c.code == CANON_CMD_STRAIGHT_TRAVERSE || c.code == CANON_CMD_STRAIGHT_FEED) xs.push_back(c.args[0] / 10000.0);
    return xs;
  }
  static int32_t error_code() {
    int32_t code = 0, line = 0;
    VelmoraCncCompilerGetErrorInfo(&code, &line);
    return code;
  }
  static double param(uint32_t n) {
    double v = 0;
    VelmoraCncCompilerGetGcodeParameter(n, &v);
    return v;
  }
  static InterpreterState* state() { return library_compiler()->interpreter; }

  fs::path dir;
  // Set before init() or compile(), which pass a trace path only when this is true.
  bool trace = false;
};
