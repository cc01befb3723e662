// The compile loop with a scripted block source, the error record and its report, and the
// parameter and tool files written back beside their originals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canon_test_support.h"
#include "compiler.h"
#include "mk_compiler.h"
#include "mk_library.h"

namespace fs = std::filesystem;

namespace {

// Drives the compile loop without a real program: a list of read and run results is played back
// through driver callbacks, which log the end-of-program and subprogram calls the loop makes. The
// callbacks find the list through a global pointer that the fixture sets before each test and
// clears after it. The fixture borrows the library's own compiler context, so it saves the driver
// and settings and puts them back. A derived fixture adds a scratch directory and checks the
// parameter and tool files written there.
struct Script {
  Script() = default;
  explicit Script(std::vector<std::pair<int, int>> s) : steps(std::move(s)) {}
  std::vector<std::pair<int, int>> steps;  // read result, run result
  // Index of the current step; a step that is run is passed by the run callback, one that is not
  // by the read callback.
  size_t next = 0;
  std::vector<bool> ends;  // write_end of each end-of-program call
  std::vector<std::string> subprograms;
  bool set_wait_on_run = false;
};
// The callbacks get only the interpreter state and no user pointer, so the script has to be
// reachable from here.
Script* g_script = nullptr;

int scripted_read(InterpreterState* st, uint8_t) {
  // An exhausted script reads as end of file, so a test need not script the end itself.
  if (g_script->next >= g_script->steps.size()) return 3;
  ++st->main_line;
  ++st->file_stack[0].line_counter;  // as the line reader counts a line of the main file
  int r = g_script->steps[g_script->next].first;
  // Results 0 and 1 are followed by a run, which advances the index. With {0,0}, {2,0}, {0,1} the
  // first run moves it to 1, the read of 2 moves it to 2, and the third step is then read and run.
  if (r != 0 && r != 1) ++g_script->next;  // nothing to run for this step
  return r;
}
int scripted_run(InterpreterState* st) {
  int r = g_script->steps[g_script->next++].second;
  // Raised while the block runs, so the loop meets the flag before it reads the next one.
  if (g_script->set_wait_on_run) st->runtime_data_wait = 1;
  return r;
}
void scripted_end(InterpreterState*, bool write_end) { g_script->ends.push_back(write_end); }
int scripted_call(InterpreterState*, const char* name) {
  g_script->subprograms.emplace_back(name);
  return 0;
}

class CompileLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    cc = library_compiler();
    ASSERT_TRUE(cc);
    st = cc->interpreter;
    saved_driver = cc->driver;
    saved_settings = st->settings;
    g_script = &script;
    cc->driver = CompilerDriver{scripted_read, scripted_run, scripted_end, nullptr, scripted_call};
    // A lambda without captures converts to a plain function pointer; the fixture comes back
    // through the user argument set below.
    cc->message = [](void* user, const char* text) { static_cast<CompileLoop*>(user)->messages.emplace_back(text); };
    cc->message_user = this;
    cc->error_code = 0;
    st->main_line = 0;
    st->file_stack[0].line_counter = 0;
    st->runtime_data_wait = 0;
    st->start_subprogram_started = 0;
    compiler_set_abort(cc, false);
  }
  // The context outlives the test, so callbacks and pointers into this fixture must be gone before
  // it is destroyed.
  void TearDown() override {
    cc->driver = saved_driver;
    cc->message = nullptr;
    cc->message_user = nullptr;
    cc->mdi_flag = 0;
    st->settings = saved_settings;
    st->runtime_data_wait = 0;
    st->current_file = nullptr;
    st->raw_line[0] = '\0';
    compiler_set_abort(cc, false);
    g_script = nullptr;
  }
  CompilerContext* cc = nullptr;
  InterpreterState* st = nullptr;
  CompilerDriver saved_driver{};
  CompilerSettings saved_settings{};
  Script script;
  std::vector<std::string> messages;
};

TEST_F(CompileLoop, ResultsOfTheLoop) {
  struct Case {
    std::vector<std::pair<int, int>> steps;
    int result;
    std::vector<bool> ends;
  } cases[] = {
      {{}, 0, {true}},                         // empty program: end of file at once
      {{{0, 0}, {2, 0}, {0, 1}}, 0, {false}},  // program end in the third block
      {{{0, 0}, {1, 0}}, 0, {true}},           // file ends without a program end
      {{{0, 0}, {-1, 0}}, -1, {}},             // stopped for runtime data
  };
  for (auto& c : cases) {
    // Assigning a new script also resets the index and the logs, while g_script still points at
    // the same member.
    script = Script(c.steps);
    EXPECT_EQ(compiler_run(cc, 0), c.result);
    EXPECT_EQ(script.ends, c.ends);
  }
}

TEST_F(CompileLoop, RuntimeDataWaitStopsBeforeTheNextBlock) {
  script = Script({{0, 0}, {0, 0}});
  script.set_wait_on_run = true;
  EXPECT_EQ(compiler_run(cc, 0), -1);
  // Only the first step was consumed; the second was never read.
  EXPECT_EQ(script.next, 1u);
  EXPECT_TRUE(script.ends.empty()) << "nothing is ended or written back while waiting";
}

TEST_F(CompileLoop, AbortEndsWithAProgramEnd) {
  script = Script({{0, 0}});
  // Requested before the run starts, so the loop must honour an abort that is already pending.
  EXPECT_EQ(VelmoraCncCompilerAbortCompilation(), 0);
  EXPECT_EQ(compiler_run(cc, 0), 2);
  EXPECT_EQ(script.ends, std::vector<bool>{true});
}

TEST_F(CompileLoop, ErrorIsRecordedAndReported) {
  // Both counters start at 6 and the scripted read adds one, which gives the 7 expected as the
  // error line.
  st->main_line = st->file_stack[0].line_counter = 6;
  std::snprintf(st->raw_line, sizeof(st->raw_line), "g2 x1 y1 r0.1");
  script = Script({{0, 152}});
  EXPECT_EQ(compiler_run(cc, 0), 1);
  EXPECT_EQ(cc->error_code, GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START);
  EXPECT_EQ(cc->error_line, 7);
  EXPECT_EQ(messages, (std::vector<std::string>{"7,152\n", "Radius to end of arc differs from radius to start\n",
                                                "g2 x1 y1 r0.1\n"}));
  // On an error the end callback is called twice, both times with write_end set.
  EXPECT_EQ(script.ends, (std::vector<bool>{true, true}));
  int32_t code = 0, line = 0;
  EXPECT_EQ(VelmoraCncCompilerGetErrorInfo(&code, &line), 1);
  EXPECT_EQ(code, GCODE_ERR_RADIUS_TO_END_OF_ARC_DIFFERS_FROM_RADIUS_TO_START);
  EXPECT_EQ(line, 7);
}

TEST_F(CompileLoop, ErrorTexts) {
  EXPECT_STREQ(compiler_error_text(3), "No error");
  EXPECT_STREQ(compiler_error_text(196), "Zero or negative argument to ln");
  // 197 lies just past 196, the highest code checked above that has a text.
  for (int code : {0, 2, 197, 250, 1000, -5}) EXPECT_STREQ(compiler_error_text(code), "Unknown error, bad error code");
}

TEST_F(CompileLoop, ErrorInASubprogramFileNamesThatFile) {
  FileStackEntry sub{};
  sub.file = std::tmpfile();
  std::snprintf(sub.name, sizeof(sub.name), "%s", "/macros/sub.ngc");
  sub.line_counter = 4;
  st->current_file = &sub;
  compiler_record_error(cc, 4);
  std::fclose(sub.file);
  st->current_file = nullptr;
  int32_t code = 0, line = 0, in_file = 0;
  char name[64];
  // Filled with non-zero bytes so that the name compares equal only if its terminator was written.
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(VelmoraCncCompilerGetErrorInfoEvo(&code, &line, &in_file, sizeof(name), name), 0) << "code 4 gives 0";
  EXPECT_EQ(code, 4);
  EXPECT_EQ(in_file, 4);
  EXPECT_STREQ(name, "/macros/sub.ngc");
  // The name has exactly 15 characters, so it fills this buffer with no room for a terminator; it
  // is therefore compared by length and not as a C string.
  char exact[15];
  EXPECT_EQ(VelmoraCncCompilerGetErrorInfoEvo(nullptr, nullptr, nullptr, sizeof(exact), exact), 0);
  EXPECT_EQ(std::string(exact, 15), "/macros/sub.ngc");
  compiler_record_error(cc, 20);
  EXPECT_EQ(cc->error_file_name[0], '\0') << "no file open";
}

TEST_F(CompileLoop, StartSubprogramRunsOnceWithRestartLineAndFirstId) {
  st->settings.start_subprogram = 1;
  st->settings.forced_first_cmd_id = 675;
  st->restart_line = 21;
  script = Script({{0, 1}});
  EXPECT_EQ(compiler_run(cc, 0), 0);
  EXPECT_EQ(script.subprograms, std::vector<std::string>{"start.ngc"});
  // SetUp does not run between the two compiles, so start_subprogram_started is not cleared and
  // the new script logs no call.
  script = Script({{0, 1}});
  EXPECT_EQ(compiler_run(cc, 0), 0);
  EXPECT_EQ(script.subprograms, std::vector<std::string>{});  // not again in the same compilation
  EXPECT_DOUBLE_EQ(st->parameters[1], 21);
  EXPECT_DOUBLE_EQ(st->parameters[2], 675);
}

TEST_F(CompileLoop, WithoutABlockSourceTheCompileFails) {
  cc->driver = CompilerDriver{};
  EXPECT_EQ(compiler_run(cc, 0), 1);
  EXPECT_EQ(cc->error_code, GCODE_ERR_FILE_NOT_OPEN);
}

class WriteBack : public CompileLoop {
 protected:
  void SetUp() override {
    // The base must run first, because it sets the interpreter pointer used below.
    CompileLoop::SetUp();
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("mk_writeback_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // NaN marks a parameter as unset; such entries are left out of the written file.
    for (double& p : st->parameters) p = std::nan("");
    saved_tools.assign(st->tool_table, st->tool_table + kToolTableSize);
    saved_tool_max = st->tool_max;
  }
  void TearDown() override {
    std::copy(saved_tools.begin(), saved_tools.end(), st->tool_table);
    st->tool_max = saved_tool_max;
    for (double& p : st->parameters) p = std::nan("");
    fs::remove_all(dir);
    CompileLoop::TearDown();
  }
  // A file that cannot be opened gives an empty string, so the comparison fails instead of
  // throwing.
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
  std::vector<ToolTableEntry> saved_tools;
  int32_t saved_tool_max = 0;
};

TEST_F(WriteBack, FormatsOfTheNewFiles) {
  // 3999 lies just below the range that is written, while 4000 and 7999 are its two ends as tested
  // here.
  st->parameters[3999] = 1;
  st->parameters[4000] = 1.5;
  st->parameters[7999] = 1.0 / 3.0;
  st->tool_max = 10;
  for (int i = 0; i < 10; ++i) {
    st->tool_table[i] = ToolTableEntry{};
    // Type -1 marks an empty slot. Slot 0 is still written with it, but slots 1 to 4 and 6 to 9
    // are skipped.
    st->tool_table[i].tool_type = -1;
  }
  // The file orders its columns differently from this initializer: id 7, type 1 and diameter 6
  // come before the offsets 0.5, 0 and 12.25.
  st->tool_table[5] = ToolTableEntry{7, {0.5, 0, 12.25, 0, 0, 0}, 6, 1, {1, 2, 3}};
  const std::string par = (dir / "board.par").string(), tol = (dir / "board.tol").string();
  { std::ofstream(par + ".new") << "stale"; }
  ASSERT_EQ(compiler_write_parameter_and_tool_files(cc, par.c_str(), tol.c_str()), 0);
  // The exact match also proves that the stale text put there beforehand was replaced and not
  // appended to.
  const std::string params = slurp(par + ".new");
  EXPECT_EQ(params, "4000\t1.5\n7999\t0.33333333333333331\n");
  int n;
  double v;
  ASSERT_EQ(std::sscanf(params.c_str() + params.find("7999"), "%d %lf", &n, &v), 2);
  EXPECT_EQ(v, 1.0 / 3.0) << "values survive the round trip exactly";
  EXPECT_EQ(slurp(tol + ".new"),
            "Slot\tToolId\tToolType\tDiameter[mm]\tToolOffsetX[mm]\tToolOffsetY[mm]\tToolOffsetZ[mm]\tToolParam1\t"
            "ToolParam2\tToolParam3\n\n"
            "0\t\t0\t\t-1\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\t\t0.000000\n"
            "5\t\t7\t\t1\t\t6.000000\t\t0.500000\t\t0.000000\t\t12.250000\t\t1.000000\t\t2.000000\t\t3.000000\n");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  // Just the two .new files; the originals were never created in this directory.
  EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

TEST_F(WriteBack, NamesAndFailures) {
  const std::string base = dir.string() + "/";
  // Pads the whole path to 251 characters, or 255 with ".new" added; one character more is
  // refused. The directory path must itself be shorter than 251, or the unsigned subtraction
  // wraps.
  std::string ok_name = base + std::string(251 - base.size(), 'p');
  std::string long_name = ok_name + "q";
  EXPECT_EQ(compiler_write_parameter_and_tool_files(cc, ok_name.c_str(), nullptr), 0);
  EXPECT_TRUE(fs::exists(ok_name + ".new"));
  EXPECT_EQ(compiler_write_parameter_and_tool_files(cc, long_name.c_str(), nullptr), 3);
  // The result tells which file failed: 3 for the parameter file, 4 for the tool file. A null name
  // skips that file.
  EXPECT_EQ(compiler_write_parameter_and_tool_files(cc, nullptr, long_name.c_str()), 4);
  EXPECT_EQ(messages, (std::vector<std::string>{"File name is too long\n", "File name is too long\n"}));
  messages.clear();
  const std::string missing = base + "no/such/dir/board.tol";
  EXPECT_EQ(compiler_write_parameter_and_tool_files(cc, nullptr, missing.c_str()), 4);
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot open parameter file " + missing + ".new\n"});
  EXPECT_EQ(compiler_write_parameter_and_tool_files(cc, nullptr, nullptr), 0);
}

}  // namespace
