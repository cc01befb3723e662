/*
 * Turns runtime data items and the state of the exchange into the texts of the grid and the status
 * line. The low byte of an item's canon code selects both its type name and the way its numbered
 * values D(1), D(2) and so on are read, so a new kind of item needs a case in both switches, and
 * in the waiting text as well. The functions keep no state and work from their arguments alone.
 */
#include "vxRuntimeDataTexts.h"

#include "vxEditUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Positions and entered values are shown with at most this many decimals.
constexpr int kRuntimeValueDecimals = 4;
// The board reports a level or a wait result as a double: zero within this is zero.
constexpr double kRuntimeZero = 1e-12;
// Six positions follow the result in D(1), so they occupy D(2) to D(7).
constexpr int kProbePositions = 6;
constexpr int kInputGroupStates = 16;
constexpr uint32_t kMaxEnteredValues = 20;

// The probe's result in D01, which the board reports as a double like every runtime value.
enum TRuntimeProbeResult { prs_Succeed = 1, prs_NotTripped = -1, prs_AlreadyTripped = -2 };

// Exact comparison works because small whole numbers have an exact double form. Other values, 0
// included, read as UNKNOWN.
QString RuntimeProbeResultText(double Value) {
  if (Value == double(prs_Succeed)) return _("SUCCEED");
  if (Value == double(prs_NotTripped)) return _("NOT TRIPPED");
  if (Value == double(prs_AlreadyTripped)) return _("ALREADY TRIPPED");
  return _("UNKNOWN");
}

bool RuntimeIsZero(double Value) { return std::fabs(Value) <= kRuntimeZero; }

QString RuntimeValueText(double Value) { return FloatToStrTrim(Value, kRuntimeValueDecimals); }

}  // namespace

// Bits above the low byte are ignored. An unlisted code is shown as two hex digits: a low byte of
// 10 becomes "0x0A", with toUpper applied to the digits alone so that the x stays small.
QString RuntimeDataTypeText(uint32_t CanonCode) {
  switch (CanonCode & 0xFF) {
    case rdcc_StraightProbe: return _("Probe");
    case rdcc_WaitInput: return _("Input");
    case rdcc_UserMessage: return QStringLiteral("M109");
    case rdcc_UserMedia: return QStringLiteral("M120");
    case rdcc_ReadInputGroup: return QStringLiteral("M166/M167");
    default: return QStringLiteral("0x") + QString::number(CanonCode & 0xFF, 16).rightJustified(2, u'0').toUpper();
  }
}

QString RuntimeDataDataText(const TCompileRuntimeData& Item) {
  const TCNCRuntimeData& d = Item.Data;
  switch (Item.CanonCode & 0xFF) {
    case rdcc_StraightProbe: {
      TFormatArgs args{RuntimeProbeResultText(d.D(1))};
      // The format below has seven places, one for the result and six for the axes, so the loop
      // must add exactly kProbePositions texts in the order X, Y, Z, A, B, C.
      for (int n = 2; n <= 1 + kProbePositions; ++n) args.push_back(RuntimeValueText(d.D(n)));
      return _("State") + Format(QStringLiteral(": %s  X:%s  Y:%s  Z:%s  A:%s  B:%s  C:%s"), args);
    }
    case rdcc_WaitInput:
      // D(2) tells whether the wait succeeded, with zero for success, and D(1) holds the input's
      // level.
      return _("State") + QLatin1Char(':') + (RuntimeIsZero(d.D(2)) ? _("SUCCEED") : _("FAILURE")) +
             QStringLiteral(", ") + (RuntimeIsZero(d.D(1)) ? _("value LOW") : _("value HIGH"));
    case rdcc_UserMessage:
    case rdcc_UserMedia: {
      QStringList values;
      // The element count comes with the data, so it is capped before it drives the loop: 25
      // elements show the first 20. The caption uses the uncapped count, and 0 gives "Values:"
      // with nothing after it.
      const uint32_t count = std::min(d.UserMediaMessageElements, kMaxEnteredValues);
      for (uint32_t n = 1; n <= count; ++n) values << RuntimeValueText(d.D(int(n)));
      return (d.UserMediaMessageElements == 1 ? _("Value") : _("Values")) + QLatin1Char(':') +
             values.join(QLatin1Char('|'));
    }
    case rdcc_ReadInputGroup: {
      QStringList states;
      for (int n = 1; n <= kInputGroupStates; ++n)
        states << FormatUnitsValueEx(unmdMM, d.D(n), udtpDummy, 3, kRuntimeValueDecimals);
      return _("States") + QLatin1Char(':') + states.join(QLatin1Char('|'));
    }
    default: return QStringLiteral(" ");
  }
}

// Idle and ready are answered from the state alone; the code and line matter only while data is
// awaited. A code outside the five kinds gives an empty text, which drops the brackets from the
// status line.
QString RuntimeDataWaitingText(TCompileRuntimeDataState State, uint32_t DataCanonCode, uint32_t DataGCodeLine) {
  switch (State) {
    case crdstIdle: return QStringLiteral("Idle");
    case crstDataReady: return QStringLiteral("Ready");
    case crstWaitingData: break;
  }
  switch (DataCanonCode) {
    case rdcc_StraightProbe:
    case rdcc_WaitInput:
    case rdcc_UserMessage:
    case rdcc_UserMedia:
    case rdcc_ReadInputGroup: break;
    default: return QString();
  }
  // "Wating for : " is the text as the program has always written it (a message id): kept as it is.
  return QStringLiteral("Wating for : ") + RuntimeDataTypeText(DataCanonCode) + QStringLiteral(" at line : ") +
         QString::number(DataGCodeLine);
}

// With a count of 3 and the waiting text "Idle" the untranslated result is " Acquired Data = 3 - [
// Idle ]".
QString RuntimeDataStatusText(int32_t Count, const QString& WaitingText) {
  QString text = QLatin1Char(' ') + _("Acquired Data") + QStringLiteral(" = ") + QString::number(Count);
  if (!WaitingText.isEmpty()) text += QStringLiteral(" - [ ") + WaitingText + QStringLiteral(" ]");
  return text;
}
