// Control flow in whole programs: each program is compiled and its motion end points compared with the
// sequence expected of it, with the level's table of remembered positions at full size and made small,
// so that every position is also found again by reading the file.
#include <algorithm>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace {

using Moves = std::vector<double>;

struct FlowCase {
  std::string name;
  std::string program;
  Moves moves;  // X of every move, in order
};

// One IF block on #1 with a THEN branch, `elifs` ELIF branches and, when `with_else`, an ELSE branch.
// Branch k (0 THEN, 1.. the ELIFs, then the ELSE) moves to X = 100 k + the pass; the pass selects its
// branch through #[20 + pass].
std::string if_block(int elifs, bool with_else) {
  std::string s = "if [#[20 + #1] eq 0] then 2\nG0 X[#1]\n";
  for (int k = 1; k <= elifs; ++k)
    s += "elif [#[20 + #1] eq " + std::to_string(k) + "] then 2\nG0 X[" + std::to_string(100 * k) + " + #1]\n";
  if (with_else) s += "else 2\nG0 X[" + std::to_string(100 * (elifs + 1)) + " + #1]\n";
  return s + "end 2\n";
}

// A WHILE loop whose passes take the branches in `order` (branch numbers as above; a number past the
// last branch takes none).
FlowCase branches_in_loop(const std::vector<int>& order, int elifs, bool with_else) {
  FlowCase c;
  c.name = "order";
  for (int k : order) c.name += " " + std::to_string(k);
  c.name += " elifs " + std::to_string(elifs) + (with_else ? " else" : "");
  for (size_t pass = 0; pass < order.size(); ++pass)
    c.program += "#" + std::to_string(20 + pass) + " = " + std::to_string(order[pass]) + "\n";
  c.program += "#1 = 0\nwhile [#1 lt " + std::to_string(order.size()) + "] do 1\n" + if_block(elifs, with_else) +
               "#1 = [#1 + 1]\nend 1\nM2\n";
  const int branches = elifs + 1 + (with_else ? 1 : 0);
  for (size_t pass = 0; pass < order.size(); ++pass)
    if (order[pass] < branches) c.moves.push_back(100.0 * order[pass] + static_cast<double>(pass));
  return c;
}

std::vector<FlowCase> small_programs() {
  std::vector<FlowCase> cases;
  std::vector<int> order = {0, 1, 2, 3};
  do {  // THEN, two ELIFs and ELSE, each on one pass, in every order
    cases.push_back(branches_in_loop(order, 2, true));
  } while (std::next_permutation(order.begin(), order.end()));
  cases.push_back(branches_in_loop({3, 0, 3, 1, 2, 2, 0}, 2, false));  // no ELSE: pass 0 and 2 run no branch
  cases.push_back(branches_in_loop({1, 0, 1, 1, 0}, 0, true));         // IF and ELSE alone
  cases.push_back(branches_in_loop({4, 2, 0, 3, 1, 5, 4}, 4, false));  // several ELIFs, no ELSE
  cases.push_back({"IF blocks inside nested loops",
                   "#1 = 0\n"
                   "while [#1 lt 2] do 1\n"
                   "#2 = 0\n"
                   "while [#2 lt 3] do 2\n"
                   "if [#2 eq 1] then 3\n"
                   "G0 X[100 + 10 * #1 + #2]\n"
                   "elif [#2 eq 2] then 3\n"
                   "G0 X[300 + 10 * #1 + #2]\n"
                   "else 3\n"
                   "G0 X[200 + 10 * #1 + #2]\n"
                   "end 3\n"
                   "#2 = [#2 + 1]\n"
                   "end 2\n"
                   "#1 = [#1 + 1]\n"
                   "end 1\n"
                   "M2\n",
                   {200, 101, 302, 210, 111, 312}});
  cases.push_back({"GOTO out of a loop and back into it",
                   "#1 = 0\n"
                   "while [#1 lt 3] do 1\n"
                   "#1 = [#1 + 1]\n"
                   "if [#1 eq 2] goto 50\n"
                   "G0 X[#1]\n"
                   "N60 G0 X[10 + #1]\n"
                   "end 1\n"
                   "M2\n"
                   "N50 G0 X50\n"
                   "goto 60\n",
                   {1, 11, 50, 12, 3, 13}});
  cases.push_back({"BREAK out of the inner of two loops",
                   "#1 = 0\n"
                   "while [#1 lt 2] do 1\n"
                   "#2 = 0\n"
                   "while [1] do 2\n"
                   "#2 = [#2 + 1]\n"
                   "if [#2 gt 2] break 2\n"
                   "G0 X[10 * #1 + #2]\n"
                   "end 2\n"
                   "G0 X[100 + #1]\n"
                   "#1 = [#1 + 1]\n"
                   "end 1\n"
                   "M2\n",
                   {1, 2, 100, 11, 12, 101}});
  cases.push_back({"loops that share a label, one after the other",
                   "#1 = 0\nwhile [#1 lt 2] do 1\nG0 X[#1]\n#1 = [#1 + 1]\nend 1\n"
                   "#1 = 0\nwhile [#1 lt 3] do 1\nG0 X[10 + #1]\n#1 = [#1 + 1]\nend 1\nM2\n",
                   {0, 1, 10, 11, 12}});
  return cases;
}

// `count` loops of two passes each, all with label 1; loop i moves to 10 i and 10 i + 1.
std::string consecutive_loops(int count, Moves* moves) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += "#1 = 0\nwhile [#1 lt 2] do 1\nG0 X[" + std::to_string(10 * i) + " + #1]\n#1 = [#1 + 1]\nend 1\n";
    moves->push_back(10.0 * i);
    moves->push_back(10.0 * i + 1);
  }
  return s;
}

std::vector<FlowCase> long_programs() {
  std::vector<FlowCase> cases;
  FlowCase main_level{"1000 loops in the main program", "", {}};
  main_level.program = consecutive_loops(1000, &main_level.moves) + "M2\n";
  cases.push_back(main_level);
  FlowCase called{"200 loops in a subprogram called 50 times", "", {}};
  Moves body;
  const std::string sub = consecutive_loops(200, &body);
  called.program = "#5 = 0\nwhile [#5 lt 50] do 1\nM98 P100\n#5 = [#5 + 1]\nend 1\nM2\no100\n" + sub + "M99\n";
  for (int call = 0; call < 50; ++call) called.moves.insert(called.moves.end(), body.begin(), body.end());
  cases.push_back(called);
  return cases;
}

class ControlFlowPrograms : public ProgramTest {
 protected:
  void TearDown() override {
    g_remembered_capacity = kRememberedPositions;
    ProgramTest::TearDown();
  }
  void expect_moves(const FlowCase& c) {
    ASSERT_EQ(compile(c.program), 0) << c.name << ": error " << error_code();
    EXPECT_EQ(moves_x(), c.moves) << c.name;
  }
};

TEST_F(ControlFlowPrograms, EveryBranchRunsOnEveryPassAsOnTheFirst) {
  // Full size, a table that holds a few positions, and one that holds none: the results are the same.
  for (int capacity : {kRememberedPositions, 3, 0}) {
    SCOPED_TRACE("remembered positions: " + std::to_string(capacity));
    g_remembered_capacity = capacity;
    for (const FlowCase& c : small_programs()) expect_moves(c);
  }
}

TEST_F(ControlFlowPrograms, ThousandsOfLoopsCompile) {
  for (const FlowCase& c : long_programs()) expect_moves(c);
}

TEST_F(ControlFlowPrograms, NestingDepthStaysTheLimit) {
  // 99 open blocks are the most a level holds; the remembered table is no limit.
  std::string open, close;
  for (int i = 1; i <= 99; ++i) {
    open += "if [1] then " + std::to_string(i) + "\n";
    close = "end " + std::to_string(i) + "\n" + close;
  }
  EXPECT_EQ(compile(open + "G0 X1\n" + close + "M2\n"), 0);
  EXPECT_EQ(moves_x(), Moves{1});
  EXPECT_EQ(compile(open + "if [1] then 0\nG0 X1\nend 0\n" + close + "M2\n"), 1);
  EXPECT_EQ(error_code(), GCODE_ERR_MAXIMUM_NESTING_DEPTH_OF_SUBROUTINES_REACHED);
}

}  // namespace
