// Settings item table, settings CRC, settings file, symbol table text and the stream reader.
#include "canon.h"
#include "digest.h"
#include "settings.h"
#include "symbols.h"
#include "emu_client.h"

#include <gtest/gtest.h>

#ifdef BEMU_WITH_KERNEL
#include "mk_interpolator.h"
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

namespace {

// Without VX_SOURCE_DIR the path is relative to the working directory, so the test must then run
// from the source root.
std::string dataFile() {
  const char* src = std::getenv("VX_SOURCE_DIR");
  return std::string(src ? src : ".") + "/boardemu/data/settings_items_v14.txt";
}

TEST(SettingsTable, Level14HasThe697ItemsInOrder) {
  const auto& items = bemu::itemsLevel14();
  // A fatal check, because the lines below index into the table by fixed positions.
  ASSERT_EQ(items.size(), 697u);
  EXPECT_EQ(items[0].name, "MachineType");
  EXPECT_EQ(items[1].name, "KinematicsModel");
  EXPECT_EQ(items[2].name, "XAxisType");
  EXPECT_EQ(items.back().name, "ExtraData20");
  // Settings are looked up by name, so a name may stand in the table once.
  std::set<std::string> names;
  for (const auto& it : items) EXPECT_TRUE(names.insert(it.name).second) << "duplicate " << it.name;

  // The built-in table is the data file.
  std::ifstream in(dataFile());
  ASSERT_TRUE(in) << dataFile();
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<bemu::SettingItem> fromFile;
  std::string err;
  ASSERT_TRUE(bemu::parseItemTable(ss.str(), fromFile, &err)) << err;
  ASSERT_EQ(fromFile.size(), items.size());
  // Names are compared in order here; sizes and defaults are checked by the next test.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(fromFile[i].name, items[i].name);

  // Group boundaries: the first item of each group sits where the group sizes put it.
  const std::pair<int, const char*> starts[] = {{0, "MachineType"},
                                                {11, "HomeVelocityDivider"},
                                                {21, "XPulse"},
                                                {43, "YPulse"},
                                                {65, "ZPulse"},
                                                {87, "APulse"},
                                                {117, "BPulse"},
                                                {147, "CPulse"},
                                                {177, "UPulse"},
                                                {207, "VPulse"},
                                                {237, "WPulse"},
                                                {267, "CotangencyThreshold"},
                                                {274, "Gantry1Mode"},
                                                {288, "SpindleMode"},
                                                {320, "SpindleGearStage1LowerSpeed"},
                                                {345, "SpindleCoolingPumpOutNum"},
                                                {347, "OverrideMode"},
                                                {388, "JogControllerType"},
                                                {395, "JogModeInputNum"},
                                                {433, "M3OutNum"},
                                                {454, "EStop1InputNum"},
                                                {462, "HomeXInputLogic"},
                                                {480, "Macro01InputNum"},
                                                {496, "AxesHomingInputNum"},
                                                {507, "ToolChangeType"},
                                                {510, "ScanProbeAxis"},
                                                {526, "DoorSecurityInputNum"},
                                                {538, "DriverEnableInputNum"},
                                                {554, "PTorchEnabled"},
                                                {584, "M7OutNum"},
                                                {596, "AxisLubeMode"},
                                                {610, "SpindleLubeMode"},
                                                {624, "CustomAlr01InputNum"},
                                                {672, "MBTCPSlaveEnabled"},
                                                {677, "ExtraData01"}};
  // One item added or lost shifts the start of all later groups. The X, Y and Z groups span 22
  // items each (21, 43, 65, 87) and the six from A to W span 30 each, up to 267.
  for (auto [i, n] : starts) EXPECT_EQ(items[i].name, n) << "at " << i;
}

TEST(SettingsTable, SizesRangesAndDefaults) {
  bemu::BoardSettings s;
  // Both lambdas index with the result of indexOf, which is -1 for an unknown name, so the name
  // has to be checked first.
  auto item = [&](const char* n) -> const bemu::SettingItem& { return s.items()[s.indexOf(n)]; };
  auto def = [&](const char* n) { return s.values[s.indexOf(n)]; };
  // The size letters are B for a signed byte, W for 16 bits, L for 32 bits and F for a flag of 0
  // or 1.
  struct D {
    const char* name;
    char size;
    int32_t value;
  } cases[] = {{"XAxisType", 'B', 1},
               {"ZAxisType", 'B', 1},
               {"AAxisType", 'B', 0},
               {"WAxisType", 'B', 0},
               {"XMinLimit", 'L', -1000000},
               {"AMaxLimit", 'L', 3600000},
               {"XHomeSequence", 'B', 1},
               {"ZHomeSequence", 'B', 0},
               {"ZHomeMode", 'B', 3},
               {"AHomeMode", 'B', 0},
               {"AParallelTo", 'B', 0},
               {"BParallelTo", 'B', 1},
               {"CParallelTo", 'B', 2},
               {"WParallelTo", 'B', 2},
               {"XNegateStepSignal", 'F', 0},
               {"FeedOverrideMax", 'W', 150},
               {"SpindleOverrideMax", 'W', 100},
               {"FeedOverrideControlMode", 'B', 8},
               {"XFwOverrideControlMode", 'B', 0},
               {"SpindleGearStage5UpperSpeed", 'L', 3000},
               {"ProbeLogic", 'F', 1},
               {"MBTCPSlavePort", 'L', 502},
               {"ScanLaserMeasureAtLower", 'L', -35000},
               {"JogInterpolatedVelocity", 'L', 5000},
               {"EnableHB714", 'B', 0},
               {"ExtraData20", 'L', 0}};
  for (const auto& c : cases) {
    // Fatal, since going on with -1 would read outside the table.
    ASSERT_GE(s.indexOf(c.name), 0) << c.name;
    EXPECT_EQ(item(c.name).size, c.size) << c.name;
    EXPECT_EQ(def(c.name), c.value) << c.name;
  }
  // Limits are kept as the text of the data file; an empty one means that no upper limit is given.
  EXPECT_EQ(item("AxisLubePumpCycleInterval").max, "30000");
  EXPECT_TRUE(item("SpindleLubePumpCycleInterval").max.empty());
  EXPECT_EQ(item("XMeasure").units, "space");
  EXPECT_EQ(item("AMeasure").units, "angle");
  EXPECT_EQ(item("UMeasure").units, "space");
  EXPECT_EQ(item("AAxisOriginX").units, "space");
  EXPECT_EQ(s.indexOf("XAxisOriginMode"), -1);  // rotary and U, V, W blocks only
  EXPECT_EQ(s.indexOf("AxisNumber"), -1);
  // Values keep the board's width.
  EXPECT_EQ(bemu::storeWithSize('B', 200), -56);
  // A flag stores 1 for a value such as 5, not its lowest bits.
  EXPECT_EQ(bemu::storeWithSize('F', 5), 1);
  // 16 bits remain: 70000 - 65536 = 4464.
  EXPECT_EQ(bemu::storeWithSize('W', 70000), 4464);
  // The argument is wider than 32 bits, so the full unsigned range can come in and wraps to the
  // signed value.
  EXPECT_EQ(bemu::storeWithSize('L', 0xFFFFFFFFll), -1);
}

TEST(SettingsTable, BadDataFileIsReported) {
  std::vector<bemu::SettingItem> v;
  std::string err;
  EXPECT_FALSE(bemu::parseItemTable("A B - - - dummy 0\nB Q - - - dummy 0\n", v, &err));
  EXPECT_NE(err.find("line 2"), std::string::npos);
  // Two more ways to fail: a default that is no number, and a line with too few fields.
  EXPECT_FALSE(bemu::parseItemTable("A B - - - dummy x\n", v, &err));
  EXPECT_FALSE(bemu::parseItemTable("A B - -\n", v, &err));
}

TEST(SettingsCrc, DoubleWordsAndFeedOrder) {
  // A double enters the CRC as two words: the whole part and the fraction times 100000. Thus 1.5
  // gives 1 and 50000, and -2.25 gives -2 and -25000, both with the sign. Values that are not
  // finite give 0 and 0, and whole parts beyond 32 bits stop at the limit: 3e9 becomes 0x7FFFFFFF
  // with fraction 0.
  struct C {
    double v;
    uint32_t a, b;
  } cases[] = {{1.5, 1, 50000},        {-2.25, static_cast<uint32_t>(-2), static_cast<uint32_t>(-25000)},
               {0.000001, 0, 0},       {std::nan(""), 0, 0},
               {INFINITY, 0, 0},       {3e9, 0x7FFFFFFF, 0},
               {-3e9, 0x80000000u, 0}, {2147483647.5, 0x7FFFFFFF, 50000}};
  for (const auto& c : cases) {
    uint32_t a, b;
    bemu::crcWordsOfDouble(c.v, a, b);
    EXPECT_EQ(a, c.a) << c.v;
    EXPECT_EQ(b, c.b) << c.v;
  }
  // The well-known check value of CRC-32 for these nine digits pins down polynomial, bit order and
  // final inversion.
  EXPECT_EQ(bemu::crc32Of("123456789"), 0xCBF43926u);

  bemu::BoardSettings s;
  // Each array gets a value of its own at a different place, so an array left out or fed in the
  // wrong order changes the result.
  s.values[0] = -3;
  s.aux[1] = -1;
  s.plc[2] = 1.5;
  s.rtcp[0] = -2.25;
  s.advanced[149] = 7.0;
  s.ps[3] = 123456;
  s.ms[3] = -7;
  // The expected feed is built by hand: the items, then the AUX parameters as sign-extended words,
  // then the three arrays of doubles, then the laser tables.
  std::vector<uint32_t> words;
  for (int32_t v : s.values) words.push_back(static_cast<uint32_t>(v));
  for (int32_t v : s.aux) words.push_back(static_cast<uint32_t>(v));
  // The order is PLC, RTCP, advanced, which differs from the order of the groups in the settings
  // file below.
  for (const auto* arr : {&s.plc, &s.rtcp, &s.advanced})
    for (double d : *arr) {
      uint32_t a, b;
      bemu::crcWordsOfDouble(d, a, b);
      words.push_back(a);
      words.push_back(b);
    }
  // The two laser tables are interleaved, ps[i] followed by ms[i], and not fed one after the
  // other.
  for (size_t i = 0; i < s.ps.size(); ++i) {
    words.push_back(static_cast<uint32_t>(s.ps[i]));
    words.push_back(static_cast<uint32_t>(s.ms[i]));
  }
  // The reference CRC comes from the test library and not from the code under test, so a shared
  // mistake is unlikely to hide.
  EXPECT_EQ(s.crc(), bemutest::referenceCrcWords(words));

  bemu::BoardSettings d;
  uint32_t base = d.crc();
  d.aux[0] = -1;
  EXPECT_NE(d.crc(), base);
  // Back to 0 first, so that the next comparison with base depends on the PLC value alone.
  d.aux[0] = 0;
  // One millionth is below the five decimals the CRC sees. Both its words are 0, so a change this
  // small does not alter the checksum.
  d.plc[0] = 0.000001;
  EXPECT_EQ(d.crc(), base);
}

TEST(SettingsFile, ReadsVersion14AndRejectsBrokenFiles) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("bemu-settings-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream is a temporary: it is flushed and closed at the end of its statement, so the file
  // is complete before its path is returned.
  auto write = [&](const std::string& name, const std::string& body) {
    std::ofstream(dir / name) << body;
    return (dir / name).string();
  };
  // Builds the six parameter groups and leaves out the one named by skip, which makes the "missing
  // group" case.
  auto groups = [](const std::string& skip) {
    std::string g;
    const char* names[][2] = {{"advanced_parameters", "advanced_parameter"},
                              {"aux_parameters", "aux_parameter"},
                              {"plc_parameters", "plc_parameter"},
                              {"rtcp_parameters", "rtcp_parameter"},
                              {"scan_laser_linearization_ps", "scan_laser_linearization_p"},
                              {"scan_laser_linearization_ms", "scan_laser_linearization_m"}};
    for (auto& n : names) {
      if (skip == n[0]) continue;
      // Besides id 1 every group has an id of 999, which lies beyond the arrays; the good file
      // must load in spite of it. The AUX value 65535 tests the 16-bit width, the 1.5 of the
      // others tests fractions.
      g += std::string("<") + n[0] + " version=\"14\"><" + n[1] + " id=\"1\" value=\"" +
           (std::string(n[0]) == "aux_parameters" ? "65535" : "1.5") + "\"/><" + n[1] + " id=\"999\" value=\"9\"/></" +
           n[0] + ">";
    }
    return g;
  };
  std::string good =
      "<controller_settings_root><controller_settings version=\"1\"><infos version=\"14\">"
      "<info name=\"XPulse\" value=\"800\"/><info name=\"MachineType\" value=\"200\"/>"
      "<info name=\"AAxisOriginMode\" value=\"2\"/><info name=\"Unknown\"/></infos>" +
      groups("") + "</controller_settings></controller_settings_root>";
  bemu::BoardSettings s;
  std::string err;
  ASSERT_TRUE(bemu::loadSettingsFile(write("good.xml", good), s, &err)) << err;
  EXPECT_EQ(s.values[s.indexOf("XPulse")], 800);
  // 200 does not fit a signed byte and becomes 200 - 256 = -56, as storeWithSize does it.
  EXPECT_EQ(s.values[s.indexOf("MachineType")], -56);
  // The file says 2 for this item, yet 0 is stored and the load still succeeds.
  EXPECT_EQ(s.values[s.indexOf("AAxisOriginMode")], 0);
  // Ids count from 1 and the arrays from 0. 65535 read as a signed 16-bit number is -1.
  EXPECT_EQ(s.aux[0], -1);
  EXPECT_EQ(s.advanced[0], 1.5);
  // The laser tables hold whole numbers, so the 1.5 of the file loses its fraction.
  EXPECT_EQ(s.ps[0], 1);

  // An info without a value is an error for a known item such as XPulse, while the good file has
  // one with an unknown name and loads.
  struct Bad {
    const char* what;
    std::string body;
  } bad[] = {{"version 13",
              "<controller_settings version=\"1\"><infos version=\"13\"><info name=\"XPulse\" value=\"1\"/></infos>" +
                  groups("") + "</controller_settings>"},
             {"missing group",
              "<controller_settings version=\"1\"><infos version=\"14\"><info name=\"XPulse\" value=\"1\"/></infos>" +
                  groups("scan_laser_linearization_ms") + "</controller_settings>"},
             {"info without value",
              "<controller_settings version=\"1\"><infos version=\"14\"><info name=\"XPulse\"/></infos>" + groups("") +
                  "</controller_settings>"},
             {"format 2", "<controller_settings version=\"2\"/>"},
             {"not XML", "<controller_settings"}};
  for (const auto& b : bad) {
    bemu::BoardSettings t;
    // A marker value: it would be lost if the loader wrote into the settings before it had
    // accepted the whole file.
    t.values[0] = 5;
    EXPECT_FALSE(bemu::loadSettingsFile(write("bad.xml", b.body), t, &err)) << b.what;
    EXPECT_EQ(t.values[0], 5) << b.what << ": a failed load changes nothing";
    EXPECT_FALSE(err.empty());
  }
  fs::remove_all(dir);
}

TEST(SymbolTable, TextRoundTripsThroughAnIndependentReader) {
  bemu::SymbolStore store;
  bemu::buildBoardSymbols(store, bemu::itemsLevel14());
  std::string text = store.tableText();
  EXPECT_EQ(text.find(' '), std::string::npos) << "names must survive the cache file's blank removal";
  // The map holds one entry per name and order lists each name as read, so comparing their sizes
  // finds names that occur twice.
  std::map<std::string, bemutest::Sym> t;
  std::vector<std::string> order;
  ASSERT_TRUE(bemutest::parseTable(text, t, &order));
  EXPECT_EQ(order.size(), t.size()) << "no name twice";
  EXPECT_EQ(t.size(), store.size());
  // Pairs of address and mask already in use: flags may share an address but not a bit.
  std::set<std::pair<int, int>> flagBits;
  std::set<int> codes, sections;
  for (size_t i = 0; i < store.size(); ++i) {
    const auto& d = store.def(static_cast<int>(i));
    ASSERT_TRUE(t.count(d.name)) << d.name;
    const auto& s = t[d.name];
    sections.insert(s.section);
    // Timers are published in section 5. They leave the loop here, before the checks of code and
    // address that apply to the other symbols.
    if (d.isTimer()) {
      EXPECT_EQ(s.section, 5);
      continue;
    }
    codes.insert(s.code);
    EXPECT_EQ(s.code, d.code) << d.name;
    EXPECT_EQ(s.address, d.address) << d.name;
    // Single values have no element count to compare.
    if (d.isArray()) {
      EXPECT_EQ(s.count, d.count) << d.name;
    }
    if (d.type() == bemu::DType::Flag) {
      // Must stand beside the next check, since a mask of 0 would pass that one.
      EXPECT_NE(s.mask, 0) << d.name;
      // m & (m - 1) clears the lowest set bit: 0x08 & 0x07 is 0, but 0x0C & 0x0B leaves 0x08 and
      // shows a second bit.
      EXPECT_EQ(s.mask & (s.mask - 1), 0) << d.name << ": one bit per flag";
      EXPECT_TRUE(flagBits.insert({s.address, s.mask}).second) << d.name;
    }
  }
  // Compared as a whole set, so a section too many fails as well as one missing.
  EXPECT_EQ(sections, (std::set<int>{1, 2, 3, 4, 5, 8}));
  for (int c : {6, 7, 8, 9, 11, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29, 36, 37, 38, 39, 81})
    EXPECT_TRUE(codes.count(c)) << "type code " << c;

  // Names, type codes and array lengths that the table must publish; a count of 0 stands for a
  // single value.
  struct Need {
    const char* name;
    int code;
    int count;
  } need[] = {{"INTFMON.MonitorO", 15, 196},       {"INTFMON.MonitorI", 15, 31},
              {"INTFMON.scan3DData", 15, 49},      {"INTFMON.ProgramName", 13, 255},
              {"INTFMON.LastStopPosition", 17, 6}, {"IMED.DataBlock", 15, 94},
              {"I_O.DigitalInputsState", 25, 128}, {"I_O.AnalogInputsValue", 29, 16},
              {"I_O.MPGInputsValue", 26, 16},      {"SYS_EDIT.AdvancedParameters", 17, 150},
              {"SYS_EDIT.AUXParameters", 14, 32},  {"SYS_EDIT.ScanLaserLinearizationPs", 15, 20},
              {"IMED.SyncroState", 7, 0},          {"SYS_DATA.Command", 7, 0},
              {"SYS_DATA.CrcData", 9, 0},          {"INTFMON.FeedOverride", 8, 0},
              {"INTFMON.SpindleCW", 6, 0},         {"EC_MAIN.NetState", 19, 0},
              {"ALARMS.HistoryBuffer1", 27, 100},  {"SYS_EDIT.XNegateDirSignal", 6, 0},
              {"SYS_EDIT.MachineType", 7, 0},      {"SYS_EDIT.SpindleStartTime", 8, 0}};
  for (const auto& n : need) {
    ASSERT_TRUE(t.count(n.name)) << n.name;
    EXPECT_EQ(t[n.name].code, n.code) << n.name;
    EXPECT_EQ(t[n.name].count, n.count) << n.name;
  }
  // The short name is an alias: both names must lead to the same memory.
  EXPECT_EQ(t["aSlaveStatus"].address, t["EC_FUN.aSlaveStatus"].address);
  int sysEdit = 0;
  // rfind with position 0 can match at the start of the name alone, so this counts the names with
  // the prefix.
  for (const auto& [name, s] : t) sysEdit += name.rfind("SYS_EDIT.", 0) == 0;
  // The 697 items of the settings table plus six further symbols with the same prefix.
  EXPECT_EQ(sysEdit, 697 + 6);
  EXPECT_EQ(store.tableText(), text) << "the same configuration gives the same text";
}

TEST(SymbolTable, VariantsChangeThePublishedTable) {
  bemu::SymbolStore store;
  bemu::buildBoardSymbols(store, bemu::itemsLevel14());
  std::map<std::string, bemutest::Sym> t;
  std::vector<std::string> order;
  // Sets the variants in place of the previous ones and reads the text again. Only order is
  // emptied here, so the checks that a name is gone depend on parseTable starting with a fresh
  // map.
  auto load = [&](std::vector<bemu::TableVariant> v) {
    store.setVariants(std::move(v));
    order.clear();
    return bemutest::parseTable(store.tableText(), t, &order);
  };
  // A variant names its kind, the symbol it changes and a number that serves the kinds "count" and
  // "type".
  ASSERT_TRUE(load({{"missing", "INTFMON.MonitorI", 0}}));
  EXPECT_FALSE(t.count("INTFMON.MonitorI"));
  ASSERT_TRUE(load({{"count", "I_O.DigitalInputsState", 127}}));
  EXPECT_EQ(t["I_O.DigitalInputsState"].count, 127);
  ASSERT_TRUE(load({{"type", "INTFMON.MonitorO", 14}}));
  EXPECT_EQ(t["INTFMON.MonitorO"].code, 14);
  // The type variant reaches the store's own definition too, so the board's view and the published
  // text agree.
  EXPECT_EQ(store.def(store.find("INTFMON.MonitorO")).type(), bemu::DType::Word);
  // An entry the reader cannot use is dropped by itself; the parse as a whole still succeeds.
  ASSERT_TRUE(load({{"bad_code", "INTFMON.StartJob", 0}}));
  EXPECT_FALSE(t.count("INTFMON.StartJob"));
  ASSERT_TRUE(load({{"flag_without_mask", "INTFMON.Mist", 0}}));
  EXPECT_FALSE(t.count("INTFMON.Mist"));
  ASSERT_TRUE(load({{"duplicate", "INTFMON.StartJob", 0}}));
  // The map would hide the second entry, so the duplicate is counted in order.
  EXPECT_EQ(std::count(order.begin(), order.end(), "INTFMON.StartJob"), 2);
  // The empty item follows MonitorO and ends the reading: entries before it are kept and the later
  // ones are lost, though the parse reports success.
  ASSERT_TRUE(load({{"empty_item", "INTFMON.MonitorO", 0}}));
  EXPECT_TRUE(t.count("INTFMON.MonitorO"));
  EXPECT_TRUE(t.count("SYS_DATA.Command")) << "section 1 comes before the arrays";
  EXPECT_FALSE(t.count("IMED.DataBlock")) << "the table ends at the empty item";
  EXPECT_FALSE(t.count("I_O.DigitalInputsState"));
  // A bad header, unlike a bad entry, makes the whole table unreadable.
  EXPECT_FALSE(load({{"bad_header", "", 0}}));
  // With no variants the regular table is back, here with type code 15 instead of the 14 set
  // above.
  ASSERT_TRUE(load({}));
  EXPECT_EQ(t["INTFMON.MonitorO"].code, 15);
}

// Stream words: header = line * 256 + code, id word, arguments.
std::vector<int32_t> stream(std::initializer_list<std::vector<int32_t>> cmds) {
  // Joins the commands into one flat list of words; the inner braces are there for the reader's
  // eye and leave no trace in it.
  std::vector<int32_t> w;
  for (const auto& c : cmds) w.insert(w.end(), c.begin(), c.end());
  return w;
}

TEST(CanonReader, ReadsCommandsFillersAndSelfCountedCodes) {
  // The first command announces version 9. Code 61 carries its count in the second argument, so 2
  // is followed by two more words. Code 62 has one argument for 0 and 13 for 2. Code 47 counts
  // itself: 3, 8, 9 are three arguments. The pair of zeros is filler.
  auto w = stream({{1, 1, 1, 9},
                   {10 * 256 + 23, 10 * 32 + 1, 1, 2, 3, 4, 5, 6},
                   {0, 0},
                   {11 * 256 + 61, 11 * 32 + 1, 7, 2, 100, 200},
                   {12 * 256 + 62, 12 * 32 + 1, 0},
                   {12 * 256 + 62, 12 * 32 + 2, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
                   {13 * 256 + 47, 13 * 32 + 1, 3, 8, 9},
                   {14 * 256 + 45, 14 * 32 + 1}});
  bemu::CanonReader r;
  // next() moves pos past what it has read, so the same variable must be handed in again for the
  // following command.
  size_t pos = 0;
  bemu::CanonCommand c;
  std::vector<int> codes;
  while (r.next(w, pos, c) == bemu::CanonReader::Status::Ok) codes.push_back(c.code);
  // The filler words appear nowhere in the list: the reader skips them without reporting a
  // command.
  EXPECT_EQ(codes, (std::vector<int>{1, 23, 61, 62, 62, 47, 45}));
  EXPECT_EQ(c.line, 14u);
  EXPECT_EQ(c.id, 14u * 32 + 1);
  EXPECT_EQ(pos, w.size());
  EXPECT_EQ(r.version(), 9);

  // A command cut at the end waits for more words; a code above 72 is a bad stream.
  auto cut = stream({{1, 1, 1, 9}, {10 * 256 + 23, 1, 1, 2}});
  // Code 23 takes six arguments and two are there. The opening command has to be read first in
  // each of these streams, as it sets the version.
  bemu::CanonReader r2;
  pos = 0;
  ASSERT_EQ(r2.next(cut, pos, c), bemu::CanonReader::Status::Ok);
  EXPECT_EQ(r2.next(cut, pos, c), bemu::CanonReader::Status::NeedMore);
  auto bad = stream({{1, 1, 1, 9}, {80}});
  bemu::CanonReader r3;
  pos = 0;
  ASSERT_EQ(r3.next(bad, pos, c), bemu::CanonReader::Status::Ok);
  EXPECT_EQ(r3.next(bad, pos, c), bemu::CanonReader::Status::Bad);
  // Streams below version 5 carry no id words.
  auto old = stream({{1, 1, 4}, {5 * 256 + 45}});
  bemu::CanonReader r4;
  pos = 0;
  ASSERT_EQ(r4.next(old, pos, c), bemu::CanonReader::Status::Ok);
  ASSERT_EQ(r4.next(old, pos, c), bemu::CanonReader::Status::Ok);
  EXPECT_EQ(c.code, 45);
  EXPECT_EQ(r4.version(), 4);
}

// A self-counted command whose count lies beyond the longest command the board holds is a bad
// stream at once, even a count near the top of 32 bits; one at the limit is read (or waits).
TEST(CanonReader, SelfCountedCommandsBeyondTheLimitAreABadStream) {
  // Counts near this value would overflow if the reader added the two leading arguments in 32 bits
  // before checking the limit.
  constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
  // The limit is 96 arguments. Code 47 counts itself, so 96 is its highest count; code 61 has two
  // arguments before the counted ones, so 94 is the highest there and 95 already makes 97.
  // Negative counts are bad as well.
  struct Case {
    std::vector<int32_t> command;  // header, id and the words that carry the count
    bemu::CanonReader::Status status;
  } cases[] = {
      {{11 * 256 + 47, 1, 96}, bemu::CanonReader::Status::NeedMore},
      {{11 * 256 + 47, 1, 97}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 47, 1, kTop}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 47, 1, -1}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 61, 1, 7, 94}, bemu::CanonReader::Status::NeedMore},
      {{11 * 256 + 61, 1, 7, 95}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 61, 1, 7, kTop - 1}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 61, 1, 7, kTop}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 61, 1, 7, std::numeric_limits<int32_t>::min()}, bemu::CanonReader::Status::Bad},
      {{11 * 256 + 61, 1, 7}, bemu::CanonReader::Status::NeedMore},  // the count word has not arrived
  };
  for (const auto& c : cases) {
    // Prints the words of the command with a failure, since the cases have no names.
    SCOPED_TRACE(::testing::PrintToString(c.command));
    auto w = stream({{1, 1, 1, 9}, c.command});
    bemu::CanonReader r;
    size_t pos = 0;
    bemu::CanonCommand cmd;
    ASSERT_EQ(r.next(w, pos, cmd), bemu::CanonReader::Status::Ok);
    EXPECT_EQ(r.next(w, pos, cmd), c.status);
  }
  // At the limit the whole command is read.
  std::vector<int32_t> longest = {11 * 256 + 61, 1, 7, 94};
  // Header and id word plus 96 arguments, the rest filled with 5.
  longest.resize(2 + 96, 5);
  auto w = stream({{1, 1, 1, 9}, longest});
  bemu::CanonReader r;
  size_t pos = 0;
  bemu::CanonCommand cmd;
  ASSERT_EQ(r.next(w, pos, cmd), bemu::CanonReader::Status::Ok);
  ASSERT_EQ(r.next(w, pos, cmd), bemu::CanonReader::Status::Ok);
  // Function number, count and the 94 counted words: the count of arguments includes the first
  // two.
  EXPECT_EQ(cmd.args.size(), 96u);
  EXPECT_EQ(pos, w.size());
}

// The code table is the emulator's own transcription: the motion library's stream reader,
// reached through its interpolator exports, must find the same argument count for every code.
TEST(CanonReader, ArgumentCountsMatchTheMotionLibrary) {
#ifndef BEMU_WITH_KERNEL
  // Without the library there is nothing to compare with, so the test shows as skipped instead of
  // passing.
  GTEST_SKIP() << "the motion library is not part of this build";
#else
  // Version 9 covers streams with id words and the current argument counts, version 2 covers those
  // without id words and with the old counts.
  for (int version : {9, 2}) {
    SCOPED_TRACE("stream version " + std::to_string(version));
    std::vector<int32_t> words;
    bemu::CanonWriter w(words, version);
    w.command(bemu::kCmdInitCanon, 0, 1, {1, version});
    // The library takes the version from the fourth word even without id words: in the old
    // stream that is the header of this command, at line 0 with code 2, the version.
    if (version < 5) w.command(bemu::kCmdSetLengthUnits, 0, 0, {0});
    // The opening command is already written, so the loop starts one code later and runs to the
    // last code of the table.
    for (int code = bemu::kCmdInitCanon + 1; code <= bemu::kCmdLastCanonCode; ++code) {
      const bemu::CanonCodeInfo* info = bemu::canonCode(code);
      ASSERT_NE(info, nullptr) << code;
      // Streams below version 3 use a separate column of argument counts.
      const int n = version < 3 ? info->oldArgs : info->args;
      // A negative count marks a code that carries its own count. Zeros would not make a valid
      // command of it, so these codes are written by hand below.
      if (n >= 0)
        w.command(code, static_cast<uint32_t>(code), static_cast<uint32_t>(code) * 32 + 1,
                  std::vector<int32_t>(static_cast<size_t>(n), 0));
    }
    if (version >= 5) {  // the self-counted codes read their counts from the first two arguments
      w.command(47, 80, 1, {3, 8, 9});
      w.command(bemu::kCmdCallPlcFunction, 81, 1, {7, 2, 100, 200});
      // Both lengths of this code are tried: one argument for mode 1 and 13 for mode 2.
      w.command(bemu::kCmdRtcpMode, 82, 1, {1});
      w.command(bemu::kCmdRtcpMode, 83, 1, std::vector<int32_t>(13, 2));
      std::vector<int32_t> longest(96, 5);
      // Code 47 counts itself, so the first of the 96 words must say 96.
      longest[0] = 96;
      w.command(47, 84, 1, longest);  // the longest command both readers take
    }

    // The deleter frees the library's handle even when one of the fatal checks below leaves the
    // test early.
    std::unique_ptr<void, int (*)(void*)> handle(VelmoraCncGetHandle(), VelmoraCncFreeHandle);
    void* h = handle.get();
    ASSERT_NE(h, nullptr);
    // The library takes unsigned words; the conversion keeps the bits of negative ones.
    std::vector<uint32_t> stream(words.begin(), words.end());
    ASSERT_EQ(VelmoraCncLoadCanonArray(h, stream.data(), static_cast<uint32_t>(stream.size())), 0);
    bemu::CanonReader ours;
    bemu::CanonCommand c;
    size_t pos = 0;
    // Both readers walk the stream in step, one command of the library for each of ours.
    while (ours.next(words, pos, c) == bemu::CanonReader::Status::Ok) {
      int32_t code = 0, count = -1;
      // The count starts at -1, so a call that does not fill it cannot pass as a command without
      // arguments.
      ASSERT_EQ(VelmoraCncCanonGetNextCmd(h, nullptr, &code, nullptr, &count, nullptr), 1) << "at code " << c.code;
      // A wrong argument count puts a reader on the wrong header, so the codes differ one command
      // later. The check is fatal because from then on unrelated commands would be compared.
      ASSERT_EQ(code, c.code) << "the readers parted before line " << c.line;
      EXPECT_EQ(count, static_cast<int32_t>(c.args.size())) << bemu::canonCode(c.code)->name;
    }
    // The loop also ends on a bad stream; reaching the last word proves that ours read everything.
    EXPECT_EQ(pos, words.size());
    EXPECT_EQ(ours.version(), version);
    int32_t code = 0;
    // The library must run out of commands at the same point, or it has found more than ours.
    EXPECT_EQ(VelmoraCncCanonGetNextCmd(h, nullptr, &code, nullptr, nullptr, nullptr), 0) << "the library's end too";
  }
#endif
}

}  // namespace
