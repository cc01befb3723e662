// Numbered and named parameters through the library's exports, and the tables behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler.h"
#include "mk_compiler.h"
#include "mk_library.h"
#include "mk_pool.h"

namespace {

// Checks numbered and named interpreter parameters through the exported functions, and the hash
// table behind the named ones directly. The interpreter state comes from the library's compiler
// and outlives a single test, so teardown empties the global table and the local table of each
// call frame. It also sets the call level back to 0, because one test raises it. Tests that build
// a table of their own clear it themselves, since its entries live in a pool that the fixture does
// not tidy.
class Parameters : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test dereferences a null state.
    ASSERT_TRUE(library_compiler());
    st = library_compiler()->interpreter;
  }
  void TearDown() override {
    named_param_table_clear(&st->global_names);
    for (CallFrame& f : st->call_frames) named_param_table_clear(&f.local_names);
    st->call_level = 0;
  }
  // Collects names into a set, so the result does not depend on the order in which the table is
  // walked. The caller owns the iterator and must free it. The 64 bytes have to hold a name with
  // its terminator, because a name that fills the buffer is left unterminated; the longest one
  // used here has 32 characters.
  std::set<std::string> global_names() {
    std::set<std::string> names;
    void* it = VelmoraCncCompilerGetGcodeNamedParametersIterator();
    EXPECT_NE(it, nullptr);
    char name[64];
    while (VelmoraCncCompilerGcodeNamedParametersGetNext(it, sizeof(name), name) == 0) names.insert(name);
    EXPECT_EQ(VelmoraCncCompilerFreeGcodeNamedParametersIterator(it), 0);
    return names;
  }
  InterpreterState* st = nullptr;
};

TEST_F(Parameters, NumberedRange) {
  // 7999 is the highest number accepted and 8000 the first refused.
  EXPECT_EQ(VelmoraCncCompilerSetGcodeParameter(7999, 1.25), 0);
  double v = 0;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeParameter(7999, &v), 0);
  EXPECT_DOUBLE_EQ(v, 1.25);
  v = 42;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeParameter(8000, &v), 1);
  EXPECT_EQ(v, 42) << "output untouched";
  EXPECT_EQ(VelmoraCncCompilerSetGcodeParameter(8000, 1), 1);
  // As uint32_t, -1 becomes 4294967295, so this covers the far end of the unsigned range.
  EXPECT_EQ(VelmoraCncCompilerSetGcodeParameter(static_cast<uint32_t>(-1), 1), 1);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeParameter(static_cast<uint32_t>(-1), &v), 1);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeParameter(5555, &v), 0);
  EXPECT_TRUE(std::isnan(v)) << "a parameter never set is NaN";
}

TEST_F(Parameters, NamedGlobalsAndLocalsAreSeparate) {
  EXPECT_EQ(VelmoraCncCompilerSetGcodeNamedParameter("depth", 1, 5.0), 0);
  // The leading underscore alone makes a name local; it is stored in the frame of the current call
  // level.
  EXPECT_EQ(VelmoraCncCompilerSetGcodeNamedParameter("_depth", 0, 7.0), 0);
  double v = 0;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("depth", &v), 0);
  EXPECT_DOUBLE_EQ(v, 5.0);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("_depth", &v), 0);
  EXPECT_DOUBLE_EQ(v, 7.0);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("width", &v), 1);
  EXPECT_EQ(st->last_named_global, nullptr) << "a miss clears the remembered location";
  // The lookup returns the address of the link that points to the entry, hence the double
  // dereference to reach the value.
  NamedParamEntry** link = named_param_table_find(&st->global_names, "depth");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(static_cast<GlobalNamedValue*>((*link)->value)->flags, 1u);
  // a call level of its own sees other locals
  st->call_level = 1;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("_depth", &v), 1);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("depth", &v), 0);
  st->call_level = 0;
  // Setting an existing name replaces its flags as well as its value: 1 becomes 0 here.
  EXPECT_EQ(VelmoraCncCompilerSetGcodeNamedParameter("depth", 0, 6.0), 0);
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("depth", &v), 0);
  EXPECT_DOUBLE_EQ(v, 6.0);
  EXPECT_EQ(static_cast<GlobalNamedValue*>((*named_param_table_find(&st->global_names, "depth"))->value)->flags, 0u);
  EXPECT_EQ(VelmoraCncCompilerSetGcodeNamedParameter(nullptr, 0, 1), 1);
}

TEST_F(Parameters, IterationAndDeletion) {
  const std::vector<std::string> names = {"a", "bb", "ccc", "a_long_name_of_thirty_characters", "e", "f", "g"};
  for (size_t i = 0; i < names.size(); ++i) VelmoraCncCompilerSetGcodeNamedParameter(names[i].c_str(), 0, double(i));
  VelmoraCncCompilerSetGcodeNamedParameter("_local", 0, 1);
  EXPECT_EQ(global_names(), std::set<std::string>(names.begin(), names.end())) << "locals are not listed";
  EXPECT_EQ(VelmoraCncCompilerDeleteGcodeNamedParameter("ccc"), 0);
  // Deleting a name that does not exist counts as success.
  EXPECT_EQ(VelmoraCncCompilerDeleteGcodeNamedParameter("never-set"), 0);
  double v;
  EXPECT_EQ(VelmoraCncCompilerGetGcodeNamedParameter("ccc", &v), 1);
  EXPECT_EQ(global_names().size(), names.size() - 1);
  // a name that fills the buffer is cut without a terminator
  void* it = VelmoraCncCompilerGetGcodeNamedParametersIterator();
  // The call is told of 3 bytes while the array has 4, so the last x shows whether anything was
  // written past the limit. The long name must arrive as "a_l", read with an explicit length
  // because no terminator follows.
  char buf[4] = {'x', 'x', 'x', 'x'};
  bool cut = false;
  while (VelmoraCncCompilerGcodeNamedParametersGetNext(it, 3, buf) == 0)
    if (std::string(buf, 3) == "a_l") cut = buf[3] == 'x';
  VelmoraCncCompilerFreeGcodeNamedParametersIterator(it);
  EXPECT_TRUE(cut);
}

TEST_F(Parameters, TableGrowsByDoublingAndFindsEveryName) {
  NamedParamTable t;
  named_param_table_init(&t, st->pool);
  // Capacity after each insertion: the third entry raises 2 to 4, the fourth still fits, and the
  // fifth raises 4 to 8.
  const uint64_t expected_capacity[] = {1, 2, 4, 4, 8};
  for (int i = 0; i < 5; ++i) {
    double v = i;
    ASSERT_EQ(named_param_table_set(&t, ("n" + std::to_string(i)).c_str(), &v, sizeof(v)), 0);
    EXPECT_EQ(t.capacity, expected_capacity[i]);
  }
  for (int i = 0; i < 300; ++i) {
    // This variable is gone after each pass, so the later lookups succeed only if the table keeps
    // its own copy of the value.
    double v = i;
    ASSERT_EQ(named_param_table_set(&t, ("name" + std::to_string(i)).c_str(), &v, sizeof(v)), 0);
  }
  for (int i = 0; i < 300; ++i) {
    NamedParamEntry** link = named_param_table_find(&t, ("name" + std::to_string(i)).c_str());
    ASSERT_NE(link, nullptr);
    EXPECT_DOUBLE_EQ(*static_cast<double*>((*link)->value), i);
  }
  // The 5 names from the first loop plus these 300; "n0" and "name0" are different keys.
  EXPECT_EQ(t.count, 305u);
  named_param_table_clear(&t);
  EXPECT_EQ(t.capacity, 0u);
}

TEST_F(Parameters, ExhaustedPoolIsAFailureNotACrash) {
  // A small pool of its own lets the test run out of memory without touching the interpreter's
  // pool.
  alignas(16) static char area[16384];
  MemoryPool* small = pool_init(area, sizeof(area));
  ASSERT_NE(small, nullptr);
  NamedParamTable t;
  named_param_table_init(&t, small);
  int stored = 0;
  for (int i = 0; i < 1000; ++i) {
    double v = i;
    if (named_param_table_set(&t, ("parameter_" + std::to_string(i)).c_str(), &v, sizeof(v)) != 0) break;
    ++stored;
  }
  EXPECT_GT(stored, 10);
  EXPECT_LT(stored, 1000);
  // The insertion that failed must leave the table usable, with each earlier entry still
  // reachable.
  for (int i = 0; i < stored; ++i)
    EXPECT_NE(named_param_table_find(&t, ("parameter_" + std::to_string(i)).c_str()), nullptr);
  named_param_table_clear(&t);
  // A single free block means that entries and table storage were all returned and merged.
  EXPECT_EQ(pool_stats(small).free_blocks, 1u);
}

TEST_F(Parameters, UnitConversions) {
  double out = 0;
  // Unit 1 is inches and 0 millimetres, so display 1 with program 0 multiplies by 25.4. Number
  // 5001 is converted while 5000 passes through unchanged; 8000 is still accepted and 8001 is not.
  // Unit 2 fails for 5001 but not for 100, which has no unit to convert.
  struct Case {
    int display, program;
    uint32_t number;
    double value, expected;
    int result;
  } to_par[] = {
      {1, 0, 5001, 1.0, 25.4, 0}, {0, 1, 5001, 25.4, 1.0, 0}, {1, 1, 5001, 3.0, 3.0, 0}, {1, 0, 5000, 3.0, 3.0, 0},
      {1, 0, 8000, 3.0, 3.0, 0},  {1, 0, 8001, 3.0, 0, -1},   {2, 0, 5001, 3.0, 0, -1},  {2, 0, 100, 3.0, 3.0, 0},
  };
  for (const auto& c : to_par) {
    out = 0;
    EXPECT_EQ(VelmoraCncCompilerGcodeParameterHmiToPar(c.display, c.program, c.number, c.value, &out), c.result)
        << c.number;
    // Rows that expect -1 carry a placeholder in the expected column, so only successful rows
    // compare the output.
    if (c.result == 0) {
      EXPECT_NEAR(out, c.expected, 1e-12) << c.number;
    }
  }
  EXPECT_EQ(VelmoraCncCompilerGcodeParameterParToHmi(1, 0, 5422, 25.4, &out), 0);
  EXPECT_NEAR(out, 1.0, 1e-12);

  std::vector<double> values(8000, 2.0);
  values[5106] = 21;  // program in millimetres, values given in inches
  ASSERT_EQ(VelmoraCncCompilerGcodeParameterChangeParUnit(1, values.data()), 0);
  EXPECT_DOUBLE_EQ(values[5001], 50.8);
  // 2 * 25.4 = 50.8; a second conversion would give 1290.32.
  EXPECT_DOUBLE_EQ(values[5420], 50.8) << "listed twice, converted once";
  EXPECT_DOUBLE_EQ(values[5004], 2.0);
  // Set again so that the second call starts from millimetres whatever the first one left here.
  // Values and program then agree, and 50.8 must stay as it is.
  values[5106] = 21;
  ASSERT_EQ(VelmoraCncCompilerGcodeParameterChangeParUnit(0, values.data()), 0);
  EXPECT_DOUBLE_EQ(values[5001], 50.8);
  EXPECT_EQ(VelmoraCncCompilerGcodeParameterChangeParUnit(2, values.data()), -1);
}

}  // namespace
