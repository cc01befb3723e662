/*
 * Builds the display texts of a refresh from the records passed in, keeping no state between
 * calls. TRefreshFormats turns numbers into padded text in the chosen units, and the extents and
 * used-tool pages rely on those widths to line up their columns. State numbers serve as indexes
 * into name tables, with a fallback for a number outside them. The pages separate lines with CR
 * LF, while the tool line carries bold markup for the label.
 */
#include "vxRefreshTexts.h"

#include <array>
#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");

template <size_t N>
QString NameOf(const std::array<const char*, N>& Names, int32_t Index) {
  // A name's place in its table is its number, so an entry put in the middle would rename those
  // after it. Machine state 5 gives IDLE, while 18 is past the end and gives UNKNOWN, as does a
  // negative number.
  return Index >= 0 && static_cast<size_t>(Index) < N ? QString::fromLatin1(Names[Index]) : QStringLiteral("UNKNOWN");
}

// By the machine state numbers of the server.
constexpr std::array<const char*, 18> StateMachineNames = {
    "DISCONNECTED", "SIMULATOR",  "INIT",        "INIT FIELD BUS", "ALARM",           "IDLE",
    "HOMING",       "JOG",        "RUN",         "PAUSE",          "LIMIT",           "MEASURE TOOL",
    "SCANNING",     "SAFETY JOG", "CHANGE TOOL", "SAFETY",         "WAIT MAIN POWER", "RETRACT"};

// By the compile states of the server (init to finished).
constexpr std::array<const char*, 8> CompileStateNames = {
    "INIT",    "READY", "ERROR", "FIRST STEP", "FIRST STEP RUNNING", "WAITING FOR DATA", "WAITING FOR DATA RUNNING",
    "FINISHED"};

// Kept in the order of TAPIServerConnectionState.
constexpr std::array<const char*, 3> ConnectionStateNames = {"DISCONNECTED", "CONNECTED", "ERROR"};

// The spindle's turning direction: 2 clockwise, 3 counter-clockwise; 1 (stopped) and anything else is off. The
// spindle's "status" is its collet and tool-holder state, which reads 2 with a tool locked in a stopped spindle.
constexpr std::array<const char*, 4> SpindleDirectionNames = {"OFF", "OFF", "CW", "CCW"};

// A tool offset with the display's decimals, trailing zeros and then a bare point removed (1.500 -> 1.5, 2.000 -> 2).
QString TrimmedOffset(double Value, int Decimals) {
  // Decimals must be at least 1: the point stops the removal of zeros, and without it 10 would
  // become 1. OffsetDecimals gives 3 or 4. An offset too small for the decimals, such as 0.0001
  // with 3, ends as 0.
  QString text = QString::number(Value, 'f', Decimals);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

// Offsets this close to zero show as a plain 0.
constexpr double ZeroOffset = 1e-12;

// The title of an extents line: "MIN X" and friends, with the two spellings of the length of the last linear and the
// last rotary axis as the page has always shown them.
QString ExtentTitle(int Kind, int Axis) {
  static constexpr std::array<const char*, 3> kinds = {"MIN ", "MAX ", "LENGTH "};
  if (Kind == 2 && (Axis == 2 || Axis == 5)) return QStringLiteral("LENTGH ") + QChar::fromLatin1(APIAxisLetters[Axis]);
  return QString::fromLatin1(kinds[Kind]) + QChar::fromLatin1(APIAxisLetters[Axis]);
}

// Nine (tool centre) or eighteen (joints) lines of two columns: fast values on the left, feed values on the right.
template <size_t N>
void AppendExtents(QString& Text, const std::array<double, N>* Fast, const std::array<double, N>* Feed,
                   const TRefreshFormats& Formats) {
  // Fast and Feed each point to three arrays in the order minimum, maximum, length; kind indexes
  // them and picks the title, so callers must keep that order.
  for (int kind = 0; kind < 3; ++kind)
    for (int axis = 0; axis < static_cast<int>(N); ++axis) {
      const QString title = ExtentTitle(kind, axis);
      // The left column takes 11 characters of title, 15 of value with unit and 8 blanks, so the
      // right one starts after 34, as in the headings of MachiningInfoText. A width changed here,
      // in Length or in Angle has to be changed in those headings too.
      Text += title.leftJustified(11) + Formats.Position(axis, Fast[kind][axis]) + QStringLiteral("        ") +
              title.leftJustified(12) + Formats.Position(axis, Feed[kind][axis]) + CRLF;
    }
}

QString UsedToolsText(const TAPIMachiningInfo& Info, const TRefreshFormats& Formats) {
  const int count = static_cast<int>(Info.UsedTool.size());
  if (count == 0) return QStringLiteral("USED TOOL INFO EMPTY");
  constexpr int lines = 20, block = 5, toolsPerColumn = 4, column = 30;
  std::array<QString, lines> grid;
  const int shown = std::min(count, UsedToolsShownMax);
  for (int i = 0; i < shown; ++i) {
    const TAPIMachiningInfoUsedTool& tool = Info.UsedTool[i];
    QString* b = &grid[block * (i % toolsPerColumn)];
    b[0] += QString::asprintf("TOOL %3u", tool.ToolId);
    b[1] += QStringLiteral("========");
    b[2] += QStringLiteral("In Fast") + Formats.Length(tool.InFast);
    b[3] += QStringLiteral("In Feed") + Formats.Length(tool.InFeed);
    // The last line of a block holds no text, so dropping its padding from an earlier column
    // shifts nothing.
    b[4].clear();
    // Once a column is full or the tools run out, the lines are padded to their next multiple of
    // 30, so that the text of the next column starts even: a line of 22 characters grows to 30,
    // one of 52 to 60.
    if (i % toolsPerColumn == toolsPerColumn - 1 || i == shown - 1)
      for (QString& line : grid) line = line.leftJustified((line.size() / column + 1) * column);
  }
  QString text = QStringList(grid.begin(), grid.end()).join(CRLF);
  if (count > UsedToolsShownMax)
    text = QStringLiteral("%1\r\nPS: Used tool are %2, but here we have space to view only %3 of them")
               .arg(text)
               .arg(count)
               .arg(UsedToolsShownMax);
  return text;
}

}  // namespace

QString TRefreshFormats::Length(double Value) const {
  return FInch ? QString::asprintf("%12.4f in", Value) : QString::asprintf("%12.3f mm", Value);
}
QString TRefreshFormats::Angle(double Value) const {
  return FInch ? QString::asprintf("%12.4f dg", Value) : QString::asprintf("%12.3f dg", Value);
}
QString TRefreshFormats::LinearSpeed(int32_t Value) const {
  return FInch ? QString::asprintf("%7d in/min", Value) : QString::asprintf("%7d mm/min", Value);
}
QString TRefreshFormats::AngularSpeed(int32_t Value) const { return QString::asprintf("%7d dg/min", Value); }

uint32_t AxisValueColorOf(const TAPIAxesInfo& Axes, const TAPICNCInfo& CNC, int Axis) {
  // Axis must be 0..5, as it indexes the bit table unchecked. Without axis data, or for an axis
  // outside the CNC mask, the colour stays white.
  const uint32_t bit = APIAxisBits[Axis];
  return Axes.HasData && (CNC.AxesMask & bit) && !(Axes.HomingDoneMask & bit) ? AxisNotHomedColor : AxisValueColor;
}

QString StateMachineName(int32_t State) { return NameOf(StateMachineNames, State); }
QString CompileStateName(int32_t State) { return NameOf(CompileStateNames, State); }
QString ConnectionStateName(int State) { return NameOf(ConnectionStateNames, State); }
QString SpindleDirectionText(int32_t Direction) {
  // The range is checked here instead of through NameOf, so that an unknown direction reads OFF
  // and not UNKNOWN.
  return Direction >= 0 && Direction < static_cast<int32_t>(SpindleDirectionNames.size())
             ? QString::fromLatin1(SpindleDirectionNames[Direction])
             : QStringLiteral("OFF");
}

QString ToolInfoText(const TAPICNCInfo& CNC, const TRefreshFormats& Formats) {
  // Tool 7 in slot 3 with only a Z offset of 1.5 reads T7 Slot:3 - X:0 Y:0 Z:1.5, the last part in
  // bold; slot 0 leaves the slot part out.
  QString text = CNC.ToolSlot != 0 ? QString::asprintf("T%u Slot:%u -", CNC.ToolId, CNC.ToolSlot)
                                   : QString::asprintf("T%u -", CNC.ToolId);
  const std::array<std::pair<char, double>, 3> offsets = {
      {{'X', CNC.ToolOffsetX}, {'Y', CNC.ToolOffsetY}, {'Z', CNC.ToolOffsetZ}}};
  for (const auto& [letter, value] : offsets) {
    if (std::fabs(value) <= ZeroOffset)
      text += QStringLiteral(" %1:0").arg(QChar::fromLatin1(letter));
    else
      text += QStringLiteral(" <B>%1:%2</B>")
                  .arg(QChar::fromLatin1(letter), TrimmedOffset(value, Formats.OffsetDecimals()));
  }
  return text;
}

// Numbers run down the columns: row k of column j shows value k + 16 * j under a number one
// higher. The first line holds 001, 017, 033 and so on, and row 15 of column 7 is value 127, shown
// as 128.
QString DigitalIOText(const std::array<uint8_t, APIDigitalCount>& Values, char Letter) {
  constexpr int rows = 16, columns = APIDigitalCount / rows;
  QString text;
  for (int k = 0; k < rows; ++k) {
    QStringList cells;
    for (int j = 0; j < columns; ++j)
      cells << QString::asprintf("%c%.3d:  %d", Letter, k + 1 + rows * j, Values[k + rows * j]);
    text += cells.join(QStringLiteral("   ")) + CRLF;
  }
  return text;
}

QString MachiningInfoText(TMachiningInfoPage Page, const TAPIMachiningInfo& Info, const TRefreshFormats& Formats) {
  QString text;
  switch (Page) {
    case apmi_None: break;
    case apmi_TCPExtents: {
      text += QStringLiteral("TOOL PATH") + CRLF + QStringLiteral("=========") + CRLF;
      text += QStringLiteral("IN FAST    ") + Formats.Length(Info.ToolPathInFast) + CRLF;
      text += QStringLiteral("IN FEED    ") + Formats.Length(Info.ToolPathInFeed) + CRLF;
      text += QStringLiteral("TOTAL PATH ") + Formats.Length(Info.TotalPath) + CRLF;
      text += QStringLiteral("ESTIMATED TIME    ") + Info.EstimatedTime + CRLF + CRLF + CRLF;
      text += QStringLiteral("TCP EXTENTS IN FAST               TCP EXTENTS IN FEED") + CRLF;
      text += QStringLiteral("===================               ===================") + CRLF;
      const std::array<double, 3> fast[] = {Info.TCPExtentsInFast.Min, Info.TCPExtentsInFast.Max,
                                            Info.TCPExtentsInFast.Length};
      const std::array<double, 3> feed[] = {Info.TCPExtentsInFeed.Min, Info.TCPExtentsInFeed.Max,
                                            Info.TCPExtentsInFeed.Length};
      AppendExtents(text, fast, feed, Formats);
      break;
    }
    case apmi_Joints: {
      text += QStringLiteral("JOINTS IN FAST                    JOINTS IN FEED") + CRLF;
      text += QStringLiteral("==============                    ==============") + CRLF;
      const std::array<double, APIAxesCount> fast[] = {Info.JointsInFast.Min, Info.JointsInFast.Max,
                                                       Info.JointsInFast.Length};
      const std::array<double, APIAxesCount> feed[] = {Info.JointsInFeed.Min, Info.JointsInFeed.Max,
                                                       Info.JointsInFeed.Length};
      AppendExtents(text, fast, feed, Formats);
      break;
    }
    case apmi_UsedTools: text = UsedToolsText(Info, Formats); break;
  }
  return text;
}

QStringList SystemInfoLines(const TAPISystemInfo& Info) {
  // The labels stand in the index order of Info.Value, so a new field needs its label at the same
  // place. A label missing at the end would still compile and leave a null entry.
  static constexpr std::array<const char*, apsi_Count> labels = {
      "  CNC Control Software     : ", "  CNC Core Version         : ", "  API Server Version       : ",
      "  Firmware Version         : ", "  Firmware Version Tag     : ", "  Firmware Interface Level : ",
      "  Order Code               : ", "  Customer Id              : ", "  Serial Number            : ",
      "  Part Number              : ", "  Customization Number     : ", "  Hardware Version         : ",
      "  Operative System         : ", "  Operative System CRC     : ", "  PLD Version              : "};
  // The list starts with one empty entry, so field i lands in line i + 1.
  QStringList lines{QString()};
  for (int i = 0; i < apsi_Count; ++i) lines << QString::fromLatin1(labels[i]) + Info.Value[i];
  return lines;
}
