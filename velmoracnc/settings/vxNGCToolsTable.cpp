// The interpreter's tool table: written before a compile, read back from the interpreter's rewritten copy after a
// job. Rows are "%d\t\t%d\t\t%d\t\t%.6f..." with CR LF; the interpreter's own copy has LF and one value per
// column as well, so the reader takes either. An unset (NaN) value is written "nan", as the interpreter writes it
// back, and read again as NaN.
#include "vxNGCTools.h"

#include "vxFileUtils.h"
#include "vxMachineDataFiles.h"
#include "vxNGCValueLimits.h"
#include "vxSysUtils.h"

#include <QLoggingCategory>

#include <array>
#include <string>
#include <unordered_map>

Q_DECLARE_LOGGING_CATEGORY(lcNGCTools)

using namespace vxMachineData;

namespace {

// The header's column names: key, tool number and type, then the number columns.
constexpr int ToolRowValues = 7;
constexpr std::array<const char*, 3 + ToolRowValues> kToolTableColumns{
    "Slot",       "ToolId",     "ToolType",  "Diameter[mm]", "ToolOffsetX[mm]", "ToolOffsetY[mm]", "ToolOffsetZ[mm]",
    "ToolParam1", "ToolParam2", "ToolParam3"};
constexpr const char* kToolTableSeparator = "\t\t";

void AppendToolRow(std::string& out, int32_t key, const TNGCToolInfo& t) {
  AppendInt(out, key);
  out += kToolTableSeparator;
  AppendInt(out, t.ToolID);
  out += kToolTableSeparator;
  AppendInt(out, t.ToolType);
  for (double v : {t.Diameter, t.OffsetX, t.OffsetY, t.OffsetZ, t.ToolParam01, t.ToolParam02, t.ToolParam03}) {
    out += kToolTableSeparator;
    AppendFixed6(out, v);
  }
  out += "\r\n";
}

}  // namespace

bool TNGCTools::ExportValuesToFile(const QString& FileName, int32_t LoadedTool, bool UseSlotID) const {
  try {
    std::string out;
    out.reserve(static_cast<size_t>(Count() + 3) * 120);
    for (size_t c = 0; c < kToolTableColumns.size(); ++c) {
      if (c > 0) out += '\t';
      out += kToolTableColumns[c];
    }
    out += "\r\n\r\n";
    const TNGCToolInfo* loaded = LoadedTool > 0 ? Tool(GetToolIndex(LoadedTool)) : nullptr;
    AppendToolRow(out, 0, loaded ? *loaded : TNGCToolInfo());
    for (const TNGCToolInfo& t : FTools) {
      const int32_t key = UseSlotID ? t.SlotID : t.ToolID;
      if (t.ToolID != 0 && key != 0) AppendToolRow(out, key, t);
    }
    QString error;
    if (WriteFileAtomic(FileName, out.data(), static_cast<qint64>(out.size()), &error)) return true;
    qCWarning(lcNGCTools).noquote() << "Tool table" << FileName << "not written:" << error;
  } catch (...) {
    LogCaughtException(lcNGCTools, Q_FUNC_INFO);
  }
  return false;
}

bool TNGCTools::ImportValuesFromFile(const QString& FileName, bool IgnoreNewTools) {
  QString error;
  if (ReadTable(FileName, IgnoreNewTools, error)) return true;
  qCWarning(lcNGCTools).noquote() << "Tool table" << FileName << "not imported:" << error;
  return false;
}

void TNGCTools::TakeChanges(const TNGCTools& Before, const TNGCTools& After) {
  for (int32_t a = 0; a < After.Count(); ++a) {
    const int32_t id = After.GetToolID(a);
    if (id == 0) continue;
    const int32_t b = Before.GetToolIndex(id);
    if (b >= 0 && Before.GetToolInfo(b).IsEqualTo(After.GetToolInfo(a))) continue;
    int32_t i = GetToolIndex(id);
    if (i < 0) {
      i = Add();
      if (i < 0) {
        qCWarning(lcNGCTools) << "tool" << id << "not taken over: the library holds" << MaxTools << "tools already";
        continue;
      }
      SetToolID(i, id);
    }
    // The fields of the interpreter's table row, as ImportValuesFromFile sets them.
    SetSlotID(i, After.GetSlotID(a));
    SetDiameter(i, After.GetDiameter(a));
    SetOffsetX(i, After.GetOffsetX(a));
    SetOffsetY(i, After.GetOffsetY(a));
    SetOffsetZ(i, After.GetOffsetZ(a));
    SetToolType(i, After.GetToolType(a));
    for (int n = 1; n <= 3; ++n) SetToolParam(i, n, After.GetToolParam(a, n));
  }
}

bool TNGCTools::ReadTable(const QString& FileName, bool IgnoreNewTools, QString& Error) {
  try {
    // The rows go to a working copy first, so that a failure leaves the library as it was.
    TNGCTools work;
    work.FTools = FTools;
    // First index of each tool number, as GetToolIndex answers it, without a search of the list per row.
    std::unordered_map<int32_t, int32_t> firstIndex;
    for (int32_t i = 0; i < work.Count(); ++i) firstIndex.try_emplace(work.FTools[static_cast<size_t>(i)].ToolID, i);
    const QStringList lines = ReadTextLines(FileName);
    qsizetype first = 0;
    while (first < lines.size() && !lines[first].trimmed().isEmpty()) ++first;
    // A table without the empty line after its header is cut short or not a tool table at all.
    if (first == lines.size()) Refuse(QStringLiteral("no empty line ends the header"));
    for (qsizetype n = first + 1; n < lines.size(); ++n) {
      QString line = lines[n].trimmed();
      if (line.isEmpty()) continue;
      line.replace(QLatin1Char('\t'), QLatin1Char(' '));
      int32_t key = 0, id = 0, type = 0;
      // Diameter, X, Y and Z offsets, parameters 1 to 3: taken as text first, since an unset one is "nan".
      QString text[ToolRowValues];
      double value[ToolRowValues] = {};
      bool numbers = true;
      try {
        ScanText(line, QStringLiteral("%i %i %i %s %s %s %s %s %s %s"),
                 {&key, &id, &type, &text[0], &text[1], &text[2], &text[3], &text[4], &text[5], &text[6]});
      } catch (const EAbort&) {
        numbers = false;
      }
      for (int k = 0; numbers && k < ToolRowValues; ++k) numbers = TryReadFileNumber(text[k], value[k]);
      if (!numbers) Refuse(QStringLiteral("line %1 is not a tool row: '%2'").arg(n + 1).arg(lines[n]));
      const auto [d, x, y, z, p1, p2, p3] = value;
      if (id == 0) continue;
      if (type < 0 || type > 255)
        Refuse(QStringLiteral("line %1: tool type %2 is not a tool type").arg(n + 1).arg(type));
      const auto found = firstIndex.find(id);
      int32_t i = found == firstIndex.end() ? -1 : found->second;
      if (i < 0) {
        if (IgnoreNewTools) continue;
        i = work.Add();
        if (i < 0) Refuse(QStringLiteral("line %1: the library holds %2 tools already").arg(n + 1).arg(MaxTools));
        firstIndex.emplace(id, i);
      }
      // A value the machine cannot hold would fail every compile that hands the tool to the board: the table is
      // refused whole. One the tool held already (a library file of an earlier version) comes back as it was.
      const std::array<double, ToolRowValues> held =
          i < Count() ? std::array<double, ToolRowValues>{GetDiameter(i),    GetOffsetX(i),      GetOffsetY(i),
                                                          GetOffsetZ(i),     GetToolParam(i, 1), GetToolParam(i, 2),
                                                          GetToolParam(i, 3)}
                      : std::array<double, ToolRowValues>{};
      for (int k = 0; k < ToolRowValues; ++k)
        if (!FitsNGCToolValue(value[k]) && FitsNGCToolValue(held[static_cast<size_t>(k)]))
          Refuse(QStringLiteral("line %1: tool %2: %3 = %4 is beyond what the machine can hold, +-%5 mm")
                     .arg(n + 1)
                     .arg(id)
                     .arg(QLatin1String(kToolTableColumns[static_cast<size_t>(3 + k)]))
                     .arg(value[k], 0, 'g', 17)
                     .arg(NGCMaxStreamLength, 0, 'f', 4));
      work.SetSlotID(i, key);
      work.SetToolID(i, id);
      work.SetDiameter(i, d);
      work.SetOffsetX(i, x);
      work.SetOffsetY(i, y);
      work.SetOffsetZ(i, z);
      work.SetToolType(i, static_cast<TNGCToolType>(type));
      work.SetToolParam(i, 1, p1);
      work.SetToolParam(i, 2, p2);
      work.SetToolParam(i, 3, p3);
    }
    FTools.swap(work.FTools);
    return true;
  } catch (...) {
    Error = CaughtReason(lcNGCTools, Q_FUNC_INFO);
  }
  return false;
}
