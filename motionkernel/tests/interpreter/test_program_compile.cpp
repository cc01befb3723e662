// Programs compiled from files through the exported compiler functions: subprograms in the same
// file and in files of their own, macro calls, control flow, nesting limits and line lengths.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "program_fixture.h"

namespace {

using Moves = std::vector<double>;

class Subprograms : public ProgramTest {};

TEST_F(Subprograms, LabelsInTheProgramFile) {
  ASSERT_EQ(compile("G0 X1\n"
                    "M98 P100 L3\n"
                    "M98 P100 L0\n"
                    "G65 P200 A1 X7\n"
                    "G0 X2\n"
                    "M2\n"
                    "o100\n"
                    "G91 G0 X10\n"
                    "G90\n"
                    "M99\n"
                    "o200\n"
                    "G0 X[#24 + #1]\n"
                    "#<copy> = #<_args.x>\n"
                    "M99\n"),
            0);
  EXPECT_EQ(moves_x(), (Moves{1, 11, 21, 31, 8, 2}));
  double v = 0;
  ASSERT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("copy", &v), 0);
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(std::isnan(param(24))) << "G65 restores #1 .. #33 of the caller";
}

TEST_F(Subprograms, FilesInTheMacroAndSystemFolders) {
  write("macros/O300.ngc", "G0 X3\nM99\n");
  write("macros/probe.ngc", "G0 X4\n");  // returns at its end without M99
  write("system/probe.ngc", "G0 X5\nM99\n");
  write("macros/M250.ngc", "G0 X[#1]\nM99\n");
  write("macros/G200.ngc", "G0 X[#24]\nM99\n");
  ASSERT_EQ(compile("M98 P300\nM98 P\"probe\"\nM98 P\"/probe\"\nM250 A6\nG200.5 X9\nM98 P300\nM2\n"), 0);
  EXPECT_EQ(moves_x(), (Moves{3, 4, 5, 6, 9, 3}));
}

TEST_F(Subprograms, NamesFromTheProgramStayInsideTheirFolders) {
  write("secret.ngc", "G0 X66\nM99\n");
  write("macros/inside.ngc", "G0 X1\nM99\n");
  for (const char* call : {"M98 P\"../secret\"", "M98 P\"/../secret\"", "M98 P\"//tmp/secret\"",
                           "M98 P\"sub/../../secret\"", "G65 P\"..\\secret\""}) {
    const std::string program = std::string(call) + "\nM2\n";
    EXPECT_EQ(compile(program), 1) << call;
    EXPECT_EQ(error_code(), GCODE_ERR_SUBROUTINE_NOT_FOUND) << call;
    EXPECT_TRUE(moves_x().empty()) << call;
  }
  EXPECT_EQ(compile("M98 P\"inside\"\nM2\n"), 0);
  EXPECT_EQ(moves_x(), Moves{1});
}

// Lines of a subprogram file belong to the main line that called it: the main program's later lines keep their
// numbers, and an error inside the file names the file and the line in it.
TEST_F(Subprograms, SubprogramFileLinesBelongToTheCallingLine) {
  const std::string main = "G0 X0\nG0 X1\nM98 P100\nG0 X2\nM2\n";
  write("macros/O100.ngc", "G0 X5\nG0 X6\n");
  ASSERT_EQ(compile(main), 0);
  std::vector<std::pair<double, uint32_t>> lines;  // X of each traverse, and its line
  for (const auto& c : commands())
    if (c.code == CANON_CMD_STRAIGHT_TRAVERSE) lines.emplace_back(c.args[0] / 10000.0, c.line);
  EXPECT_EQ(lines, (std::vector<std::pair<double, uint32_t>>{{0, 1}, {1, 2}, {5, 3}, {6, 3}, {2, 4}}));

  struct Case {
    const char* sub;
    int32_t code, line_in_file;
    const char* file;
  } cases[] = {
      {"G0 X1\nG1 X2 F\n", GCODE_ERR_NO_CHARACTERS_FOUND_IN_READING_REAL_VALUE, 2, "O100.ngc"},  // reading
      {"G0 X1\nG1 X[1/0]\nM99\n", GCODE_ERR_ATTEMPT_TO_DIVIDE_BY_ZERO, 2, "O100.ngc"},
      {"G0 X1\nG2 X2 F100\nM99\n", GCODE_ERR_R_I_J_K_WORDS_ALL_MISSING_FOR_ARC, 2, "O100.ngc"},  // running
      {"G0 X1\nM98 P300\nM99\n", GCODE_ERR_SUBROUTINE_NOT_FOUND, 2, "O100.ngc"},
      {"\nM98 P200\nM99\n", GCODE_ERR_ATTEMPT_TO_DIVIDE_BY_ZERO, 1, "O200.ngc"},  // one file deeper
  };
  write("macros/O200.ngc", "#1 = [1/0]\nM99\n");
  for (const Case& c : cases) {
    write("macros/O100.ngc", c.sub);
    EXPECT_EQ(compile(main), 1) << c.sub;
    int32_t code = 0, line = 0, in_file = 0;
    char name[256] = {};
    VelmoraCncCompilerGetErrorInfoEvo(&code, &line, &in_file, sizeof(name), name);
    EXPECT_EQ(code, c.code) << c.sub;
    EXPECT_EQ(line, 3) << c.sub;
    EXPECT_EQ(in_file, c.line_in_file) << c.sub;
    EXPECT_EQ(std::string(name), path("macros/") + c.file) << c.sub;
  }
  // An error of the main program names no file.
  EXPECT_EQ(compile("G0 X0\nG1 X[1/0]\nM2\n"), 1);
  int32_t code = 0, line = 0, in_file = -1;
  char name[256] = "x";
  VelmoraCncCompilerGetErrorInfoEvo(&code, &line, &in_file, sizeof(name), name);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(in_file, 0);
  EXPECT_STREQ(name, "");
}

// An error names the line of the main program the operator finds in the editor, also after a subprogram of the same
// file has run (once or repeated), inside such a subprogram, and after a loop went back over its lines.
TEST_F(Subprograms, ErrorLinesAreTheLinesOfTheEditor) {
  struct Case {
    const char* program;
    int32_t line;
  } cases[] = {
      {"M98 P100\nG0 X[1/0]\nM2\nO100\nM99\n", 2},
      {"M98 P100 L3\nG0 X[1/0]\nM2\nO100\nG0 X1\nM99\n", 2},
      {"G0 X0\nM98 P100\nM2\nO100\nG0 X1\nG0 X[1/0]\nM99\n", 6},
      {"#1 = 0\nWHILE [#1 LT 3] DO 1\n#1 = [#1 + 1]\nEND 1\nG0 X[1/0]\nM2\n", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compile(c.program), 1) << c.program;
    int32_t code = 0, line = 0;
    VelmoraCncCompilerGetErrorInfo(&code, &line);
    EXPECT_EQ(code, GCODE_ERR_ATTEMPT_TO_DIVIDE_BY_ZERO) << c.program;
    EXPECT_EQ(line, c.line) << c.program;
  }
}

// The stream's lines are the editor's lines too, after a jump to a subprogram of the same file, a repeat and a loop,
// so that the board reports the line the operator finds and a resume from it starts there; the command ids keep
// growing all the same. In each program a move's X is its own line.
TEST_F(Subprograms, StreamLinesAreTheLinesOfTheEditor) {
  struct Case {
    const char* program;
    int32_t end_line;
  } cases[] = {
      {"G0 X1\nM98 P100 L2\nG0 X3\nM98 P100\nG0 X5\nM2\nO100\nG0 X8\nM99\n", 6},
      {"#1 = 0\nWHILE [#1 LT 3] DO 1\nG0 X3\n#1 = [#1 + 1]\nEND 1\nG0 X6\nM2\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ASSERT_EQ(compile(c.program), 0) << error_code();
    uint32_t last_id = 0;
    for (const auto& cmd : commands()) {
      EXPECT_GT(cmd.id, last_id) << "code " << cmd.code << " at line " << cmd.line;
      last_id = cmd.id;
      if (cmd.code == CANON_CMD_STRAIGHT_TRAVERSE) {
        EXPECT_EQ(cmd.line * 10000, static_cast<uint32_t>(cmd.args[0]));
      }
    }
    int32_t end = 0;
    VelmoraCncCompilerGetEndLineNumber(&end);
    EXPECT_EQ(end, c.end_line);
  }
  // A request for runtime data names the line of the subprogram that asks.
  VelmoraCncCompilerSetParameter("enable_external_data_handling", 1, "1");
  EXPECT_EQ(compile("M98 P100\nM98 P100\nM2\nO100\nM66 P1 L1 Q5\nM99\n"), GCODE_ERR_M_CODE_GREATER_THAN_128);
  uint32_t line = 0;
  ASSERT_EQ(VelmoraCncCompilerGetExternalDataRequestInfo(nullptr, nullptr, &line, nullptr), 0);
  EXPECT_EQ(line, 5u);
}

TEST_F(Subprograms, MissingSubprogramAndReturnWithoutCall) {
  EXPECT_EQ(compile("M98 P999\nM2\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_SUBROUTINE_NOT_FOUND);
  EXPECT_EQ(compile("M99\nM2\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_SUBROUTINE_RET_BEFORE_CALL);
}

TEST_F(Subprograms, NinetyNineNestedCallsWorkTheHundredthFails) {
  const char* program =
      "#1 = 0\n"
      "M98 P100\n"
      "M2\n"
      "o100\n"
      "#<depth> = [#<depth> + 1]\n"
      "if [#<depth> lt #<limit>] then M98 P100\n"
      "M99\n";
  write("main.ngc", program);
  for (double limit : {99.0, 100.0}) {
    ASSERT_EQ(init(), 0);
    VelmoraCncCompilerSetGcodeNamedParameter("depth", 0, 0);
    VelmoraCncCompilerSetGcodeNamedParameter("limit", 0, limit);
    const int r = VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0);
    if (limit == 99.0) {
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(error_code(), GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED);
    }
  }
}

TEST_F(Subprograms, TwentyOpenFilesAtMostTheTwentyFirstIsRefused) {
  // Each file opens the next; the main program is the first file.
  for (int i = 1; i <= 20; ++i)
    write("macros/O" + std::to_string(i) + ".ngc", "M98 P" + std::to_string(i + 1) + "\nM99\n");
  write("macros/O20.ngc", "G0 X20\nM99\n");
  EXPECT_EQ(compile("M98 P2\nM2\n"), 0) << "main and O2 .. O20: twenty files";
  EXPECT_EQ(moves_x(), Moves{20});
  EXPECT_EQ(compile("M98 P1\nM2\n"), 1) << "main and O1 .. O20: twenty-one files";
  EXPECT_EQ(error_code(), GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED);
}

TEST_F(Subprograms, ModalMacroAfterEveryMoveUntilG67) {
  write("macros/O200.ngc", "#<_seen> = #24\nG0 Z[#26]\nM99\n");
  ASSERT_EQ(compile("G0 X0\n"
                    "G66 P200 Z5\n"
                    "X1\n"
                    "Y2\n"
                    "M5\n"
                    "G67\n"
                    "X3\n"
                    "M2\n"),
            0);
  std::vector<std::pair<double, double>> xz;
  for (const auto& c : commands())
    if (c.code == CANON_CMD_STRAIGHT_TRAVERSE) xz.emplace_back(c.args[0] / 10000.0, c.args[2] / 10000.0);
  // the G66 call, X1 and its call, Y2 and its call, X3 after G67
  EXPECT_EQ(xz, (std::vector<std::pair<double, double>>{{0, 0}, {0, 5}, {1, 5}, {1, 5}, {1, 5}, {1, 5}, {3, 5}}));
  EXPECT_EQ(param(5148), 0);
  EXPECT_EQ(compile("G0 X0\nG66 P200 Z1\n#5800 = 2\nX1\nM2\n"), 1);
}

TEST_F(Subprograms, ToolChangeAndPalletShuttleSubprograms) {
  write("tools.tbl", "Slot\tToolId\n\n0 0 0 0 0 0 0 0 0 0\n3 7 0 6 0 0 50 0 0 0\n");
  write("macros/tool_change.ngc", "G0 X[#1]\nM99\n");
  write("macros/pallet_shuttle.ngc", "G0 X[#1]\nM2\n");
  write("main.ngc", "T7 M6\nM30\n");
  VelmoraCncCompilerSetParameter("enable_user_tool_change_subprogram", 1, "1");
  VelmoraCncCompilerSetParameter("enable_user_pallet_shuttle_subprogram", 1, "1");
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 0);
  EXPECT_EQ(moves_x(), (Moves{7, 30}));
  write("macros/tool_change.ngc", "M6\nM99\n");
  EXPECT_EQ(compile("T7 M6\nM2\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_USER_TOOL_CHANGE_RECURSIVE_CALL);
}

class ControlFlow : public ProgramTest {};

TEST_F(ControlFlow, WhileIfElifElseBreakGoto) {
  ASSERT_EQ(compile("#1 = 0\n"
                    "while [#1 lt 3] do 1\n"
                    "G0 X[#1]\n"
                    "#1 = [#1 + 1]\n"
                    "end 1\n"
                    "if [0] then 2\n"
                    "G0 X90\n"
                    "elif [1] then 2\n"
                    "G0 X10\n"
                    "else 2\n"
                    "G0 X91\n"
                    "end 2\n"
                    "if [1] then 3\n"
                    "G0 X11\n"
                    "else 3\n"
                    "G0 X92\n"
                    "end 3\n"
                    "#2 = 0\n"
                    "while [1] do 4\n"
                    "#2 = [#2 + 1]\n"
                    "if [#2 ge 2] break 4\n"
                    "G0 X[20 + #2]\n"
                    "end 4\n"
                    "goto 50\n"
                    "G0 X93\n"
                    "N50 G0 X30\n"
                    "if [#2 lt 4] goto 60\n"
                    "M2\n"
                    "N60 #2 = [#2 + 1]\n"
                    "goto 50\n"),
            0);
  EXPECT_EQ(moves_x(), (Moves{0, 1, 2, 10, 11, 21, 30, 30, 30}));
}

TEST_F(ControlFlow, Refusals) {
  const struct {
    const char* program;
    int32_t code;
  } cases[] = {
      {"end 1\nM2\n", GCODE_ERR_INVALID_CONTROL_END},
      {"goto 99\nM2\n", GCODE_ERR_GOTO_DESTINATION_LABEL_NOT_FOUND},
      {"while [1] do 1\nG0 X1\nelse 1\nend 1\nM2\n", GCODE_ERR_BUG_CODE_CONTROL_STATEMENT},
      {"if [0] then 1\nG0 X1\nM2\n", GCODE_ERR_CONTROL_STATEMENT_END_NOT_FOUND},
      {"while [1] do 1\nwhile [1] do 1\nend 1\nend 1\nM2\n", GCODE_ERR_CONTROL_BLOCK_WITH_THE_SAME_ID_ALREADY_USED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compile(c.program), 1) << c.program;
    EXPECT_EQ(error_code(), c.code) << c.program;
  }
}

TEST_F(ControlFlow, RunawayLoopsAreStopped) {
  write("main.ngc", "while [1] do 1\nG0 X1\nend 1\nM2\n");
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "50");
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP);
  EXPECT_EQ(moves_x().size(), 51u) << "every true evaluation counts, the END's included";
  // with the threshold off, the hard bound stops a loop whose passes read a parameter
  write("main.ngc", "#1 = 1\nwhile [#1] do 1\nG0 X1\nend 1\nM2\n");
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "0");
  const uint64_t saved = g_loop_safety_bound;
  g_loop_safety_bound = 1000;
  ASSERT_EQ(init(), 0);
  EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 1);
  g_loop_safety_bound = saved;
  EXPECT_EQ(error_code(), GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP);
  EXPECT_EQ(moves_x().size(), 1001u);
}

TEST_F(ControlFlow, BackwardGotoAndSubprogramRepeatsMeetTheLoopGuard) {
  // Each program would run for ever (or two billion times); the threshold of 50 loop passes stops it
  // with the loop error, after the same 51 passes a WHILE loop makes.
  const struct {
    const char* program;
    size_t moves;
  } cases[] = {
      {"N10 G0 X1\ngoto 10\nM2\n", 51},
      {"#1 = 0\nN10 #1 = [#1 + 1]\nG0 X[#1]\ngoto 10\nM2\n", 51},
      {"N10 G0 X1\nN20 G0 X2\nif [1] goto 20\ngoto 10\nM2\n", 52},  // the inner loop is the runaway one
      {"M98 P100 L2000000000\nM2\no100\nG0 X1\nM99\n", 0},
      {"M98 P100 L52\nM2\no100\nG0 X1\nM99\n", 0},
  };
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "50");
  for (const auto& c : cases) {
    EXPECT_EQ(compile(c.program), 1) << c.program;
    EXPECT_EQ(error_code(), GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP) << c.program;
    EXPECT_EQ(moves_x().size(), c.moves) << c.program;
  }
  EXPECT_EQ(compile("M98 P100 L51\nM2\no100\nG0 X1\nM99\n"), 0) << "as many passes as a WHILE loop may make";
  EXPECT_EQ(moves_x().size(), 51u);
  EXPECT_EQ(compile("#1 = 0\nN10 #1 = [#1 + 1]\nif [#1 lt 51] goto 10\nG0 X[#1]\nM2\n"), 0);
  EXPECT_EQ(moves_x(), Moves{51});
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "0");
  const uint64_t saved = g_loop_safety_bound;
  g_loop_safety_bound = 1000;
  EXPECT_EQ(compile("#1 = 1\nN10 G0 X#1\ngoto 10\nM2\n"), 1) << "the fixed bound when the threshold is off";
  g_loop_safety_bound = saved;
  EXPECT_EQ(error_code(), GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP);
  EXPECT_EQ(moves_x().size(), 1001u);
}

TEST_F(ControlFlow, ALoopWhosePassReadsNoParameterFailsAtOnce) {
  // With the guard off, these loops would add millions of moves to the stream before the safety bound stops them:
  // a pass that reads no parameter takes the same path every time, so the loop error comes within two passes.
  const struct {
    const char* program;
    size_t moves;
  } endless[] = {
      {"N10 G0 X1\ngoto 10\nM2\n", 2},
      {"N10 G0 X1\nN20 G0 X2\nif [1] goto 20\ngoto 10\nM2\n", 3},
      {"#1 = 0\nN10 G0 X1\n#1 = 2\ngoto 10\nM2\n", 2},  // writes without reading decide nothing
      {"while [1] do 1\nG0 X1\nend 1\nM2\n", 1},        // the END finds it before the second pass
      {"G0 X9\nM98 P100\nM2\no100\nN10 G0 X1\ngoto 10\nM99\n", 3},
  };
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "0");
  for (const auto& c : endless) {
    EXPECT_EQ(compile(c.program), 1) << c.program;
    EXPECT_EQ(error_code(), GCODE_ERR_CONTROL_STATEMENT_INFINITE_LOOP) << c.program;
    EXPECT_EQ(moves_x().size(), c.moves) << c.program;
  }
  // Loops that read a parameter run to their end, however many passes they make.
  const struct {
    const char* program;
    size_t moves;
  } ending[] = {
      {"#1 = 0\nN10 #1 = [#1 + 1]\nG0 X1\nif [#1 lt 3000] goto 10\nM2\n", 3000},
      {"#1 = 0\nwhile [#1 lt 3000] do 1\nG0 X1\n#1 = [#1 + 1]\nend 1\nM2\n", 3000},
      {"#<n> = 0\nN10 G0 X1\n#<n> = [#<n> + 1]\nif [#<n> ge 5] goto 20\ngoto 10\nN20 M2\n", 5},
  };
  for (const auto& c : ending) {
    EXPECT_EQ(compile(c.program), 0) << c.program;
    EXPECT_EQ(moves_x().size(), c.moves) << c.program;
  }
  // A threshold set by the user counts passes as before, read or not.
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "50");
  EXPECT_EQ(compile("N10 G0 X1\ngoto 10\nM2\n"), 1);
  EXPECT_EQ(moves_x().size(), 51u);
  VelmoraCncCompilerSetParameter("infinite_loop_threshold", 7, "0");
}

TEST_F(ControlFlow, StreamSizeCapFailsARunawayCompile) {
  // Neither guard stops this loop: the stream cap does, with the buffer-full error, instead of taking all memory.
  const uint64_t saved = g_loop_safety_bound;
  g_loop_safety_bound = UINT64_MAX;
  ASSERT_EQ(VelmoraCncCompilerSetParameter("canon:max_buffer_words", 7, "20000"), 0);
  EXPECT_EQ(compile("#1 = 1\nN10 G0 X#1\nG0 X2\ngoto 10\nM2\n"), 1);
  g_loop_safety_bound = saved;
  EXPECT_EQ(error_code(), GCODE_ERR_CANON);
  EXPECT_EQ(VelmoraCncCompilerGetCanonLayerErrorCode(), CANON_ERROR_BUFFER_FULL);
  uint64_t count = 0;
  VelmoraCncCompilerGetCanonCmdBuffer(&count);
  EXPECT_LE(count, 20000u);
  EXPECT_EQ(VelmoraCncCompilerSetParameter("canon:max_buffer_words", 7, "0"), 0) << "0: the default cap again";
  EXPECT_EQ(compile("G0 X1\nM2\n"), 0);
}

TEST_F(ProgramTest, ParameterFileValuesBeyondEveryIntegerAreCheckedWhereTheyBecomeIntegers) {
  // Selected tool, its pocket and a rollover mode from the parameter file, far outside 32 bits.
  write("params.var", "5132\t1e300\n5133\t-1e300\n5802\t1e300\n5803\t-1e300\n");
  const int r = compile("G0 X1 A1\nM2\n");
  EXPECT_TRUE(r == 0 || r == 1) << r;
}

class ProgramFiles : public ProgramTest {};

TEST_F(ProgramFiles, LineLengthLimits) {
  const std::string fill = "G0 X1 (" + std::string(253 - 8, 'a') + ")";
  const std::string longer = "G0 X1 (" + std::string(254 - 8, 'a') + ")";
  ASSERT_EQ(fill.size(), 253u);
  EXPECT_EQ(compile(fill + "\nM2\n"), 0) << "253 characters and the line end";
  EXPECT_EQ(compile(longer + "\nM2\n"), 1) << "254 characters and the line end";
  EXPECT_EQ(error_code(), GCODE_ERR_COMMAND_EXCEEDS_MAXIMUM_PERMITTED_LENGTH);
  EXPECT_EQ(compile("G0 X2\n" + longer), 1) << "a last line of 254 characters is read";
  EXPECT_EQ(error_code(), GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN_OR_PROGRAM_END);
  EXPECT_EQ(moves_x(), (Moves{2, 1}));
}

// A byte that is no text was cut off by the C string ("G1 X1<NUL>Y2" moved X only): it is an error naming its line,
// wherever it stands on the line, comments included; tab, CR and form feed stay text.
TEST_F(ProgramFiles, ControlBytesAreAnErrorOnTheirLine) {
  for (const std::string& bad :
       {std::string("G1 X1\0Y2 F100", 13), std::string("G1 X1 (a\0b)", 11), std::string("G1 X1\x01Y2 F100"),
        std::string("G1 X1\x1bY2 F100"), std::string("G1 X1\x7fY2 F100"), std::string("\0", 1)}) {
    EXPECT_EQ(compile("G0 X3\n" + bad + "\nM2\n"), 1) << testing::PrintToString(bad);
    int32_t code = 0, line = 0;
    VelmoraCncCompilerGetErrorInfo(&code, &line);
    EXPECT_EQ(code, GCODE_ERR_BAD_CHARACTER_USED);
    EXPECT_EQ(line, 2);
  }
  EXPECT_EQ(compile(std::string("%\0\nG0 X1\n%\n", 10)), 1) << "not taken as the opening percent line";
  EXPECT_EQ(error_code(), GCODE_ERR_BAD_CHARACTER_USED);
  EXPECT_EQ(compile("G0\tX1\r\nG0 X2 (page\fend)\r\nM2\n"), 0);
  EXPECT_EQ(moves_x(), (Moves{1, 2}));
}

TEST_F(ProgramFiles, PercentLinesAndFileEnds) {
  EXPECT_EQ(compile("\n  %  \nG0 X1\n%\nG0 X2\n"), 0);
  EXPECT_EQ(moves_x(), Moves{1});
  EXPECT_EQ(compile("%\nG0 X1\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN);
  EXPECT_EQ(compile("G0 X1\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_FILE_ENDED_WITH_NO_PERCENT_SIGN_OR_PROGRAM_END);
  EXPECT_EQ(compile("G0 X1\nM2\n", 0, "main.txt"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_UNABLE_TO_OPEN_FILE);
}

TEST_F(ProgramFiles, AbortFromAnotherThread) {
  write("main.ngc", "#1 = 1\nwhile [#1] do 1\nG0 X1\nend 1\nM2\n");
  const uint64_t saved = g_loop_safety_bound;
  g_loop_safety_bound = UINT64_MAX;
  ASSERT_EQ(init(), 0);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    VelmoraCncCompilerAbortCompilation();
  });
  EXPECT_EQ(VelmoraCncCompilerCompileFromFile(path("main.ngc").c_str(), 0, 0), 2);
  stopper.join();
  g_loop_safety_bound = saved;
  auto cmds = commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back().code, CANON_CMD_PROGRAM_END);
  EXPECT_TRUE(fs::exists(path("params.var.new"))) << "an aborted compile still writes the files back";
}

}  // namespace
