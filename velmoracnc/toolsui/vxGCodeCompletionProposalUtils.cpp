/*
 * Decides which completion list suits the text before the caret and supplies the lists.
 * GCodeCompletionCurrentInput cuts the word being typed out of the line, GCodeCompletionExecute
 * picks a list by its first letter or by a parameter prefix inside it, and GCodeCompletionMatches
 * tests single items against the input. The CurrentInput in the result may be shorter than the one
 * passed in, and matching has to use this shorter text. The lists are built at their first use and
 * shared as constants; a choice receives its own copy.
 */
#include "vxGCodeCompletionProposalUtils.h"

#include "vxAxisLetters.h"
#include "vxNGCSystemParameters.h"

#include <QStringList>

namespace {

struct TCodeRow {
  const char* Code;
  const char* Description;
};

// The code serves both as the shown text and as the inserted text, so what the user sees in the
// code column is what the filter compares.
TGCodeCompletionItems CodedItems(std::initializer_list<TCodeRow> Rows) {
  TGCodeCompletionItems items;
  items.reserve(Rows.size());
  for (const TCodeRow& r : Rows) {
    const QString code = QString::fromLatin1(r.Code);
    items.push_back({true, code, QString::fromLatin1(r.Description), code});
  }
  return items;
}

// Shown and inserted text may differ here: a readable label can stand for a parameter in its full
// notation. The description stays empty and the popup draws no code column.
TGCodeCompletionItem Plain(const QString& Text, const QString& Insert) { return {false, Text, {}, Insert}; }

// Widths of the code column, as the text that fills it.
const char* const GCodeColumnSample = "XXXXXXXXXX  ";
// Just the drawn width of the sample counts, trailing blanks included: they make the gap before
// the description. A code wider than its sample would need a longer sample.
const char* const MCodeColumnSample = "XXXX  ";
const char* const SystemParameterColumnSample = "#0000  ";

}  // namespace

// The row order is the order in the popup, since filtering keeps it. The table is not sorted by
// number: G10 L10 stands before G10 L2. Codes have at least two digits, so typing G1 keeps G10 and
// G17 but not G01. Entries with a blank are reached by their first word: G100 keeps G100 P0 to
// G100 P1000, while after the blank the current input starts anew with P.
const TGCodeCompletionItems& GCodeCompletionGCodes() {
  static const TGCodeCompletionItems items = CodedItems({
      {"G00", "Straight traverse"},
      {"G01", "Straight feed"},
      {"G02", "Arc feed clockwise"},
      {"G03", "Arc feed counterclockwise"},
      {"G04", "Dwell"},
      {"G09", "Exact Stop (non-modal)"},
      {"G10 L1", "Set Tool Table Entry"},
      {"G10 L10", "Set Tool Table, Calculated, Workpiece"},
      {"G10 L2", "Coordinate System Origin Setting"},
      {"G10 L20", "Coordinate Origin Setting Calculated"},
      {"G10 L100", "Set the value of some special parameters"},
      {"G10 L101", "Set the value of PLC parameters"},
      {"G15", "Switch to Cartesian coordinates"},
      {"G16", "Switch to polar coordinates"},
      {"G17", "Select XY plane"},
      {"G18", "Select XZ plane"},
      {"G19", "Select YZ plane"},
      {"G20", "Length units inches"},
      {"G21", "Length units millimeters"},
      {"G28", "Return to predefined position"},
      {"G28.1", "Store predefined position"},
      {"G30", "Return to second predefined position"},
      {"G30.1", "Store second predefined position"},
      {"G38.2", "Probing Toward Workpiece with failure"},
      {"G38.3", "Probing Toward Workpiece with states"},
      {"G38.4", "Probing Away from Workpiece with failure"},
      {"G38.5", "Probing Away from Workpiece with states"},
      {"G40", "Cancel cutter radius compensation"},
      {"G41", "Start cutter radius compensation left"},
      {"G41.1", "Enable Dynamic Cutter Compensation at Left"},
      {"G42", "Start cutter radius compensation right"},
      {"G42.1", "Enable Dynamic Cutter Compensation at Right"},
      {"G43", "Apply tool length offset"},
      {"G43.1", "Enable Dynamic Tool Offsets"},
      {"G43.2", "Apply additional Tool Offset"},
      {"G43.4", "Enable RTCP feature"},
      {"G43.7", "Enable RTCP feature with arguments"},
      {"G49", "Cancel Tool Offset and disable RTCP feature"},
      {"G50", "Disable scaling"},
      {"G51", "Enable scaling"},
      {"G52", "Local Work Shift"},
      {"G53", "Motion in machine coordinates"},
      {"G54", "Select coord system 1"},
      {"G55", "Select coord system 2"},
      {"G56", "Select coord system 3"},
      {"G57", "Select coord system 4"},
      {"G58", "Select coord system 5"},
      {"G59", "Select coord system 6"},
      {"G59.1", "Select coord system 7"},
      {"G59.2", "Select coord system 8"},
      {"G59.3", "Select coord system 9"},
      {"G61", "Exact path mode"},
      {"G61.1", "Exact stop mode"},
      {"G64", "Continuous mode with optional tolerance"},
      {"G65", "Macro call"},
      {"G66", "Macro modal call"},
      {"G67", "Macro modal call cancel"},
      {"G68", "Coordinate System Rotation"},
      {"G68.2", "3D plane rotation (arcs not supported)"},
      {"G69", "Cancel Coordinate System Rotation"},
      {"G73", "High Speed Peck/Chip Break Drilling Cycle"},
      {"G80", "Cancel canned cycle"},
      {"G81", "Drilling cycle"},
      {"G82", "Drilling cycle with dwell"},
      {"G83", "Peck drilling cycle"},
      {"G85", "Boring cycle, feed out"},
      {"G86", "Boring cycle, spindle stop, rapid out"},
      {"G88", "Boring cycle, spindle stop, manual out"},
      {"G89", "Boring cycle, dwell, feed out"},
      {"G90", "Absolute distance mode"},
      {"G90.1", "Set absolute arc distance mode"},
      {"G91", "Incremental distance mode"},
      {"G91.1", "Set incremental arc distance mode"},
      {"G92", "Coordinate system offsets"},
      {"G92.1", "Reset coordinate system offsets and parameters"},
      {"G92.2", "Reset coordinate system offsets, keep parameters"},
      {"G92.3", "Restore coordinate system offsets from parameters"},
      {"G93", "Inverse time feed mode"},
      {"G94", "Units per minute feed mode"},
      {"G98", "Canned cycle return to initial level"},
      {"G99", "Canned cycle return to R level"},
      {"G100", "Internal PLC function call"},
      {"G100 P0", "Defines a programmed start/resume point (track)"},
      {"G100 P1", "Go To a position"},
      {"G100 P2", "Starts an axis-free movement"},
      {"G100 P3", "Starts axis movement continuously from the point defined"},
      {"G100 P4", "Set plasma power"},
      {"G100 P5", "Set plasma voltage"},
      {"G100 P6", "Plasma Probing Z Position and Active Plasma with THC"},
      {"G100 P7", "THC comparator control state setting"},
      {"G100 P8", "Lube commands for axis and/or spindle"},
      {"G100 P1000", "Update Modbus shared area"},
      {"G101", "Set the axes to be interpolated"},
      {"G102", "Homing request"},
      {"G103", "Set traverse rate"},
      {"G104", "Set interpolated motion dynamics"},
  });
  return items;
}

// M62 and M63 are offered twice: as the AUX outputs and as the digital outputs that keep the motion going.
const TGCodeCompletionItems& GCodeCompletionMCodes() {
  // Repeated codes stay separate rows, because the popup tells items apart by their position and
  // not by their text; typing M62 leaves both M62 rows.
  static const TGCodeCompletionItems items = CodedItems({
      {"M00", "Pause NC code execution"},
      {"M01", "Pause NC code execution if optional STOP is active"},
      {"M02", "End program"},
      {"M03", "Start spindle clockwise"},
      {"M04", "Start spindle counterclockwise"},
      {"M05", "Stop spindle"},
      {"M06", "Tool change"},
      {"M07", "Turn mist ON"},
      {"M08", "Turn flood ON"},
      {"M09", "Turn mist and flood OFF"},
      {"M17", "Activate Torch Height Control (THC)"},
      {"M18", "Deactivate Torch Height Control (THC)"},
      {"M19", "Orient spindle"},
      {"M30", "Exchange pallet shuttles and end program"},
      {"M34", "Add axis to interpolation group"},
      {"M35", "Remove axis from interpolation group"},
      {"M47", "Restart NC program execution"},
      {"M48", "Enable feed rate and spindle speed override controls"},
      {"M49", "Disable feed rate and spindle speed override controls"},
      {"M50", "Enable/disable feed rate override control"},
      {"M51", "Enable/disable spindle speed override control"},
      {"M60", "Pallet shuttle and pause NC code execution"},
      {"M61", "Set current tool without tool change"},
      {"M62", "Activate AUX digital output"},
      {"M63", "Deactivate AUX digital output"},
      {"M62", "Activate digital output, without stopping motion"},
      {"M63", "Deactivate digital output, without stopping motion"},
      {"M66", "Read or wait for digital input state"},
      {"M67", "Read analog input"},
      {"M68", "Set analog output"},
      {"M98", "Call subroutine"},
      {"M99", "Return from subroutine"},
      {"M102", "End program without reset"},
      {"M106", "Execute PLC internal tool change procedure"},
      {"M107", "Notify PLC tool change procedure started"},
      {"M108", "Notify PLC tool change procedure ended"},
      {"M109", "Display user message"},
      {"M120", "Display user media"},
      {"M166", "Read digital input group"},
      {"M167", "Read analog input group"},
  });
  return items;
}

// Mixes runs computed from a first number with single entries. Where a named constant stands in
// place of a number, the offered number moves with that constant.
const TGCodeCompletionItems& GCodeCompletionSystemParameters() {
  static const TGCodeCompletionItems items = [] {
    TGCodeCompletionItems list;
    // Shows and inserts the same "#number" text; the description goes through unchanged, so the
    // percent sign in "Active jerk %" is kept.
    auto add = [&](int Number, const QString& Description) {
      const QString code = QStringLiteral("#%1").arg(Number);
      list.push_back({true, code, Description, code});
    };
    // Six numbers in a row, one per axis X to C; %1 is the axis letter.
    auto addAxes = [&](int First, const QString& Description) {
      // A first number of 5161 gives #5161 for X up to #5166 for C, so the five numbers after
      // First must belong to the same group.
      for (int i = 0; i < 6; ++i) add(First + i, Description.arg(AxisLetterText(i)));
    };
    addAxes(nspCurrentPositionX, QStringLiteral("WCS.TCP.%1 current position"));
    addAxes(nspRestartTCPPositionX, QStringLiteral("WCS.TCP.%1 position at RESUME"));
    addAxes(nspStopTCPPositionX, QStringLiteral("WCS.TCP.%1 position at STOP"));
    add(5100, QStringLiteral("Sequence number"));
    // Groups 1 to 17 take #5101 to #5117; the width of 2 with zero fill gives "Modal Group 01",
    // which keeps the labels aligned.
    for (int g = 1; g <= 17; ++g) add(5100 + g, QStringLiteral("Modal Group %1").arg(g, 2, 10, QLatin1Char('0')));
    const std::initializer_list<std::pair<int, const char*>> single = {
        {5120, "Interpolated/Grouped axes mask"},
        {5121, "Locked axes mask"},
        {5127, "Active jerk %"},
        {nspMaxAcceleration, "Active max acceleration"},
        {nspMaxDeceleration, "Active max deceleration"},
        {5130, "Active feed rate (F)"},
        {5131, "Active spindle speed (S)"},
        {5132, "Selected tool (T)"},
        {5133, "Selected slot"},
        {nspCurrentTool, "Current tool"},
        {nspCurrentSlot, "Current slot"},
        {5136, "Active feed rate override mode (M50 P)"},
        {5137, "Active spindle speed override mode (M51 P)"},
        {5138, "Active traverse rate"},
        {5139, "Active user tool change procedure"},
        {5140, "Tolerance set with G64 P"},
        {5141, "Points removal threshold set with G64 Q"},
        {5148, "Modal macro (G66) call counter"},
        {5149, "Executing external file status"},
        {5150, "Active M: M00, M02, M30, M47, M60"},
        {nspSpindleMode, "Active M: M03, M04, M05"},
        {5152, "Active M: M06, M106"},
        {nspMistMode, "Active M: M07, M09"},
        {nspFloodMode, "Active M: M48, M49, M50"},
        {5155, "Active M: M48, M49, M50"},
        {5156, "Active M: M48, M49, M50"},
    };
    for (const auto& [number, text] : single) add(number, QString::fromLatin1(text));
    addAxes(5161, QStringLiteral("G28.1 MCS.%1 position"));
    addAxes(5181, QStringLiteral("G30.1 MCS.%1 position"));
    addAxes(5201, QStringLiteral("G52 offset for %1"));
    add(nspG92State, QStringLiteral("G92 state"));
    addAxes(nspG92OffsetX, QStringLiteral("G92 offset for %1"));
    add(nspActiveWCS, QStringLiteral("Coordinate system number"));
    // The systems lie 20 numbers apart: system 1 starts at 5221, system 2 at 5241 and system 8 at
    // 5361, six numbers each. The label has to stay in two literals: arg(n) runs on the first
    // alone, so the second one's %1 survives for the axis letter. In one literal both %1 would
    // become the system number.
    for (int n = 1; n <= 8; ++n)
      addAxes(5221 + 20 * (n - 1), QStringLiteral("Coordinate system %1 MCS.").arg(n) + QStringLiteral("%1 offset"));
    add(5400, QStringLiteral("Current tool id"));
    // Added one by one, because addAxes would go on past Z to the rotary axes.
    add(nspToolOffsetX, QStringLiteral("Current tool offset in X"));
    add(nspToolOffsetX + 1, QStringLiteral("Current tool offset in Y"));
    add(nspToolOffsetX + 2, QStringLiteral("Current tool offset in Z (tool length)"));
    return list;
  }();
  return items;
}

const TGCodeCompletionItems& GCodeCompletionMacroArguments() {
  static const TGCodeCompletionItems items = [] {
    const std::initializer_list<std::pair<char, int>> args = {
        {'A', 1},  {'B', 2},  {'C', 3},  {'D', 7},  {'E', 8},  {'F', 9},  {'H', 11},
        {'I', 4},  {'J', 5},  {'K', 6},  {'M', 13}, {'Q', 17}, {'R', 18}, {'S', 19},
        {'T', 20}, {'U', 21}, {'V', 22}, {'W', 23}, {'X', 24}, {'Y', 25}, {'Z', 26}};
    TGCodeCompletionItems list;
    // X gives the label "parameter X (#24)" and inserts "#<_args.X>"; A gives #01. The first arg
    // fills %1 with the letter and the second takes the lowest place mark left, %2.
    for (const auto& [letter, number] : args)
      list.push_back(
          Plain(QStringLiteral("parameter %1 (#%2)").arg(QLatin1Char(letter)).arg(number, 2, 10, QLatin1Char('0')),
                QStringLiteral("#<_args.%1>").arg(QLatin1Char(letter))));
    return list;
  }();
  return items;
}

// Collects bare names in groups and wraps them into "#<...>" in one loop at the end, so an
// addition to names must come without the wrapper. The order of collection is the order in the
// popup.
const TGCodeCompletionItems& GCodeCompletionNamedParameters() {
  static const TGCodeCompletionItems items = [] {
    QStringList names = {"sys.version.major",
                         "sys.version.minor",
                         "sys.version.release",
                         "sys.version.build",
                         "sys.customer_id",
                         "sys.interface_level",
                         "sys.ui.units_mode",
                         "sys.ui.language_code",
                         "math.max",
                         "math.min",
                         "math.nan",
                         "math.infinity",
                         "math.neg_infinity",
                         "math.e",
                         "math.g",
                         "math.pi",
                         "math.ln_2",
                         "math.ln_10",
                         "math.ln_pi",
                         "math.to_mm",
                         "math.to_in",
                         "math.to_rad",
                         "math.to_deg",
                         "cnc.type",
                         "cnc.info.serial_number",
                         "cnc.compile.mode",
                         "cnc.compile.line",
                         "cnc.machine_type",
                         "cnc.kinematics_model"};
    const QStringList axisFields = {"type", "max_vel", "acc", "min_lim", "max_lim"};
    const QStringList rotaryFields = {"motion_mode", "convention", "parallel_to", "origin_mode",
                                      "origin_x",    "origin_y",   "origin_z"};
    // A linear axis gets five names, cnc.x.type to cnc.x.max_lim; a rotary one gets these and
    // seven more, twelve in all, up to cnc.a.origin_z.
    auto addAxis = [&](const QString& Axis, bool Rotary) {
      for (const QString& f : axisFields) names << QStringLiteral("cnc.%1.%2").arg(Axis, f);
      if (Rotary)
        for (const QString& f : rotaryFields) names << QStringLiteral("cnc.%1.%2").arg(Axis, f);
    };
    // The three loops fix the order X, Y, Z, then A, B, C, then U, V, W; the nine axes make 15 +
    // 36 + 15 = 66 names.
    for (const char* axis : {"x", "y", "z"}) addAxis(QString::fromLatin1(axis), false);
    for (const char* axis : {"a", "b", "c"}) addAxis(QString::fromLatin1(axis), true);
    for (const char* axis : {"u", "v", "w"}) addAxis(QString::fromLatin1(axis), false);
    // The last two names carry empty brackets: the interpreter knows the arrays in this form.
    names << "cnc.kinematics.h_x"
          << "cnc.kinematics.h_y"
          << "cnc.kinematics.h_z"
          << "cnc.kinematics.j_x"
          << "cnc.kinematics.j_y"
          << "cnc.kinematics.j_z"
          << "cnc.spindle.max_speed"
          << "cnc.spindle.settling_time"
          << "cnc.scan.laser.offset_x"
          << "cnc.scan.laser.offset_y"
          << "cnc.scan.laser.offset_z"
          << "cnc.scan.laser.center_distance"
          << "cnc.scan.laser.upper_range"
          << "cnc.scan.laser.lower_range"
          << "cnc.scan.laser.linerization_points"
          << "cnc.scan.laser.linerization_measure[]"
          << "cnc.scan.laser.linerization_analog[]";
    names << "compile.mode_mdi"
          << "compile.mode_macro"
          << "compile.mode_program"
          << "compile.mode_program_from_line"
          << "compile.mode_program_for_resume"
          << "compile.mode_program_for_resume_from_line"
          << "compile.mode_program_for_analysis";
    // The loops from here put a fixed prefix before short names, so "trivial" becomes
    // kinematics.model.trivial. The start of the prefix must agree with a row of
    // GCodeCompletionFamilies, here "#<kinematics.", or that family would lead to an empty list.
    for (const char* model :
         {"trivial", "ira", "table_a", "table_b", "head_a", "head_b", "table_table_ab", "table_table_ba",
          "table_table_ac", "table_table_bc", "head_head_ab", "head_head_ba", "head_head_ca", "head_head_cb",
          "head_table_ab", "head_table_ac", "head_table_ba", "head_table_bc"})
      names << QStringLiteral("kinematics.model.%1").arg(QString::fromLatin1(model));
    for (const char* type :
         {"disabled", "linear", "rotary_free", "rotary_head", "rotary_table", "gantry_1", "gantry_2"})
      names << QStringLiteral("axis.type.%1").arg(QString::fromLatin1(type));
    for (const char* type : {"generic", "flat_end_mill", "ball_nose_end_mill", "drill", "probe", "saw", "plasma",
                             "drag_knife", "lathe", "laser", "waterjet"})
      names << QStringLiteral("tool.type.%1").arg(QString::fromLatin1(type));
    for (const char* state : {"succeed", "not_tripped", "already_tripped", "not_yet_executed"})
      names << QStringLiteral("probe.state.%1").arg(QString::fromLatin1(state));
    for (const char* mode : {"low", "high", "fall", "rise", "immediate", "alarm_low", "alarm_high", "alarm_fall",
                             "alarm_rise", "success", "failure"})
      names << QStringLiteral("wait_input.%1").arg(QString::fromLatin1(mode));
    names << "pick_place.mode_pick"
          << "pick_place.mode_place"
          << "pick_place.mode_place_pick";
    TGCodeCompletionItems list;
    list.reserve(static_cast<size_t>(names.size()));
    // The label is the bare name and the insert text the wrapped one: math.pi inserts
    // "#<math.pi>". Matching looks at the wrapped form, so "#<ma" finds it and "ma" does not.
    for (const QString& name : names) list.push_back(Plain(name, QStringLiteral("#<%1>").arg(name)));
    return list;
  }();
  return items;
}

// These items insert a beginning and not a finished parameter. Once "#<sys." stands in the line,
// GCodeCompletionExecute takes the "#<" branch and the filter leaves the sys names; "#<_" leads to
// the macro arguments and "#5" to the system parameters. A new row therefore needs an insert text
// that one of those branches recognises and that some item there starts with.
const TGCodeCompletionItems& GCodeCompletionFamilies() {
  static const TGCodeCompletionItems items = [] {
    const std::initializer_list<std::pair<const char*, const char*>> rows = {{"macro arguments", "#<_"},
                                                                             {"system parameters", "#5"},
                                                                             {"sys fields", "#<sys."},
                                                                             {"math fields", "#<math."},
                                                                             {"cnc fields", "#<cnc."},
                                                                             {"compile enums", "#<compile."},
                                                                             {"kinematics enums", "#<kinematics."},
                                                                             {"axis enums", "#<axis."},
                                                                             {"tool enums", "#<tool."},
                                                                             {"probe enums", "#<probe."},
                                                                             {"wait_input enums", "#<wait_input."},
                                                                             {"pick_place enums", "#<pick_place."}};
    TGCodeCompletionItems list;
    for (const auto& [display, insert] : rows)
      list.push_back(Plain(QString::fromLatin1(display), QString::fromLatin1(insert)));
    return list;
  }();
  return items;
}

// Answers a position counted from 1, and 0 when Sub is empty or absent. In "X#5+#5" the last "#5"
// sits at index 4, so the answer is 5. The scan jumps past each hit, so overlapping hits are not
// seen: "aa" in "aaa" gives 1.
int LastPos(const QString& Sub, const QString& Text) {
  if (Sub.isEmpty()) return 0;
  int last = -1;
  for (qsizetype at = Text.indexOf(Sub); at >= 0; at = Text.indexOf(Sub, at + Sub.size())) last = static_cast<int>(at);
  return last + 1;
}

// The order of the tests matters. A leading G or M wins over a parameter further on, so G01X#5
// gets the G codes. "#<_" is tested before "#<", which it contains, and the bare "#" comes last,
// as "#5" and "#<" begin with it too. Input that is empty or fits no test adds no items.
TGCodeCompletionChoice GCodeCompletionExecute(const QString& CurrentInput) {
  TGCodeCompletionChoice choice;
  choice.CurrentInput = CurrentInput;
  const auto cutFromLast = [&](const QString& Sub) {
    // LastPos counts from 1, hence the minus one: "X#5" gives 2 - 1 = 1 and leaves "#5". The
    // branches below call this after contains() has found Sub; without that, the start would be
    // -1.
    choice.CurrentInput = CurrentInput.mid(LastPos(Sub, CurrentInput) - 1);
  };
  // Upper case lets g and m choose the same lists; for empty input the null character matches none
  // of the tests.
  const QChar first = CurrentInput.isEmpty() ? QChar() : CurrentInput.front().toUpper();
  if (first == QLatin1Char('G')) {
    choice.List = TGCodeCompletionList::GCodes;
    choice.Title = QStringLiteral("G-Codes");
    choice.ColumnSample = QString::fromLatin1(GCodeColumnSample);
    choice.Items = GCodeCompletionGCodes();
  } else if (first == QLatin1Char('M')) {
    choice.List = TGCodeCompletionList::MCodes;
    choice.Title = QStringLiteral("M-Codes");
    choice.ColumnSample = QString::fromLatin1(MCodeColumnSample);
    choice.Items = GCodeCompletionMCodes();
  } else if (CurrentInput.contains(QLatin1String("#5"))) {
    // Cut like the named parameters, so that X#5 offers and replaces #5 and keeps the X.
    cutFromLast(QStringLiteral("#5"));
    choice.List = TGCodeCompletionList::SystemParameters;
    choice.Title = QStringLiteral("System Parameters");
    choice.ColumnSample = QString::fromLatin1(SystemParameterColumnSample);
    choice.Items = GCodeCompletionSystemParameters();
  } else if (CurrentInput.contains(QLatin1String("#<_"))) {
    cutFromLast(QStringLiteral("#<_"));
    choice.List = TGCodeCompletionList::MacroArguments;
    choice.Title = QStringLiteral("Macro Arguments");
    choice.Items = GCodeCompletionMacroArguments();
  } else if (CurrentInput.contains(QLatin1String("#<"))) {
    cutFromLast(QStringLiteral("#<"));
    choice.List = TGCodeCompletionList::NamedParameters;
    choice.Items = GCodeCompletionNamedParameters();
    // Macro arguments also begin with "#<", so they join the named parameters until an underscore
    // narrows the input to them alone. The insertion changes the copy in choice and not the shared
    // list.
    const TGCodeCompletionItems& args = GCodeCompletionMacroArguments();
    choice.Items.insert(choice.Items.end(), args.begin(), args.end());
  } else if (first == QLatin1Char('#')) {
    // Reached with input such as "#" alone. The items are plain, so no column sample is needed,
    // and with no title set the popup hides its title line.
    choice.List = TGCodeCompletionList::Families;
    choice.Items = GCodeCompletionFamilies();
  }
  return choice;
}

// Blanks, control characters, round and square brackets end the word; "#", "<" and "." do not, so
// "#<math.p" stays whole. From "G01 X[#51" the walk stops at the bracket and gives "#51"; from
// "G01 X#5" it gives "X#5", which GCodeCompletionExecute cuts down. A caret right behind a blank
// gives an empty string.
QString GCodeCompletionCurrentInput(const QString& LineBeforeCaret) {
  qsizetype start = LineBeforeCaret.size();
  while (start > 0) {
    const QChar c = LineBeforeCaret.at(start - 1);
    if (c.unicode() <= ' ' || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('[') ||
        c == QLatin1Char(']'))
      break;
    --start;
  }
  return LineBeforeCaret.mid(start);
}

// An empty input fits each item. The comparison uses the insert text, so a family is found by
// "#<sys." and not by its label "sys fields".
bool GCodeCompletionMatches(const TGCodeCompletionItem& Item, const QString& CurrentInput) {
  return Item.Insert.startsWith(CurrentInput, Qt::CaseInsensitive);
}
