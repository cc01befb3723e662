// Controller settings file reader: fixtures of each reader version, variants and bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "interp_handle.h"
#include "mk_interpolator.h"

namespace fs = std::filesystem;

namespace {

// The path is built from __FILE__, so the fixtures are looked up beside this source file, and the
// source tree must still be in place when the test runs.
fs::path fixture(const char* name) { return fs::path(__FILE__).parent_path() / "fixtures" / name; }

// Owns one handle for the length of a scope. Keep it as a local and do not copy it: a copy would
// hold the same pointer, and both destructors would free it.
struct Loaded {
  void* h = VelmoraCncGetHandle();
  ~Loaded() { VelmoraCncFreeHandle(h); }
  // The C interface hands out a void pointer; the cast gives the tests direct access to the fields
  // that a load has filled.
  InterpolatorHandle* operator->() { return static_cast<InterpolatorHandle*>(h); }
};

using Items = std::map<std::string, std::string>;

// Items that describe one axis, with every value kept as text because it goes straight into an XML
// attribute. The axis letter leads each key except the home logic, where it sits in the middle, as
// in "HomeYLogic".
Items axis_items(const std::string& a, bool rotary) {
  Items it = {{a + "Measure", "1000"},    {a + "MaxVelocity", "6000"},  {a + "MaxLimit", "1000"},
              {a + "MinLimit", "-1000"},  {a + "Acceleration", "5000"}, {a + "Pulse", "1000"},
              {a + "HomeOffset", "0"},    {a + "HomeVelocity", "100"},  {a + "HomeDirection", "0"},
              {"Home" + a + "Logic", "1"}};
  if (rotary) {
    it[a + "AxisOriginX"] = "1";
    it[a + "AxisOriginY"] = "2";
    it[a + "AxisOriginZ"] = "3";
    it[a + "AxisConvention"] = "1";
    it[a + "ParallelTo"] = "1";
  }
  return it;
}

// A file of `version` with X, Y, Z and B.
Items base_items(int version) {
  // The result is meant to load without error, so that a test can drop or change a single item and
  // put the outcome down to that item alone.
  Items it = {{"SpindleMaxSpeed", "10000"}, {"HomeVelocityDivider", "2"}};
  // merge() moves over only the keys that are not there yet; the axis letter in each key keeps the
  // axes from colliding, so nothing is left behind.
  for (const char* a : {"X", "Y", "Z"}) it.merge(axis_items(a, false));
  it.merge(axis_items("B", true));
  // From version 7 each axis carries its own enabled flag and type, and a kinematics model is
  // named. Older files give an axis count and rotary modes instead, and get a set of A items as
  // well.
  if (version >= 7) {
    for (const char* a : {"X", "Y", "Z"}) it[std::string(a) + "AxisEnabled"] = "1";
    it["BAxisEnabled"] = "1";
    for (const char* a : {"X", "Y", "Z", "B"}) it[std::string(a) + "AxisType"] = "1";
    // Replaces the type 1 that the loop above has just given B, so this line has to stay after it.
    it["BAxisType"] = "4";
    it["KinematicsModel"] = "1";
  } else {
    it["AxisNumber"] = "5";
    it["AAxisOriginX"] = "0";
    for (auto& [k, v] : axis_items("A", true)) it[k] = v;
    it["BRotaryMode"] = "1";
    it["ARotaryMode"] = "0";
    // The length is written only up to version 4, where the reader still takes it.
    if (version <= 4) it["BezierLength"] = "25";
  }
  return it;
}

// Temporary files of one test run, removed at exit.
struct TempFiles {
  std::vector<fs::path> paths;
  ~TempFiles() {
    std::error_code ec;
    // The overload with an error code does not throw when a file is already gone; an exception
    // leaving this destructor would end the program.
    for (const auto& p : paths) fs::remove(p, ec);
  }
};
// As a global it is destroyed after the tests have run, so a path may be registered from any test
// and the file stays readable until then.
TempFiles g_temp;

// Writes a settings file and returns its path. `tail` lands after the infos element but still
// inside the root, which is where rtcp_parameters belongs. Names and values are not escaped, so
// they must not hold quotes, ampersands or angle brackets.
std::string write_settings(int version, const Items& items, const std::string& tail = "") {
  static int counter = 0;
  // The process id keeps parallel test processes apart, and the counter keeps apart the files of
  // one process, since a test may write several before it loads the first.
  const fs::path p = fs::temp_directory_path() /
                     ("mk_settings_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".xml");
  g_temp.paths.push_back(p);
  std::ofstream f(p);
  f << "<?xml version=\"1.0\"?>\n<controller_settings>\n<infos version=\"" << version << "\">\n";
  for (const auto& [k, v] : items) f << "<info name=\"" << k << "\" value=\"" << v << "\"/>\n";
  f << "</infos>\n" << tail << "</controller_settings>\n";
  // The stream is closed as the function returns, so the caller finds the complete file on disk.
  return p.string();
}

}  // namespace

TEST(SettingsReader, HandWrittenFixturesLoad) {
  {
    Loaded l;
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, fixture("settings_v2.xml").c_str()), 0);
    // AxisType is the value in terms of the settings and axis_kind the internal one derived from
    // it: type 4 gives kind 3 here, and type 2 gives kind 1 in the next block.
    EXPECT_EQ(l->axes[3].AxisType, 4);
    EXPECT_EQ(l->axis_kind[3], 3);
    EXPECT_EQ(l->axes[0].AxisType, 1);
    EXPECT_EQ(l->SmoothType, 2);
    EXPECT_EQ(l->BezierLength, 30);
    EXPECT_EQ(l->rotary[3].AxisConvention, 0);  // versions up to 4 store the inverse
    // The device limit is the largest finite double, which no position exceeds, while MaxLimit
    // holds a finite value of its own.
    EXPECT_EQ(l->axes[2].device_max_limit, 1.7976931348623157e308);
    EXPECT_EQ(l->axes[2].MaxLimit, 500000);
  }
  {
    Loaded l;
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, fixture("settings_v3.xml").c_str()), 0);
    EXPECT_EQ(l->axes[3].AxisType, 2);
    EXPECT_EQ(l->axis_kind[3], 1);
    EXPECT_EQ(l->HomeVelocityDivider, 4);
  }
  {
    Loaded l;
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, fixture("settings_v5.xml").c_str()), 0);
    EXPECT_EQ(l->axes[0].MaxVelocity, 250);  // "250.9" reads as its integer part
    EXPECT_EQ(l->axes[3].AxisType, 2);
    EXPECT_EQ(l->axes[4].AxisType, 4);
    EXPECT_EQ(l->rotary[4].AxisConvention, 1);
    EXPECT_EQ(l->rotary[4].ParallelTo, 1);
    EXPECT_EQ(l->axes[4].home_input_logic, 0);
    EXPECT_EQ(l->SmoothType, 0);  // no Bezier length after version 4
  }
  {
    Loaded l;
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, fixture("settings_v7.xml").c_str()), 0);
    EXPECT_EQ(l->kinematics_model, 32);
    EXPECT_EQ(l->axes[4].AxisType, 0);
    EXPECT_EQ(l->axes[5].AxisType, 2);  // enabled rotary axis
    EXPECT_DOUBLE_EQ(l->kinematics_h[0], 12.5);
    EXPECT_DOUBLE_EQ(l->kinematics_h[2], 75.25);
    EXPECT_DOUBLE_EQ(l->kinematics_j[1], 18.0);
    EXPECT_DOUBLE_EQ(l->kinematics_j[2], 0.0);  // missing child
    EXPECT_EQ(l->axes[0].Pulse, 4000);
    // The loaded machine commits.
    EXPECT_EQ(VelmoraCncSetParam(l.h, "XMaxLimitJog", 500000), 0);
    // Reading without an error does not prove that the values fit together; the commit has to
    // accept them too.
    EXPECT_EQ(VelmoraCncAllParametersSet(l.h, 4, 200), 0);
  }
}

TEST(SettingsReader, VersionRules) {
  {  // all AxisEnabled 0: the types come from the AxisType items
    // Index 4 is B and index 0 is X. B keeps its type 4 although its flag is 0, so the flags do
    // not switch the axes off when none of them is set.
    Items it = base_items(7);
    for (const char* a : {"X", "Y", "Z", "B"}) it[std::string(a) + "AxisEnabled"] = "0";
    Loaded l;
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, write_settings(7, it, "<rtcp_parameters/>\n").c_str()), 0);
    EXPECT_EQ(l->axes[4].AxisType, 4);
    EXPECT_EQ(l->axis_kind[4], 3);
    EXPECT_EQ(l->axes[0].AxisType, 1);
  }
  {  // AxisConvention 1: stored inverted up to version 4, as is from version 5
    Loaded l4, l5;
    Items it4 = base_items(4), it5 = base_items(5);
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l4.h, write_settings(4, it4).c_str()), 0);
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l5.h, write_settings(5, it5).c_str()), 0);
    EXPECT_EQ(l4->rotary[4].AxisConvention, 0);
    EXPECT_EQ(l5->rotary[4].AxisConvention, 1);
  }
  {  // model 1 needs rtcp_parameters but reads none of them
    Loaded l;
    Items it = base_items(7);
    // The value 99 would show up in kinematics_h[0] if model 1 read the parameters.
    const std::string rtcp = "<rtcp_parameters><p id=\"1\" value=\"99\"/></rtcp_parameters>\n";
    ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, write_settings(7, it, rtcp).c_str()), 0);
    EXPECT_EQ(l->kinematics_h[0], 0.0);
    Loaded m;
    // The same items without the element are refused, so for version 7 its presence is checked
    // even where its content is ignored.
    EXPECT_EQ(VelmoraCncLoadSettingsFile(m.h, write_settings(7, it).c_str()), VELMORA_CNC_INTERP_FAILED);
  }
}

TEST(SettingsReader, BadFilesGiveErrors) {
  struct Case {
    const char* what;
    std::string path;
    int result;
  };
  // Each set starts from a complete one and loses or changes a single item. Version 6 serves for
  // the general items because it needs no rtcp_parameters tail.
  Items no_spindle = base_items(6);
  no_spindle.erase("SpindleMaxSpeed");
  Items no_home_logic = base_items(6);
  no_home_logic.erase("HomeYLogic");
  Items bad_parallel = base_items(6);
  bad_parallel["BParallelTo"] = "3";
  Items no_type_check = base_items(7);
  no_type_check.erase("ZAxisType");
  Items no_model = base_items(7);
  no_model.erase("KinematicsModel");
  // The same item is missing from both sets, but only version 5 refuses the file; version 4 loads
  // without it.
  Items v5_no_convention = base_items(5);
  v5_no_convention.erase("BAxisConvention");
  Items v4_no_convention = base_items(4);
  v4_no_convention.erase("BAxisConvention");
  const Case cases[] = {
      {"missing file", "/nonexistent/settings.xml", VELMORA_CNC_INTERP_FAILED},
      {"mismatched tags", fixture("bad_mismatched.xml").string(), VELMORA_CNC_INTERP_FAILED},
      {"truncated", fixture("bad_truncated.xml").string(), VELMORA_CNC_INTERP_FAILED},
      {"no spindle speed", write_settings(6, no_spindle), VELMORA_CNC_INTERP_FAILED},
      {"no home logic", write_settings(6, no_home_logic), VELMORA_CNC_INTERP_FAILED},
      {"parallel out of range", write_settings(6, bad_parallel), VELMORA_CNC_INTERP_PARALLEL_TO_RANGE},
      {"no type check", write_settings(7, no_type_check, "<rtcp_parameters/>"), VELMORA_CNC_INTERP_FAILED},
      {"no kinematics model", write_settings(7, no_model, "<rtcp_parameters/>"), VELMORA_CNC_INTERP_FAILED},
      {"version 5 without convention", write_settings(5, v5_no_convention), VELMORA_CNC_INTERP_FAILED},
      {"version 4 without convention", write_settings(4, v4_no_convention), 0},
  };
  // A fresh handle for each case keeps whatever a failed load left behind out of the next one.
  for (const Case& c : cases) {
    Loaded l;
    EXPECT_EQ(VelmoraCncLoadSettingsFile(l.h, c.path.c_str()), c.result) << c.what;
  }
  {
    const fs::path p = fs::temp_directory_path() / ("mk_settings_noversion_" + std::to_string(::getpid()) + ".xml");
    g_temp.paths.push_back(p);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // load opens it.
    std::ofstream(p) << "<controller_settings><infos><info name=\"AxisNumber\" value=\"3\"/></infos>"
                        "</controller_settings>";
    Loaded l;
    EXPECT_EQ(VelmoraCncLoadSettingsFile(l.h, p.c_str()), VELMORA_CNC_INTERP_FAILED);
    // Opening the path again truncates it. This time the version is there and the root element has
    // the wrong name.
    std::ofstream(p) << "<other><infos version=\"3\"/></other>";
    EXPECT_EQ(VelmoraCncLoadSettingsFile(l.h, p.c_str()), VELMORA_CNC_INTERP_FAILED);
  }
  {
    // Documents that are not well-formed are refused, and nothing of what was parsed stays behind (the sanitizer
    // build sees a leak); whitespace and comments around the root are well-formed.
    const std::string doc =
        "<controller_settings><infos version=\"6\"><info name=\"AxisNumber\" value=\"0\"/>"
        "<info name=\"SpindleMaxSpeed\" value=\"1\"/><info name=\"HomeVelocityDivider\" "
        "value=\"1\"/></infos></controller_settings>";
    // `doc` names zero axes and so needs no axis items. The first entry shows that it loads by
    // itself, so a refusal of an entry built on it comes from the text put around it.
    const struct {
      std::string text;
      int result;
    } docs[] = {
        {doc, 0},
        {"\n<!-- settings -->\n" + doc + "\n<!-- end -->\n", 0},
        {"<?xml version=\"1.0\"?>\n" + doc + "\n", 0},
        {"<Gxml version=\"1.0\" encoging=\"UTF-8g?>\n<\x01-- five axes, B is a rotTo\" value",
         VELMORA_CNC_INTERP_FAILED},
        {"<controller_settings a=\"1\" b=\"2", VELMORA_CNC_INTERP_FAILED},
        {"<controller_settings><infos version=\"6\">", VELMORA_CNC_INTERP_FAILED},
        {"<controller_settings>", VELMORA_CNC_INTERP_FAILED},
        {"<other/>" + doc, VELMORA_CNC_INTERP_FAILED},
        {doc + "<other/>", VELMORA_CNC_INTERP_FAILED},
        {"text" + doc, VELMORA_CNC_INTERP_FAILED},
        {"<![CDATA[x]]>" + doc, VELMORA_CNC_INTERP_FAILED},
    };
    const fs::path p = fs::temp_directory_path() / ("mk_settings_doc_" + std::to_string(::getpid()) + ".xml");
    g_temp.paths.push_back(p);
    for (const auto& d : docs) {
      std::ofstream(p, std::ios::trunc) << d.text;
      Loaded l;
      EXPECT_EQ(VelmoraCncLoadSettingsFile(l.h, p.c_str()), d.result) << d.text;
    }
  }
  Loaded l;
  Items v4 = base_items(4);
  // The opposite direction of the inversion: a stored 0 reads as 1, so the rule is a true
  // inversion and not a constant 0.
  v4["BAxisConvention"] = "0";
  ASSERT_EQ(VelmoraCncLoadSettingsFile(l.h, write_settings(4, v4).c_str()), 0);
  EXPECT_EQ(l->rotary[4].AxisConvention, 1);
}
