/*
 * Builds the lookup from a parameter number to its description, unit kind, marks and default
 * value. Constant rows describe families of numbers (one row for a run of axes or indices) and
 * single numbers. AddSystemDefinitions expands the rows, translates the texts and hands each
 * result to AddItem, which stores it unless the number is already taken; both forms of Find then
 * read the same map. The texts are fixed when the table is built, so a change of language needs
 * Clear and a new build.
 */
#include "vxNGCParametersTypes.h"

#include "vxAxisLetters.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>
#include <new>

Q_LOGGING_CATEGORY(lcNGCParametersInfo, "vx.settings.parameters.info")

void TNGCParametersInfo::AddItem(bool IsMandatory, bool IsReadOnly, TUnitsDataType Units, int32_t ID,
                                 double DefaultValue, const QString& Description) {
  // Running out of memory costs this one definition only: the build goes on with the next row, and
  // a later Find of this number reports none.
  try {
    // The braces follow the field order of TNGCParameterInfo, read-only before mandatory, while
    // the arguments come mandatory first. Both are bool, so a swap would compile without a word.
    FItems.try_emplace(ID, TNGCParameterInfo{ID, IsReadOnly, IsMandatory, Units, DefaultValue, Description});
  } catch (const std::bad_alloc&) {
    qCWarning(lcNGCParametersInfo) << "definition of parameter" << ID << "not added: out of memory";
  }
}

bool TNGCParametersInfo::Find(int32_t AItem, TNGCParameterInfo& AData) const {
  const TNGCParameterInfo* info = Find(AItem);
  if (!info) return false;
  // A copy, so the caller's definition outlives a Clear of the table, which the pointer from the
  // other Find does not.
  AData = *info;
  return true;
}

const TNGCParameterInfo* TNGCParametersInfo::Find(int32_t ID) const {
  const auto it = FItems.find(ID);
  return it == FItems.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------------------------------
// The system's definitions

namespace {

// These three only label the bool columns of the rows below. kNo serves both columns, so its
// position decides whether it means not mandatory or not read-only.
constexpr bool kMand = true;  // mandatory
constexpr bool kRO = true;    // read-only
constexpr bool kNo = false;
// A mandatory number with this default has no value to write after a reset: ExportValuesToFile
// skips NaN even for mandatory numbers. Test for it with std::isnan, as NaN compares unequal to
// itself.
const double kDefinitionNaN = std::numeric_limits<double>::quiet_NaN();

// Units of an axis family: by axis X .. C.
using TAxisUnits = std::array<TUnitsDataType, 6>;
// The entry for an axis is found at axis - 1: lengths for X, Y, Z and angles for A, B, C.
constexpr TAxisUnits kLinearAngular{udtpSpace, udtpSpace, udtpSpace, udtpAngle, udtpAngle, udtpAngle};
// Differs from kLinearAngular in the fourth entry, which is a length here. ExportValuesToFile
// therefore divides that number by 25.4 too when it writes it for a program in inches.
constexpr TAxisUnits kToolOffsetUnits{udtpSpace, udtpSpace, udtpSpace, udtpSpace, udtpAngle, udtpAngle};
constexpr TAxisUnits kSpaceOnly{udtpSpace, udtpSpace, udtpSpace, udtpSpace, udtpSpace, udtpSpace};
constexpr TAxisUnits kDummyOnly{udtpDummy, udtpDummy, udtpDummy, udtpDummy, udtpDummy, udtpDummy};

// One row per axis from FirstAxis (1 = X) to LastAxis; number = First + axis - FirstAxis.
struct TAxisFamily {
  // Number of the FirstAxis row, which need not be X: the rotary mode family starts at axis 4 with
  // 5802, so axis 5 gets 5802 + 5 - 4 = 5803.
  int32_t First;
  int FirstAxis, LastAxis;
  const char* Pattern;  // "%s" = the axis letter
  bool Mandatory, ReadOnly;
  // Indexed by the axis itself and not by the position in the family: a family that starts at axis
  // 4 reads entry 3 first, so the array holds six entries even for three axes.
  const TAxisUnits& Units;
  double Default;
};

// The coordinate systems lie 20 numbers apart, system n starting at 5221 + 20 * (n - 1): system 9
// starts at 5221 + 160 = 5381 and uses 5381 .. 5386. The scaling factors default to 1 where the
// offsets default to 0, so that a reset leaves sizes unchanged.
const TAxisFamily kAxisFamilies[] = {
    {nspCurrentPositionX, 1, 6, "Current TCP position %s", kMand, kRO, kLinearAngular, 0},
    {nspRestartTCPPositionX, 1, 6, "Current TCP position when restarting %s", kMand, kRO, kLinearAngular, 0},
    {nspStopTCPPositionX, 1, 6, "Last stop TCP position %s", kMand, kRO, kLinearAngular, 0},
    {nspG28PositionX, 1, 6, "G28.1 position %s", kMand, kNo, kLinearAngular, 0},
    {nspG30PositionX, 1, 6, "G30.1 position %s", kMand, kNo, kLinearAngular, 0},
    {5201, 1, 6, "G52 offset %s", kNo, kRO, kLinearAngular, 0},
    {nspG92OffsetX, 1, 6, "G92 offset %s", kMand, kNo, kLinearAngular, 0},
    {5221, 1, 6, "Coordinate system 1 %s", kMand, kNo, kLinearAngular, 0},
    {5241, 1, 6, "Coordinate system 2 %s", kMand, kNo, kLinearAngular, 0},
    {5261, 1, 6, "Coordinate system 3 %s", kMand, kNo, kLinearAngular, 0},
    {5281, 1, 6, "Coordinate system 4 %s", kMand, kNo, kLinearAngular, 0},
    {5301, 1, 6, "Coordinate system 5 %s", kMand, kNo, kLinearAngular, 0},
    {5321, 1, 6, "Coordinate system 6 %s", kMand, kNo, kLinearAngular, 0},
    {5341, 1, 6, "Coordinate system 7 %s", kMand, kNo, kLinearAngular, 0},
    {5361, 1, 6, "Coordinate system 8 %s", kMand, kNo, kLinearAngular, 0},
    {5381, 1, 6, "Coordinate system 9 %s", kMand, kNo, kLinearAngular, 0},
    {nspToolOffsetX, 1, 6, "Current tool offset %s", kNo, kRO, kToolOffsetUnits, 0},
    {5420, 1, 6, "Tool compensation offset %s (Set using G43, G43.1, G43.2, G43.4, G43.7, G49)", kMand, kRO,
     kLinearAngular, 0},
    {5701, 1, 6, "Probed position %s loaded at the end of a G38.X with respect to the active WCS", kNo, kRO,
     kLinearAngular, 0},
    {5711, 1, 6, "Probed position %s loaded at the end of a G38.X with respect to machine coordinates", kNo, kRO,
     kLinearAngular, 0},
    {5501, 1, 3, "G51 scaling factor %s", kMand, kRO, kDummyOnly, 1},
    {5504, 1, 3, "G51 offset %s", kMand, kRO, kSpaceOnly, 0},
    {5514, 1, 3, "G68 offset %s", kMand, kRO, kSpaceOnly, 0},
    {5802, 4, 6, "Axis %s rotary mode", kNo, kRO, kDummyOnly, 0},
};

// Rows numbered by an index (number = First + index - FirstIndex): the index is put into the English text, which
// is translated afterwards (TranslateFirst: the pattern is translated before the index is put in).
struct TIndexFamily {
  int32_t First;
  int FirstIndex, LastIndex;
  const char* Pattern;
  // Decides what the translation catalogue must hold: one pattern with %d for the whole family
  // when true, one finished sentence for each index when false.
  bool TranslateFirst;
  TUnitsDataType Units;
};

// The return values start at index 2 because the first has a longer text and is added separately
// in AddSystemDefinitions. Index 10 gets 5731 + 10 - 2 = 5739, directly before the data group
// results 5740 .. 5755.
const TIndexFamily kIndexFamilies[] = {
    {nspToolParameter1, 1, 3, "Current tool parameter %d", true, udtpSpace},
    {5731, 2, 10, "Return value %d for M109 and M120 (Set using G10 L100 P<parameter> V<value>)", false, udtpDummy},
    {5740, 1, 16, "Result value no. %d obtained from reading a data group with M166 or M167", false, udtpDummy},
};

// Active-code groups: the translated prefix followed by a suffix that stays as it is.
struct TCodeGroup {
  int32_t ID;
  bool Mandatory;
  // The code in force after a reset, held as a double because codes such as 91.1 have a fraction.
  double Default;
  const char* Suffix;
};

// Only the prefixes are looked up for translation, so the code lists can change without touching
// the catalogue. Each suffix begins with the space that separates it from its prefix.
constexpr const char* kGCodesPrefix = "Active G-codes - group";
constexpr const char* kMCodesPrefix = "Active M-codes:";

// A literal number is 5100 plus the group number in its suffix, such as 5112 for group 12. Some
// defaults must agree with rows in kSingles: 54 here and 1 for nspActiveWCS name the same
// coordinate system, and 17 is also the default of the G68 rotation plane. Default 21 makes
// millimetres the units after a reset.
const TCodeGroup kGCodeGroups[] = {
    {5101, kMand, 80, " 01: G0, G1, G2, G3, G38.X, G73, G80, G81, G82, G83, G84, G85, G86, G87, G88, G89"},
    {nspPlane, kMand, 17, " 02: G17, G18, G19"},
    {5103, kMand, 90, " 03: G90, G91"},
    {5104, kMand, 91.1, " 04: G90.1, G91.1"},
    {5105, kMand, 94, " 05: G93, G94"},
    {nspUnits, kMand, 21, " 06: G20, G21"},
    {5107, kMand, 40, " 07: G40, G41, G41.1, G42, G42.1"},
    {nspToolLengthCompensation, kMand, 49, " 08: G43, G43.1, G43.2, G43.4, G43.7, G49"},
    {5109, kNo, 0, " 09:"},
    {5110, kMand, 98, " 10: G98, G99"},
    {5111, kMand, 50, " 11: G50, G51"},
    {5112, kMand, 54, " 12: G54, G55, G56, G57, G58, G59, G59.1, G59.2, G59.3"},
    {5113, kMand, 64, " 13: G61, G61.1, G64"},
    {5114, kNo, 0, " 14:"},
    {5115, kNo, 0, " 15:"},
    {5116, kMand, 69, " 16: G68, G69"},
    {5117, kMand, 15, " 17: G15, G16"},
};

// M48 and M49 appear in two rows because they act on both overrides, feed in 5155 and spindle
// speed in 5156. The defaults are the off states: M5 for the spindle, M9 for mist and flood.
const TCodeGroup kMCodeGroups[] = {
    {5150, kNo, 0, " M0, M2, M30, M47, M60"},
    {nspSpindleMode, kMand, 5, " M3, M4, M5"},
    {5152, kNo, 0, " M6, M106"},
    {nspMistMode, kMand, 9, " M7, M9"},
    {nspFloodMode, kMand, 9, " M8, M9"},
    {5155, kMand, 50, " M48, M49, M50"},
    {5156, kMand, 51, " M48, M49, M51"},
};

// Every code group is read-only with plain-number units.
struct TSingle {
  int32_t ID;
  bool Mandatory;
  bool ReadOnly;
  TUnitsDataType Units;
  double Default;
  const char* Description;
};

// The unit kind also steers the parameter file: udtpSpace and udtpSpeed values are converted for a
// program in inches, so the tolerance 0.02 goes out as 0.02 / 25.4 = 0.000787. Other kinds pass
// unchanged, except the two acceleration limits, which the file code picks out by number.
const TSingle kSingles[] = {
    {5100, kNo, kRO, udtpDummy, 0, "Active G-codes: Sequence number"},
    {5120, kMand, kRO, udtpDummy, kDefinitionNaN, "Interpolated/Grouped axes mask"},
    {5121, kMand, kRO, udtpDummy, kDefinitionNaN,
     "Locked axes mask (cannot be moved nor by the interpolator nor commands like Jog/Homing)"},
    {5127, kMand, kRO, udtpDummy, kDefinitionNaN, "Active jerk %"},
    {nspMaxAcceleration, kMand, kRO, udtpDummy, kDefinitionNaN, "Active max acceleration"},
    {nspMaxDeceleration, kMand, kRO, udtpDummy, kDefinitionNaN, "Active max deceleration"},
    {5130, kMand, kRO, udtpSpeed, 300, "Active feed rate (F)"},
    {5131, kMand, kRO, udtpDummy, 3000, "Active spindle speed (S)"},
    {5132, kMand, kRO, udtpDummy, 0, "Selected tool (T)"},
    {5133, kMand, kRO, udtpDummy, 0, "Selected slot"},
    {nspCurrentTool, kNo, kRO, udtpDummy, 0, "Current tool"},
    {nspCurrentSlot, kNo, kRO, udtpDummy, 0, "Current slot"},
    {5136, kMand, kRO, udtpDummy, 1, "Active feed rate override mode, P argument of M50"},
    {5137, kMand, kRO, udtpDummy, 1, "Active spindle speed override mode, P argument of M51"},
    {5138, kMand, kRO, udtpSpeed, 0,
     "Active traverse rate: target speed during G0 commands. 0 = use the max.possible speed"},
    {5139, kMand, kRO, udtpDummy, 0, "Active user tool change procedure: 1 = procedure active (Between M107 and M108)"},
    {5140, kMand, kRO, udtpSpace, 0.02, "Tolerance set with G64 P"},
    {5141, kMand, kRO, udtpSpace, 0.001, "Points removal threshold set with G64 Q"},
    {5148, kNo, kRO, udtpDummy, 0,
     "While a modal macro is active it stores how many times a modal macro (G66) has been called"},
    {5149, kNo, kRO, udtpDummy, 0, "Executing external file: set to 1 if compiler is executing a sub-program file"},
    {nspG92State, kNo, kRO, udtpDummy, 0, "G92 state"},
    {nspActiveWCS, kMand, kRO, udtpDummy, 1, "Coordinate system number"},
    {5400, kNo, kRO, udtpDummy, 0, "Current tool id"},
    {nspToolDiameter, kNo, kRO, udtpSpace, 0, "Current tool diameter"},
    {nspToolType, kNo, kRO, udtpDummy, 0, "Current tool type"},
    {5426, kMand, kRO, udtpDummy, 0, "The id of the tool used for tool compensation (G43, G43.1, G43.2, G43.4, G43.7)"},
    {5427, kMand, kRO, udtpDummy, 0, "Tool type used for compensation"},
    {5510, kMand, kRO, udtpDummy, 17, "G68 rotation plane"},
    {5511, kMand, kRO, udtpDummy, 0, "G68 rotation XY"},
    {5512, kMand, kRO, udtpDummy, 0, "G68 rotation XZ"},
    {5513, kMand, kRO, udtpDummy, 0, "G68 rotation YZ"},
    {5700, kNo, kRO, udtpDummy, 0, "Probe state at the end of a G38.X"},
    {5720, kNo, kRO, udtpDummy, 0, "Return value for M66"},
    {nspOperatorValue, kNo, kRO, udtpDummy, 0, "Return value for M109 and M120"},
    {5722, kNo, kRO, udtpDummy, 0, "Status of the last M66 (0 -> Success, 1-> Failure)"},
    {5800, kNo, kRO, udtpDummy, 0, "The motion mode used when G66 is enabled (0 -> G0; 1 -> G1)"},
    {5801, kNo, kRO, udtpDummy, 0, "Rotary axis modulus used for the rollover"},
};

}  // namespace

// Does not empty the table first. As numbers already present win, a second call without Clear
// changes none of them and their texts stay in the old language.
void TNGCParametersInfo::AddSystemDefinitions() {
  for (const TAxisFamily& f : kAxisFamilies) {
    // Translated before the letter goes in, so one catalogue entry serves all axes of the family.
    const QString pattern = _(f.Pattern);
    for (int axis = f.FirstAxis; axis <= f.LastAxis; ++axis) {
      // The tables count axes from 1, AxisLetterText is called with a count from 0.
      const QString letter = AxisLetterText(axis - 1);
      AddItem(f.Mandatory, f.ReadOnly, f.Units[static_cast<size_t>(axis - 1)], f.First + axis - f.FirstAxis, f.Default,
              Format(pattern, {letter}));
    }
  }
  for (const TIndexFamily& f : kIndexFamilies) {
    const QString pattern = f.TranslateFirst ? _(f.Pattern) : QString::fromUtf8(f.Pattern);
    for (int index = f.FirstIndex; index <= f.LastIndex; ++index) {
      const QString text = Format(pattern, {index});
      // With TranslateFirst the pattern was already translated above, and a second lookup would
      // use a translated text as its key.
      AddItem(kNo, kRO, f.Units, f.First + index - f.FirstIndex, 0, f.TranslateFirst ? text : _(text));
    }
  }
  // The first return value is also the value of nspOperatorValue: its text joins two messages.
  const QString first =
      QStringLiteral("Return value %d for M109 and M120 (Set using G10 L100 P<parameter> V<value>), ") +
      _("same value of #5721");
  AddItem(kNo, kRO, udtpDummy, nspOperatorValuesFirst, 0, _(Format(first, {1})));
  for (const TCodeGroup& g : kGCodeGroups)
    AddItem(g.Mandatory, kRO, udtpDummy, g.ID, g.Default, _(kGCodesPrefix) + QString::fromUtf8(g.Suffix));
  for (const TCodeGroup& g : kMCodeGroups)
    AddItem(g.Mandatory, kRO, udtpDummy, g.ID, g.Default, _(kMCodesPrefix) + QString::fromUtf8(g.Suffix));
  // Added last, so a number that a family or code group above also covers would keep that
  // definition and ignore the row here.
  for (const TSingle& s : kSingles) AddItem(s.Mandatory, s.ReadOnly, s.Units, s.ID, s.Default, _(s.Description));
}
