// Line reader: normaliser, expressions, parameter assignments, word and code errors, message
// texts, the deferred canon queue and the rotary rollover.
#include <string>

#include "interp_fixture.h"

namespace {

using Reader = InterpTest;

// Outside comments and quoted strings, blanks are removed and letters made lower case; inside them
// the text stays as written. A line end is dropped at the end of the line but is an error with
// text after it. Failing cases carry a null text because the line's content is not checked after
// an error.
TEST(LineNormaliser, KeepsCommentsAndStringsAndReportsUnclosedOnes) {
  struct Case {
    const char* in;
    int result;
    const char* out;
  } cases[] = {
      {"G01 X 1.5 (Tool Change) Y2", 0, "g01x1.5(Tool Change)y2"},
      {"X1 ; Rest Of Line", 0, "x1; Rest Of Line"},
      {"M109 P\"Keep  This\" Q1", 0, "m109p\"Keep  This\"q1"},
      {"G0 X1\n", 0, "g0x1"},
      {"(a (b))", GCODE_ERR_NESTED_COMMENT_FOUND, nullptr},
      {"G0 (open", GCODE_ERR_UNCLOSED_COMMENT_FOUND, nullptr},
      {"M109 P\"open", GCODE_ERR_UNCLOSED_STRING_FOUND, nullptr},
      {"G0\nX1", GCODE_ERR_NULL_MISSING_AFTER_NEWLINE, nullptr},
  };
  for (const auto& c : cases) {
    // The normaliser rewrites the line in place, so the literal is copied into a writable array
    // first.
    char line[256];
    std::strcpy(line, c.in);
    EXPECT_EQ(gcode_normalize_line(line), c.result) << c.in;
    if (c.out) {
      EXPECT_STREQ(line, c.out);
    }
  }
}

// Accepts nothing, blanks, or a single comment. A second comment or a MSG comment answers 0, so
// the caller still has to process the line.
TEST(LineNormaliser, RestIsComment) {
  EXPECT_EQ(gcode_rest_is_comment(""), 1);
  EXPECT_EQ(gcode_rest_is_comment("   "), 1);
  EXPECT_EQ(gcode_rest_is_comment(" (note)  "), 1);
  EXPECT_EQ(gcode_rest_is_comment("; rest"), 1);
  EXPECT_EQ(gcode_rest_is_comment("(a)(b)"), 0);
  EXPECT_EQ(gcode_rest_is_comment("(MSG: hello)"), 0);
  EXPECT_EQ(gcode_rest_is_comment("g0"), 0);
}

// Some results differ from C. Powers group from the left: 2 ** 3 ** 2 is 8 ** 2 = 64. The result
// of mod is not negative, so -7 mod 3 is 2. The ^ operator is a bitwise exclusive or, while xor
// works on truth values. The functions fix and fup go down and up, not towards or away from zero:
// -1.5 gives -2 and -1. Equality allows a small difference, accepting 1.00005 but not 1.0002. Two
// unset parameters compare equal, and an unset one is less than 1.
TEST_F(Reader, ExpressionValues) {
  struct Case {
    const char* expr;
    double value;
  } cases[] = {
      {"[1 + 2 * 3]", 7},   {"[2 ** 3 ** 2]", 64},
      {"[10 - 4 - 3]", 3},  {"[7 mod -3]", 1},
      {"[-7 mod 3]", 2},    {"[1 eq 1.00005]", 1},
      {"[1 eq 1.0002]", 0}, {"[#2 eq #3]", 1},
      {"[#2 lt 1]", 1},     {"[5 & 3]", 1},
      {"[5 | 2]", 7},       {"[5 ^ 1]", 4},
      {"round[2.5]", 3},    {"round[-2.5]", -3},
      {"fix[-1.5]", -2},    {"fup[-1.5]", -1},
      {"$ff", 255},         {"atan[1]/[1]", 45},
      {"sqrt[16]", 4},      {"exists[#<nothing>]", 0},
      {"exists[#5]", 1},    {"[2 gt 1 and 3 lt 4]", 1},
      {"-[2]", -2},         {"[1 + -2]", -1},
      {"abs[-3]", 3},       {"cos[180]", -1},
      {"ln[exp[2]]", 2},    {"[3 xor 0]", 1},
  };
  for (const auto& c : cases) {
    // Each expression is assigned to parameter 1 and read back from there, so the whole path
    // through line reader and assignment is exercised.
    std::string line = std::string("#1=") + c.expr;
    ASSERT_EQ(run(line.c_str()), 0) << c.expr;
    EXPECT_NEAR(param(1), c.value, 1e-9) << c.expr;
  }
}

// One line per error code. Unset parameters, which comparisons tolerate, are refused in arithmetic
// and as word values. The bitwise operators report a negative or fractional operand with the code
// of a P value that is no integer. Parameters 0, 5001 and 6500 can be read but not assigned,
// whereas 8000 and -1 lie outside the range.
TEST_F(Reader, ErrorsWithTheirCodes) {
  struct Case {
    const char* line;
    int code;
  } cases[] = {
      {"G0 X1 \xC3\xA9", GCODE_ERR_BAD_CHARACTER_USED},
      {"G0 X1 {", GCODE_ERR_BAD_CHARACTER_USED},
      {"G0 X-", GCODE_ERR_BAD_NUMBER_FORMAT},
      {"G0 X.", GCODE_ERR_BAD_NUMBER_FORMAT},
      {"#1=$", GCODE_ERR_BAD_NUMBER_FORMAT},
      {"#8000=1", GCODE_ERR_PARAMETER_NUMBER_OUT_OF_RANGE},
      {"#-1=1", GCODE_ERR_PARAMETER_NUMBER_OUT_OF_RANGE},
      {"#5001=1", GCODE_ERR_PARAMETER_READONLY},
      {"#0=1", GCODE_ERR_PARAMETER_READONLY},
      {"#6500=1", GCODE_ERR_PARAMETER_READONLY},
      {"#1=[1/0]", GCODE_ERR_ATTEMPT_TO_DIVIDE_BY_ZERO},
      {"#1=ln[0]", GCODE_ERR_ZERO_OR_NEGATIVE_ARGUMENT_TO_LN},
      {"#1=ln[-1]", GCODE_ERR_ZERO_OR_NEGATIVE_ARGUMENT_TO_LN},
      {"#1=sqrt[-1]", GCODE_ERR_NEGATIVE_ARGUMENT_TO_SQRT},
      {"#1=acos[1.5]", GCODE_ERR_ARGUMENT_TO_ACOS_OUT_OF_RANGE},
      {"#1=[1+2", GCODE_ERR_UNCLOSED_EXPRESSION},
      {"#1=[1?2]", GCODE_ERR_UNKNOWN_OPERATION},
      {"#1=[-1 & 3]", GCODE_ERR_P_VALUE_NOT_AN_INTEGER},
      {"#1=[1.5 & 1]", GCODE_ERR_P_VALUE_NOT_AN_INTEGER},
      {"#1=[#2 + 1]", GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER},
      {"G0 X#2", GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER},
      {"#1=[[-1]**0.5]", GCODE_ERR_ATTEMPT_TO_RAISE_NEGATIVE_TO_NON_INTEGER_POWER},
      {"#1=atan[1]", GCODE_ERR_SLASH_MISSING_AFTER_FIRST_ATAN_ARGUMENT},
      {"#1=atan[1]/1", GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_SLASH_WITH_ATAN},
      {"#1=qq[1]", GCODE_ERR_UNKNOWN_WORD_WHERE_UNARY_OPERATION_COULD_BE},
      {"#1=sin(1)", GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_UNARY_OPERATION_NAME},
      {"#1=[1 an 2]", GCODE_ERR_UNKNOWN_OPERATION_NAME_STARTING_WITH_A},
      {"#<a[1.5]>=1", GCODE_ERR_NAMED_PARAMETER_INDEX_NOT_AN_INTEGER},
      {"#1=#<missing>", GCODE_ERR_FAILED_TO_FIND_NAMED_PARAMETER},
      {"#1 1", GCODE_ERR_EQUAL_SIGN_MISSING_IN_PARAMETER_SETTING},
      {"G0 G1 X1", GCODE_ERR_TWO_G_CODES_USED_FROM_SAME_MODAL_GROUP},
      {"G95", GCODE_ERR_UNKNOWN_G_CODE_USED},
      {"G106", GCODE_ERR_G_CODE_OUT_OF_RANGE},
      {"G1.05", GCODE_ERR_G_CODE_OUT_OF_RANGE},
      {"G-1", GCODE_ERR_NEGATIVE_G_CODE_USED},
      {"M3 M5", GCODE_ERR_TWO_M_CODES_USED_FROM_SAME_MODAL_GROUP},
      {"M300", GCODE_ERR_M_CODE_GREATER_THAN_128},
      {"M1.5", GCODE_ERR_M_IS_NOT_AN_INTEGER},
      {"M-1", GCODE_ERR_NEGATIVE_M_CODE_USED},
      {"M11", GCODE_ERR_UNKNOWN_M_CODE_USED},
      {"X10", GCODE_ERR_CANNOT_USE_AXIS_VALUES_WITHOUT_A_G_CODE_THAT_USES_THEM},
      {"O100 G1", GCODE_ERR_SUB_DECLARATION_UNEXPECTED},
      {"G1 X1 X2", GCODE_ERR_MULTIPLE_X_WORDS_ON_ONE_LINE},
      {"G1 F-1 X1", GCODE_ERR_NEGATIVE_F_WORD_USED},
      {"G10 L3 P1", GCODE_ERR_G10_DOES_NOT_HAVE_A_VALID_L_VALUE},
      {"G10 L2 P10", GCODE_ERR_P_VALUE_OUT_OF_RANGE},
      {"M66 P1 L5", GCODE_ERR_L_VALUE_OUT_OF_RANGE_WITH_M66},
      {"G0 X1 L2", GCODE_ERR_L_WORD_WITH_NO_G_CODE_THAT_USES_IT},
      {"G1 X1 P2", GCODE_ERR_P_WORD_WITH_NO_G_CODE_THAT_USES_IT},
      {"M1 M0", GCODE_ERR_TWO_M_CODES_USED_FROM_SAME_MODAL_GROUP},
      {"G4", GCODE_ERR_P_WORD_MISSING},
      {"G53 G2 X1", GCODE_ERR_MUST_USE_G0_G1_OR_G38_WITH_G53},
      {"G91 G53 G0 X1", GCODE_ERR_CANNOT_USE_G53_INCREMENTAL},
      {"G80 X1", GCODE_ERR_CANNOT_USE_AXIS_VALUES_WITH_G80},
      {"G38.2 F10", GCODE_ERR_ALL_AXES_MISSING},
      {"(a)(b", GCODE_ERR_UNCLOSED_COMMENT_FOUND},
      {"N G0", GCODE_ERR_BAD_FORMAT_UNSIGNED_INTEGER},
      {"T-1", GCODE_ERR_NEGATIVE_TOOL_ID_USED},
      {"L-1", GCODE_ERR_NEGATIVE_L_WORD_USED},
      {"M62 P9", GCODE_ERR_P_VALUE_OUT_OF_RANGE},
      {"M68 P1 Q101", GCODE_ERR_Q_PARAM_OUT_OF_RANGE},
      {"M61", GCODE_ERR_Q_PARAM_MISSING},
      {"G68", GCODE_ERR_R_WORD_MISSING},
      {"G51", GCODE_ERR_G51_WITH_NO_ARGUMENTS},
      {"G51 I2 P2", GCODE_ERR_G51_WITH_BOTH_I_J_K_AND_P},
      {"G0 X1 @1", GCODE_ERR_CANNOT_SPECIFY_X_Y_WITH_POLAR_COORDINATES_WHILE_IN_X_Y_PLANE},
  };
  for (const auto& c : cases) {
    // Each case gets a new compilation, so modes or a partly read block left by one refused line
    // cannot change the code reported for the next.
    begin_compile();
    EXPECT_EQ(run(c.line), c.code) << c.line;
  }
}

// One line holds at most 50 numbered assignments, 10 named ones and a quoted text of 255
// characters. One more assignment is reported as out of memory, a longer text with a code of its
// own.
TEST_F(Reader, LineLimitsOfAssignmentsAndQuotedTexts) {
  std::string fifty, fifty_one;
  // The assignments are joined without separators, as in #1=1#2=1: the next number sign ends the
  // value before it.
  for (int i = 1; i <= 50; ++i) fifty += "#" + std::to_string(i) + "=1";
  fifty_one = fifty + "#51=1";
  EXPECT_EQ(run(fifty.c_str()), 0);
  EXPECT_EQ(param(50), 1);
  EXPECT_EQ(run(fifty_one.c_str()), GCODE_ERR_OUT_OF_MEMORY);

  std::string ten, eleven;
  for (int i = 0; i < 10; ++i) ten += "#<n" + std::to_string(i) + ">=" + std::to_string(i);
  eleven = ten + "#<n10>=1";
  EXPECT_EQ(run(ten.c_str()), 0);
  double v = 0;
  EXPECT_TRUE(named_param_get(st, "n9", &v));
  EXPECT_EQ(v, 9);
  EXPECT_EQ(run(eleven.c_str()), GCODE_ERR_OUT_OF_MEMORY);

  const std::string text255(255, 'a'), text256(256, 'a');
  // A quoted P text of the exact length, read from a normalised line built in place.
  gcode_block_reset(&st->block, st);
  std::string line255 = "p\"" + text255 + "\"";
  // With the p and both quotes the line is 258 characters long, more than a 256-byte line buffer
  // holds, so the word reader is called directly. The p is lower case because this path skips the
  // normaliser.
  EXPECT_EQ(gcode_read_words(st, line255.c_str(), 0), 0);
  gcode_block_reset(&st->block, st);
  std::string line256 = "p\"" + text256 + "\"";
  EXPECT_EQ(gcode_read_words(st, line256.c_str(), 0), GCODE_ERR_STRING_PARAMETER_TOO_LONG);
}

TEST_F(Reader, AssignmentsTakeEffectWhenTheBlockRuns) {
  // References are resolved while the line is read, and assignments are stored afterwards. The
  // last line therefore moves X to the old value 3 and only then sets parameter 1 to 5.
  run_ok({"#1=3", "G0 X0", "#1=5 X#1"});
  EXPECT_EQ(param(5001), 3) << "the reference reads the value from before the line";
  EXPECT_EQ(param(1), 5);
  // The index is part of the name and may be an expression: t[#2*2] is stored as t[4], which the
  // last line finds again. The sum is 7 + 4 = 11.
  run_ok({"#2=2", "#<t[#2*2]>=7", "#<_local>=4", "#3=[#<t[4]> + #<_local>]"});
  EXPECT_EQ(param(3), 11);
  // The third argument marks the parameter read-only. The direct call can still set it, while a
  // program line is refused.
  EXPECT_TRUE(named_param_set(st, "locked", 1, 1.0));
  EXPECT_EQ(run("#<locked>=2"), GCODE_ERR_PARAMETER_READONLY);
  // The double sign reads indirectly: parameter 4 holds 2, so ##4 is the value of parameter 2,
  // which is still 2 from the lines above.
  run_ok({"#4=2", "#5=##4"});
  EXPECT_EQ(param(5), 2);
}

// These lines are only read into the block, not executed. G codes are stored times ten to keep
// their decimal, so G38.2 is 382 and G59.3 is 593, while M codes are stored as they are. G80 gives
// way to another motion code on the same line, in either order.
TEST_F(Reader, CodesEnterTheirGroups) {
  ASSERT_EQ(gcode_read_line(st, "G1 G80 X1"), 0);
  EXPECT_EQ(st->block.g_modes[G_GROUP_MOTION], 10);
  ASSERT_EQ(gcode_read_line(st, "G80 G1 X1"), 0);
  EXPECT_EQ(st->block.g_modes[G_GROUP_MOTION], 10);
  ASSERT_EQ(gcode_read_line(st, "G38.2 Z-1 F10"), 0);
  EXPECT_EQ(st->block.g_modes[G_GROUP_MOTION], 382);
  ASSERT_EQ(gcode_read_line(st, "G59.3"), 0);
  EXPECT_EQ(st->block.g_modes[G_GROUP_COORDINATE_SYSTEM], 593);
  ASSERT_EQ(gcode_read_line(st, "M3 M8 S100"), 0);
  EXPECT_EQ(st->block.m_modes[M_GROUP_SPINDLE], 3);
  EXPECT_EQ(st->block.m_modes[M_GROUP_COOLANT], 8);
  ASSERT_EQ(gcode_read_line(st, "G16 G1 X10 Y30"), 0) << "polar mode maps X and Y on the XY plane";
  EXPECT_TRUE(st->block.word_given[WORD_POLAR_RADIUS]);
  EXPECT_EQ(st->block.polar_radius, 10);
  EXPECT_EQ(st->block.polar_angle, 30);
  // The X word is stored as a radius in polar mode, yet writing it twice is still reported as a
  // repeated X.
  EXPECT_EQ(gcode_read_line(st, "G16 G1 X10 X5"), GCODE_ERR_MULTIPLE_X_WORDS_ON_ONE_LINE);
  ASSERT_EQ(gcode_read_line(st, "N120 G0 X1"), 0);
  EXPECT_EQ(st->block.line_number, 120);
}

TEST_F(Reader, OneLineIfRunsTheRestOnlyWhenTrue) {
  // 2.5 is greater than 2, so the rest of the line runs and X becomes 1. The following line gives
  // 2.5 - 2 = 0.5, which counts as false.
  run_ok({"G0 X0", "#1=2.5", "if[#1 gt 2]then G0 X1"});
  EXPECT_EQ(param(5001), 1);
  run_ok({"if[#1 - 2]then G0 X7"});
  EXPECT_EQ(param(5001), 1) << "0.5 truncates to 0: the move is skipped";
  EXPECT_EQ(run("if 1"), GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_IF);
  EXPECT_EQ(run("if[1]else"), GCODE_ERR_INVALID_IF_STATEMENT_SYNTAX);
  EXPECT_EQ(run("goto-1"), GCODE_ERR_NEGATIVE_LINE_FOR_GOTO);
  // Nothing but the target may follow a goto on its line; a code after it is an error, not
  // ignored.
  EXPECT_EQ(run("goto5 G0"), GCODE_ERR_G_CODE_AFTER_GOTO);
}

TEST_F(Reader, UserMessageTexts) {
  double* p = st->parameters;
  p[5] = 2.00004;
  p[6] = 2.5;
  p[7] = -0.00005;
  p[8] = 1e12;
  // The stored name has no blanks or capitals; the message writes it as _Tool Len and still finds
  // it, so names are normalised before the lookup.
  named_param_set(st, "_toollen", 0, 12.0);
  struct Case {
    const char* source;
    int result;
    const char* text;
  } cases[] = {
      {"a #5 b", 0, "a 2 b"},
      {"#6", 0, "2.5000"},
      {"#7", 0, "0"},
      {"#8", 0, "1000000000000.0000"},
      {"#8000 #<none>", 0, "#### ####"},
      {"##5", 0, "#2"},
      {"#<_Tool Len>", 0, "12"},
      {"end#", 305, nullptr},
      {"#<open", 328, nullptr},
  };
  for (const auto& c : cases) {
    char out[256];
    EXPECT_EQ(gcode_expand_message(st, c.source, st->parameters, out, sizeof(out)), c.result) << c.source;
    if (c.text) {
      EXPECT_STREQ(out, c.text) << c.source;
    }
  }
  char tiny[4];
  // Three characters and the terminator fill the 4 bytes. The rest is cut off and the call still
  // succeeds.
  EXPECT_EQ(gcode_expand_message(st, "abcdef", st->parameters, tiny, sizeof(tiny)), 0);
  EXPECT_STREQ(tiny, "abc");
}

// The axis stands at 10 with a modulo of 360, so 350 and -10 are the same angle. Mode 2 takes the
// shorter way, 20 degrees back to -10 instead of 340 forward. Mode 3 takes the direction from the
// sign: -350 means angle 350 reached backwards, which is -10, and +350 is reached forwards.
TEST(Rollover, ModesAndErrors) {
  double out = 0;
  EXPECT_EQ(gcode_rotary_rollover(1, 360, 350, 350, 10, &out), 0);
  EXPECT_NEAR(out, 350, 1e-9);
  EXPECT_EQ(gcode_rotary_rollover(2, 360, 350, 350, 10, &out), 0);
  EXPECT_NEAR(out, -10, 1e-9);
  EXPECT_EQ(gcode_rotary_rollover(3, 360, -350, -350, 10, &out), 0);
  EXPECT_NEAR(out, -10, 1e-9);
  EXPECT_EQ(gcode_rotary_rollover(3, 360, 350, 350, 10, &out), 0);
  EXPECT_NEAR(out, 350, 1e-9);
  EXPECT_EQ(gcode_rotary_rollover(1, 0, 1, 1, 0, &out), GCODE_ERR_INVALID_ROTARY_AXIS_MODULO);
  EXPECT_EQ(gcode_rotary_rollover(4, 360, 1, 1, 0, &out), GCODE_ERR_INVALID_ROTARY_AXIS_ROLLOVER_MODE);
  // Start and end are the same point, which counts as a full turn and not as no motion; the
  // rotation of -1 makes it negative.
  EXPECT_NEAR(gcode_arc_sweep(1, 0, 0, 0, 1, 0, -1), -2 * M_PI, 1e-12);
}

TEST_F(Reader, DeferredQueueLimitsAndFlush) {
  // An empty queue performs at once.
  const size_t before = words().size();
  ASSERT_EQ(gcode_queue_feed_rate(st, 120), 0);
  EXPECT_EQ(st->queue->count, 0);
  EXPECT_GT(words().size(), before);

  CanonQueueEntry move{};
  move.kind = QUEUE_STRAIGHT_FEED;
  // One move is placed in the queue by hand, because calls are deferred only while something is
  // already waiting.
  st->queue->entries[0] = move;
  st->queue->count = 1;
  // 99 feed rates join the move and fill the queue to its capacity of 100. The next one is refused
  // and leaves the count unchanged.
  for (int i = 1; i < 100; ++i) ASSERT_EQ(gcode_queue_feed_rate(st, i), 0) << i;
  EXPECT_EQ(st->queue->count, 100);
  EXPECT_EQ(gcode_queue_feed_rate(st, 1), GCODE_ERR_CUTTER_COMPENSATION_QUEUE_MAX_SIZE_REACHED);
  EXPECT_EQ(st->queue->count, 100);
  // The reset throws the entries away without performing them, unlike the flush further down.
  canon_queue_reset(st->queue);

  // A comment held in the queue is only a trace line.
  st->queue->entries[0] = move;
  st->queue->count = 1;
  st->queue->entries[0].straight.end[0] = 5;
  ASSERT_EQ(run("(held back)"), 0);
  EXPECT_EQ(st->queue->count, 3) << "line entry and comment queued";
  // The mark and the trace texts are reset just before the flush, so the checks below see only
  // what the flush itself writes.
  mark = words().size();
  interp_texts().clear();
  gcode_queue_flush(st);
  // Three entries leave the queue but only the move reaches the command stream.
  EXPECT_EQ(last_codes(), std::vector<uint32_t>({CANON_CMD_STRAIGHT_FEED}));
  EXPECT_TRUE(traced("COMMENT: held back"));

  // An arc whose radius would change by more than 0.01 empties the queue with 6.
  CanonQueueEntry arc{};
  arc.kind = QUEUE_ARC_FEED;
  arc.arc.end1 = 10;
  arc.arc.rotation = 1;
  st->queue->entries[0] = arc;
  st->queue->count = 1;
  // The arc ends 10 from its centre at zero. Moving the end to 10.5 changes that distance by 0.5,
  // far over the limit, so the correction fails and nothing stays queued.
  EXPECT_EQ(gcode_queue_correct_end(st, 1, 2, 10.5, 0), GCODE_ERR_CUTTER_COMPENSATION_QUEUE_ERROR);
  EXPECT_EQ(st->queue->count, 0);
}

}  // namespace
