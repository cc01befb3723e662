// Reading replies into records (strict, whole or not at all), the reply rule of commands, and the texts the engine
// puts into its requests.
#include "vxAPIReplyReader.h"
#include "vxAPIRequestText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using json = nlohmann::json;

namespace {

// Wraps a result the way the server does, as {"res": ...}, so the tests below build only the inner
// value.
QByteArray Reply(const json& Res) { return QByteArray::fromStdString(json{{"res", Res}}.dump()); }

// Five keys per override, for example "jog", "jog.min", "jog.max", "jog.enabled" and "jog.locked".
// The names come from the engine's own list, so a name added there appears in this reply too. The
// maximum of 150 differs from the initial 100, which lets a test tell a value that was read from
// one left alone.
json Overrides() {
  json o;
  for (const char* name : APIOverrideNames) {
    const std::string n = name;
    o[n] = 90;
    o[n + ".min"] = 10;
    o[n + ".max"] = 150;
    o[n + ".enabled"] = true;
    o[n + ".locked"] = false;
  }
  return o;
}

// A whole "cnc.info" reply as a millimetre server writes it.
json CNCInfoRes() {
  // A dot in a key does not mean nesting: "state.machine" is one flat key, while "coolant",
  // "feed", "spindle", "override" and "tool" are objects of their own. The tests copy this reply
  // and spoil single keys, so it has to stay complete and valid.
  json res = {
      {"units.mode", 0},
      {"axes.mask", 15},
      {"state.machine", 5},
      {"gcode.line", 42},
      {"worked.time", "01:02:03"},
      {"coolant", {{"mist", true}, {"flood", false}}},
      {"feed", {{"programmed", 1500}, {"target", 1400}, {"reference", 1500}}},
      {"spindle",
       {{"programmed", 12000}, {"target", 11000}, {"actual", 10990}, {"load", 1000}, {"torque", 500}, {"status", 2}}},
      {"override", Overrides()},
      {"tool",
       {{"id", 3},
        {"slot", 7},
        {"type", 2},
        {"diameter", 6.35},
        {"offset.x", 0.0},
        {"offset.y", 0.25},
        {"offset.z", 35.0},
        {"param.1", 0.0},
        {"param.2", 0.0},
        {"param.3", 1.5}}}};
  // Differs from the status of 2, so a reader that mixed up the two fields would be noticed.
  res["spindle"]["direction"] = 3;  // counter-clockwise, whatever the collet's status
  return res;
}

json AxesInfoRes() {
  // One array serves all the position keys, so these values cannot show whether two positions were
  // swapped.
  const json six = {25.4, -1.5, -50.0, 90.0, 0.0, 0.0};
  return {{"joint.position", six},
          {"machine.position", six},
          {"program.position", six},
          {"machine.target.position", six},
          {"program.target.position", six},
          {"actual.velocity", {2540, 0, 127, 900, 0, 0}},
          {"working.wcs", 2},
          {"working.offset", six},
          {"homing.done", true},
          {"homing.done.mask", 15}};
}

}  // namespace

TEST(EngineRecords, AWholeCNCInfoIsReadAndOneFaultyKeyLeavesTheWholeRecordInitial) {
  TAPICNCInfo info;
  ASSERT_TRUE(ReadAPIReply(Reply(CNCInfoRes()), info));
  EXPECT_TRUE(info.HasData);
  EXPECT_EQ(info.AxesMask, 15u);
  EXPECT_EQ(info.WorkedTime, QStringLiteral("01:02:03"));
  EXPECT_TRUE(info.CoolantMist);
  EXPECT_EQ(info.SpindleStatus, 2);
  EXPECT_EQ(info.SpindleDirection, 3);
  EXPECT_EQ(info.Override[apio_FeedCustom2].Max, 150);
  EXPECT_EQ(info.ToolSlot, 7u);
  EXPECT_DOUBLE_EQ(info.ToolParam3, 1.5);

  // Each entry spoils one key of an otherwise valid reply, so a refusal can come only from that
  // key. 2147483648 is one more than the largest signed 32-bit integer.
  const std::vector<std::pair<const char*, std::function<void(json&)>>> faults = {
      {"param.3 missing", [](json& r) { r["tool"].erase("param.3"); }},
      {"fraction in an integer", [](json& r) { r["state.machine"] = 5.5; }},
      {"integer out of range", [](json& r) { r["gcode.line"] = 2147483648LL; }},
      {"negative unsigned", [](json& r) { r["axes.mask"] = -1; }},
      {"text for a number", [](json& r) { r["spindle"]["load"] = "1000"; }},
      {"object for a Boolean", [](json& r) { r["coolant"]["mist"] = json::object(); }},
      {"null for a text", [](json& r) { r["worked.time"] = nullptr; }},
      {"group not an object", [](json& r) { r["override"] = json::array(); }},
  };
  for (const auto& [what, spoil] : faults) {
    // A fresh copy for each fault keeps the faults from adding up.
    json res = CNCInfoRes();
    spoil(res);
    TAPICNCInfo spoilt;
    spoilt.GCodeLine = 99;  // a failed read gives the initial record, not what was there
    EXPECT_FALSE(ReadAPIReply(Reply(res), spoilt)) << what;
    EXPECT_EQ(spoilt, TAPICNCInfo()) << what;
    // The comparison with a new record would still pass if a default changed, so the initial
    // values that are not zero or empty are spelled out here.
    EXPECT_EQ(spoilt.WorkedTime, QStringLiteral("00:00:00"));
    EXPECT_EQ(spoilt.SpindleStatus, 1);
    EXPECT_EQ(spoilt.SpindleDirection, 1);
    EXPECT_EQ(spoilt.Override[apio_Jog].Max, 100);
  }
}

// The leniency depends on the field: a feed of 59.1 is rounded, while the test above has
// "state.machine" refused at 5.5. A number for "units.mode" may have a point as long as it is
// whole.
TEST(EngineRecords, LooseReadingsOfBooleansTextsAndInchModeFractions) {
  json res = CNCInfoRes();
  res["coolant"]["mist"] = 0;        // a number: 0 is false
  res["coolant"]["flood"] = "TRUE";  // a text in any case
  res["worked.time"] = 12;           // a number as its text
  res["feed"]["programmed"] = 59.1;  // an inch-mode server writes feeds with one decimal
  res["feed"]["target"] = 55.5;      // halves away from zero
  res["override"]["jog.locked"] = "False";
  res["units.mode"] = 1.0;  // a whole number written with a point
  TAPICNCInfo info;
  ASSERT_TRUE(ReadAPIReply(Reply(res), info));
  EXPECT_FALSE(info.CoolantMist);
  EXPECT_TRUE(info.CoolantFlood);
  EXPECT_EQ(info.WorkedTime, QStringLiteral("12"));
  EXPECT_EQ(info.FeedProgrammed, 59);
  EXPECT_EQ(info.FeedTarget, 56);
  EXPECT_EQ(info.UnitsMode, 1u);

  // Text for a Boolean has to be true or false in some mix of cases; any other word fails the
  // whole record.
  res["coolant"]["flood"] = "yes";
  EXPECT_FALSE(ReadAPIReply(Reply(res), info));
}

TEST(EngineRecords, AxesInfoVelocitiesAreSignedAndRounded) {
  TAPIAxesInfo axes;
  ASSERT_TRUE(ReadAPIReply(Reply(AxesInfoRes()), axes));
  EXPECT_DOUBLE_EQ(axes.MachinePosition.A(), 90.0);
  EXPECT_EQ(axes.ActualVelocity.X(), 2540);
  EXPECT_EQ(axes.WorkingWCS, 2u);

  json inch = AxesInfoRes();
  // An axis moving backwards reports a negative velocity; an inch-mode server writes one decimal.
  inch["actual.velocity"] = {100.0, -0.6, -5.4, 900.0, 0.0, 0.0};
  ASSERT_TRUE(ReadAPIReply(Reply(inch), axes));
  // Rounded to the nearest whole number, not cut off: -0.6 becomes -1 and -5.4 becomes -5.
  EXPECT_EQ(axes.ActualVelocity.Y(), -1);
  EXPECT_EQ(axes.ActualVelocity.Z(), -5);

  // 3e9 is beyond a signed 32-bit integer. Numbers written as text are refused here, even "0", and
  // the position arrays must hold exactly six values.
  const std::vector<std::pair<const char*, std::function<void(json&)>>> faults = {
      {"velocity out of range", [](json& r) { r["actual.velocity"][2] = 3e9; }},
      {"text velocity", [](json& r) { r["actual.velocity"][2] = "0"; }},
      {"five positions", [](json& r) { r["machine.position"].erase(5); }},
      {"seven positions", [](json& r) { r["machine.position"].push_back(0.0); }},
      {"text position", [](json& r) { r["joint.position"][0] = "1"; }},
  };
  for (const auto& [what, spoil] : faults) {
    json res = AxesInfoRes();
    spoil(res);
    EXPECT_FALSE(ReadAPIReply(Reply(res), axes)) << what;
    // Before the first fault the record still holds the inch reply read above, so this also shows
    // that a failed read clears old values.
    EXPECT_EQ(axes, TAPIAxesInfo()) << what;
    EXPECT_EQ(axes.WorkingWCS, 1u);
  }
}

TEST(EngineRecords, FixedArraysNeedTheirExactLength) {
  TAPIAnalogInputs analog;
  // One value too few and one too many; only 16 will do.
  for (size_t n : {15u, 17u}) EXPECT_FALSE(ReadAPIReply(Reply({{"value", std::vector<double>(n, 1.5)}}), analog));
  EXPECT_TRUE(ReadAPIReply(Reply({{"value", std::vector<double>(16, 1.5)}}), analog));
  EXPECT_DOUBLE_EQ(analog.Value[15], 1.5);

  TAPIDigitalInputs digital;
  EXPECT_FALSE(ReadAPIReply(Reply({{"value", std::vector<int>(127, 1)}}), digital));
  std::vector<int> bytes(128, 0);
  // 255 is the largest value a digital input may have, and 256 below fails the read. Using the
  // last index also shows that the array is read to its end.
  bytes[127] = 255;
  EXPECT_TRUE(ReadAPIReply(Reply({{"value", bytes}}), digital));
  EXPECT_EQ(digital.Value[127], 255);
  bytes[0] = 256;
  EXPECT_FALSE(ReadAPIReply(Reply({{"value", bytes}}), digital));
}

TEST(EngineRecords, UsedToolsAreReadWholeOrTheMachiningRecordFails) {
  json res;
  // "used.tool" is a list of objects and may have any number of entries, unlike the fixed arrays
  // above. The second tool writes its lengths as a plain 0, which counts as a number as well.
  res["tool.path"] = {
      {"in.fast", 1.0},
      {"in.feed", 2.0},
      {"total.path", 3.0},
      {"planned.time", "00:01:00"},
      {"used.tool", {{{"id", 1}, {"in.fast", 1.5}, {"in.feed", 2.5}}, {{"id", 7}, {"in.fast", 0}, {"in.feed", 0}}}}};
  // Builds keys such as "min.x" and "length.z", nine in each of the two groups; the joints below
  // get 18 each, as they have six axes.
  for (const char* group : {"tcp.extents.in.fast", "tcp.extents.in.feed"})
    for (const char* kind : {"min.", "max.", "length."})
      for (const char* axis : {"x", "y", "z"}) res[group][std::string(kind) + axis] = 1.0;
  for (const char* group : {"joints.in.fast", "joints.in.feed"})
    for (const char* kind : {"min.", "max.", "length."})
      for (const char* axis : {"x", "y", "z", "a", "b", "c"}) res[group][std::string(kind) + axis] = 2.0;
  TAPIMachiningInfo info;
  ASSERT_TRUE(ReadAPIReply(Reply(res), info));
  ASSERT_EQ(info.UsedTool.size(), 2u);
  EXPECT_EQ(info.UsedTool[1].ToolId, 7u);
  EXPECT_EQ(info.EstimatedTime, QStringLiteral("00:01:00"));
  // Index 5 is the sixth axis, "length.c".
  EXPECT_DOUBLE_EQ(info.JointsInFeed.Length[5], 2.0);

  // The first tool is still complete, but it must not survive on its own: one faulty entry fails
  // the record and leaves the list empty.
  res["tool.path"]["used.tool"][1].erase("in.feed");
  EXPECT_FALSE(ReadAPIReply(Reply(res), info));
  EXPECT_TRUE(info.UsedTool.empty());
  res["joints.in.fast"].erase("length.c");
  // Emptying the list takes the faulty tool away, so that the missing "length.c" is what this read
  // has to notice.
  res["tool.path"]["used.tool"] = json::array();
  EXPECT_FALSE(ReadAPIReply(Reply(res), info));
}

TEST(EngineRecords, RepliesThatAreNoRecord) {
  TAPICompileInfo info;
  // In turn: empty text, a result that is false or null, an array around the object, a reply cut
  // off before its end, a missing "res" and a byte that is not valid UTF-8.
  for (const char* reply : {"", "{\"res\":false}", "{\"res\":null}", "[{\"res\":{}}]", "{\"res\":{\"code\":0",
                            "{\"ok\":{}}", "{\"res\":{\"code\":\"\xff\"}}"})
    EXPECT_FALSE(ReadAPIReply(QByteArray(reply), info)) << reply;
  ASSERT_TRUE(ReadAPIReply(
      R"({"res":{"code":1,"code.line":2,"file.line":3,"file.name":"Ä.ngc","message":"ok \"x\"","state":7}})", info));
  EXPECT_EQ(info.FileName, QStringLiteral("Ä.ngc"));  // UTF-8 is read as such
  EXPECT_EQ(info.CodeMessage, QStringLiteral("ok \"x\""));
}

TEST(EngineRecords, OnlyATrueResultIsSuccess) {
  // Stricter than a Boolean inside a record, where a number is accepted: here 1 is no success.
  // Text counts in any case but is not trimmed, so "true " fails, and so does a reply that lacks
  // its closing brace.
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"({"res":true})", true},
      {R"({"res":"TRUE"})", true},
      {R"({"res":"True"})", true},
      {R"({"res":false})", false},
      {R"({"res":1})", false},
      {R"({"ok":true})", false},
      {"[true]", false},
      {"", false},
      {R"({"res":null})", false},
      {R"({"res":true)", false},
      {R"({"res":"true "})", false},
  };
  for (const auto& [reply, success] : cases) EXPECT_EQ(IsAPIResultTrue(reply), success) << reply;
}

TEST(EngineRecords, RequestTexts) {
  const std::vector<std::pair<QString, QByteArray>> quoted = {
      {QStringLiteral("a\"b\\c/d\te"), R"("a\"b\\c\/d\te")"},
      {QStringLiteral("\b\f\n\r"), R"("\b\f\n\r")"},
      {QString(QChar(1)) + QChar(0x1F), R"("\u0001\u001F")"},
      {QStringLiteral("Ø 5 µm"), "\"\xC3\x98 5 \xC2\xB5m\""},  // UTF-8, not "?"
      {QString(), "\"\""},
  };
  for (const auto& [text, literal] : quoted) EXPECT_EQ(QuoteJSONString(text), literal) << text.toStdString();

  // Up to 15 significant digits are kept: 123456789012.345 stays whole, while 0.1 + 0.2, which is
  // stored as slightly more than 0.3, comes out as 0.3. Negative zero loses its sign.
  const std::vector<std::pair<double, QByteArray>> numbers = {{12.5, "12.5"},   {-3, "-3"},
                                                              {0.001, "0.001"}, {-0.0, "0"},
                                                              {1e-5, "1e-05"},  {123456789012.345, "123456789012.345"},
                                                              {1e20, "1e+20"},  {0.1 + 0.2, "0.3"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(FormatPositionNumber(value), text) << value;
}
