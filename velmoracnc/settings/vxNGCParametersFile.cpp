// The interpreter's parameter file: written before a compile ("%d %.6f", CR LF), read back from the interpreter's
// rewritten copy after a job (which has "%d\t%.17g" and LF: any blank separates, either line end is taken).
#include "vxNGCParameters.h"

#include "vxFileUtils.h"
#include "vxMachineDataFiles.h"
#include "vxNGCValueLimits.h"
#include "vxSysUtils.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcNGCParameters)

using namespace vxMachineData;

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The values that the interpreter keeps in program units, and so finds in the file in the units of nspUnits. The G104
// acceleration limits (length per s^2, the same factor as a length) are among them although their definitions say
// "plain number" (there is no acceleration kind, and the parameters view shows them unconverted): the library keeps
// them in mm/s^2 like every other length, so that a job in inches or one that switches units gives them back as
// they went out.
bool FollowsProgramUnits(int32_t id, TUnitsDataType units) {
  return units == udtpSpace || units == udtpSpeed || id == nspMaxAcceleration || id == nspMaxDeceleration;
}

// The numbers that the interpreter's copy brings back; 100 .. 499 and 6000 .. 6999 stay the operator's.
bool IsImported(int32_t id) { return (id >= 4000 && id <= 5999) || (id >= 7000 && id <= 7999); }

}  // namespace

bool TNGCParameters::ExportValuesToFile(const QString& FileName) {
  try {
    const bool inches = GetValue(nspUnits) == 20;
    std::string out;
    out.reserve(64 * 1024);
    for (int32_t id = 1; id <= ParametersCount; ++id) {
      if (!IsValidID(id)) continue;
      if (id == nspG92State) {
        bool anyOffset = false;
        for (int32_t axis = 1; axis <= kNGCParameterAxes; ++axis)
          anyOffset = anyOffset || GetValue(GetG92OffsetIndex(axis)) != 0;
        if (!anyOffset) continue;
        SetValue(nspG92State, 1);
      } else if (GetState(id) != npstDefined && !IsMandatory(id)) {
        continue;
      }
      double value = GetValue(id);
      if (std::isnan(value)) continue;  // the interpreter has no text for "no value"
      if (inches && FollowsProgramUnits(id, GetUnits(id))) value /= kMillimetresPerInch;
      AppendInt(out, id);
      out += ' ';
      AppendFixed6(out, value);
      out += "\r\n";
    }
    QString error;
    if (WriteFileAtomic(FileName, out.data(), static_cast<qint64>(out.size()), &error)) return true;
    qCWarning(lcNGCParameters).noquote() << "Parameter file" << FileName << "not written:" << error;
  } catch (...) {
    LogCaughtException(lcNGCParameters, Q_FUNC_INFO);
  }
  return false;
}

void TNGCParameters::ClearImportedRanges() {
  for (int32_t id = 4000; id <= 7999; ++id) {
    if (!IsImported(id) || IsMandatory(id)) continue;
    TNGCParameter& p = FParameters[static_cast<size_t>(id)];
    p.State = npstUndefined;
    p.Value = 0;
  }
}

bool TNGCParameters::ImportValuesFromFile(const QString& FileName) {
  QString error;
  if (ReadValuesFile(FileName, error)) return true;
  qCWarning(lcNGCParameters).noquote() << "Parameter file" << FileName << "not imported:" << error;
  return false;
}

bool TNGCParameters::ReadValuesFile(const QString& FileName, QString& Error) {
  ClearImportedRanges();
  try {
    // Values the machine cannot hold that this copy had before the program ran were reported where they came in (a
    // library file of an earlier version); the program hands them back, maybe converted, and they stay as they are.
    const std::vector<int32_t> known = UnholdableNumbers();
    const QStringList lines = ReadTextLines(FileName);
    for (qsizetype n = 0; n < lines.size(); ++n) {
      QString line = lines[n];
      line.replace(QLatin1Char('\t'), QLatin1Char(' '));
      int32_t id = 0;
      double value = 0;
      try {
        ScanText(line, QStringLiteral("%i %e"), {&id, &value});
      } catch (const EAbort&) {
        Refuse(QStringLiteral("line %1 is not a number and a value: '%2'").arg(n + 1).arg(lines[n]));
      }
      if (!IsImported(id) || id == nspActiveWCS) continue;
      TNGCParameter& p = FParameters[static_cast<size_t>(id)];
      p.Value = value;
      if (!IsMandatory(id)) p.State = npstDefined;
    }
    LimitActiveWCS();
    if (GetValue(nspUnits) != 21) {
      for (int32_t id = 4000; id <= 7999; ++id)
        if (IsImported(id) && FollowsProgramUnits(id, GetUnits(id)))
          FParameters[static_cast<size_t>(id)].Value *= kMillimetresPerInch;
    }
    // A program that stored a position or offset the machine cannot hold (G10 into a system it does not use) would
    // fail every later compile that hands it to the board: the file is refused whole.
    for (const int32_t id : UnholdableNumbers())
      if (std::find(known.begin(), known.end(), id) == known.end())
        Refuse(QStringLiteral("parameter %1 (%2) = %3 is beyond what the machine can hold, +-%4 mm")
                   .arg(id)
                   .arg(GetDescription(id))
                   .arg(GetValue(id), 0, 'g', 17)
                   .arg(NGCMaxStreamLength, 0, 'f', 4));
    return true;
  } catch (...) {
    Error = CaughtReason(lcNGCParameters, Q_FUNC_INFO);
  }
  // Mandatory numbers keep what the file gave them up to the failing line: they have no "undefined" to go back to.
  ClearImportedRanges();
  return false;
}
