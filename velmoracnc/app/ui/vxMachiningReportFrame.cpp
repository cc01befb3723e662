/*
 * Turns the tool path results into a plain text report with fixed columns and shows it in a
 * read-only memo. MachiningReportText collects the lines block by block through the helpers above
 * it and needs no widget, so the text can be made without the frame. The values are printed with
 * the units written in the formats, without conversion to a display unit. The frame's
 * UpdateObjects fetches the project's info and replaces the whole memo text.
 */
#include "vxMachiningReportFrame.h"

#include "vxModuleInfo.h"
#include "vxTimeUtils.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Format reaches asprintf as a runtime pointer, so it has to hold exactly one conversion for a
// double here and two in the overload below. %12.3f pads on the left: 12.5 becomes six spaces and
// "12.500". A longer number is not cut but pushes the rest of its line to the right.
QString ReportLine(const char* Format, double A) { return QString::asprintf(Format, A); }
QString ReportLine(const char* Format, double A, double B) { return QString::asprintf(Format, A, B); }

// The three X/A, Y/B, Z/C lines of a joints block.
void JointsLines(QStringList& Lines, const char* const (&Formats)[3], const TCNCAxesData& Data) {
  // Each format takes the linear axis first and the rotary axis second; swapped arguments would
  // still compile and print under the wrong letters.
  Lines << ReportLine(Formats[0], Data.X, Data.A) << ReportLine(Formats[1], Data.Y, Data.B)
        << ReportLine(Formats[2], Data.Z, Data.C);
}

// Starts with an empty line, which separates the block from what stands before it. MaxVelocity is
// passed in either case but printed only for Developer.
void TCPBlock(QStringList& Lines, const char* Title, const TCNCCartesianData& Min, const TCNCCartesianData& Max,
              const TCNCCartesianData& Len, double MaxVelocity, bool Developer) {
  Lines << QString() << QLatin1String(Title);
  Lines << ReportLine("     min X       %12.3f mm", Min.X) << ReportLine("     min Y       %12.3f mm", Min.Y)
        << ReportLine("     min Z       %12.3f mm", Min.Z);
  Lines << ReportLine("     max X       %12.3f mm", Max.X) << ReportLine("     max Y       %12.3f mm", Max.Y)
        << ReportLine("     max Z       %12.3f mm", Max.Z);
  // "lenght" is the report's own spelling.
  Lines << ReportLine("     length X    %12.3f mm", Len.X) << ReportLine("     length Y    %12.3f mm", Len.Y)
        << ReportLine("     lenght Z    %12.3f mm", Len.Z);
  if (Developer) Lines << ReportLine("     max vel     %12.3f mm|deg/min", MaxVelocity);
}

// Has no velocity line of its own; the joints' developer values follow once, after both joints
// blocks.
void JointsBlock(QStringList& Lines, const char* Title, const TCNCAxesData& Min, const TCNCAxesData& Max,
                 const TCNCAxesData& Len) {
  Lines << QString() << QLatin1String(Title);
  JointsLines(Lines,
              {"     min X       %12.3f |  min A       %12.3f mm", "     min Y       %12.3f |  min B       %12.3f mm",
               "     min Z       %12.3f |  min C       %12.3f mm"},
              Min);
  JointsLines(Lines,
              {"     max X       %12.3f |  max A       %12.3f mm", "     max Y       %12.3f |  max B       %12.3f mm",
               "     max Z       %12.3f |  max C       %12.3f mm"},
              Max);
  JointsLines(Lines,
              {"     length X    %12.3f |  length A    %12.3f mm", "     length Y    %12.3f |  length B    %12.3f mm",
               "     lenght Z    %12.3f |  lenght C    %12.3f mm"},
              Len);
}

}  // namespace

// Developer adds the top velocities to the TCP blocks and the acceleration and velocity maxima
// after the joints blocks; the other lines are the same in both forms.
QString MachiningReportText(const TCNCToolPathInfo& Info, bool Developer) {
  QStringList lines;
  lines << QStringLiteral("   tool path");
  lines << ReportLine("     in fast     %12.3f mm", Info.PathDistanceFast)
        << ReportLine("     in feed     %12.3f mm", Info.PathDistanceFeed)
        << ReportLine("     total path  %12.3f mm", Info.PathDistanceTotal);
  // With no tools the count and the table are left out altogether, heading included.
  if (Info.ToolInfosCount > 0) {
    // 13 wide, because the text before it is one character shorter than in the lines above; the
    // count then ends in the same column as the distances.
    lines << QString::asprintf("     used tools %13d", Info.ToolInfosCount);
    lines << QStringLiteral("          |   fast |   feed |  total |");
    // The count printed above is the full one, but the rows stop at the size of the array: 12
    // tools in an array of 10 would print "12" and ten rows.
    const int32_t count = std::min<int32_t>(Info.ToolInfosCount, int32_t(Info.ToolInfos.size()));
    for (int32_t i = 0; i < count; ++i) {
      const TCNCToolInfo& t = Info.ToolInfos[size_t(i)];
      // Distances are rounded to whole millimetres, so 1234.6 prints as 1235. The tool number is
      // padded on the right to three places, which keeps the bars under those of the heading up to
      // T999.
      lines << QString::asprintf("     T%-3d |%8.0f|%8.0f|%8.0f| mm", t.ID, t.PathDistanceFast, t.PathDistanceFeed,
                                 t.PathDistanceTotal);
    }
  }
  TCPBlock(lines, "   tcp extents in fast:", Info.MinTCPPositionFast, Info.MaxTCPPositionFast, Info.LenTCPPositionFast,
           Info.MaxTCPVelocityFast, Developer);
  TCPBlock(lines, "   tcp extents in feed:", Info.MinTCPPositionFeed, Info.MaxTCPPositionFeed, Info.LenTCPPositionFeed,
           Info.MaxTCPVelocityFeed, Developer);
  JointsBlock(lines, "   joints extents in fast:", Info.MinJointsPositionFast, Info.MaxJointsPositionFast,
              Info.LenJointsPositionFast);
  JointsBlock(lines, "   joints extents in feed:", Info.MinJointsPositionFeed, Info.MaxJointsPositionFeed,
              Info.LenJointsPositionFeed);
  if (Developer) {
    JointsLines(lines,
                {"     max acc X   %12.3f |  max acc A   %12.3f mm/s^2 ",
                 "     max acc Y   %12.3f |  max acc B   %12.3f mm/s^2 ",
                 "     max acc Z   %12.3f |  max acc C   %12.3f mm/s^2 "},
                Info.MaxJointsAcceleration);
    JointsLines(lines,
                {"     max vel X   %12.3f |  max vel A   %12.3f mm|deg/min",
                 "     max vel Y   %12.3f |  max vel B   %12.3f mm|deg/min",
                 "     max vel Z   %12.3f |  max vel C   %12.3f mm|deg/min"},
                Info.MaxJointsVelocitiy);
  }
  lines << QString();
  // Formatted by the same call as the planned time in the machining info panel, so both show the
  // same text.
  lines << QStringLiteral("   work planned time    %1 s").arg(FormatElapsedMs(Info.WorkPlannedTime, false));
  // The line ends stand between the lines only, so the text does not end with one.
  return lines.join(QStringLiteral("\r\n"));
}

// Project may be null; the report then stays empty. A project that is passed has to outlive the
// frame, which keeps only the pointer.
TMachiningReportFrame::TMachiningReportFrame(IDesktopProjectLink* Project, QWidget* Parent)
    : QWidget(Parent), FProject(Project) {
  setObjectName(QStringLiteral("MachiningReportFrame"));
  auto* border = new QFrame(this);
  border->setObjectName(QStringLiteral("WorkReportBorderShape"));
  border->setFrameShape(QFrame::Box);
  border->setFrameShadow(QFrame::Plain);
  QPalette p = border->palette();
  // A plain box frame is drawn in the WindowText colour, so the outline's colour is set through
  // that role.
  p.setColor(QPalette::WindowText, palette().color(QPalette::Dark));
  border->setPalette(p);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(border);
  auto* report = new QVBoxLayout(border);
  report->setContentsMargins(3, 3, 3, 3);
  FReportMemo = new QPlainTextEdit(border);
  FReportMemo->setObjectName(QStringLiteral("ReportMemo"));
  FReportMemo->setReadOnly(true);
  FReportMemo->setFrameShape(QFrame::NoFrame);
  // Wrapped lines would break the columns; a narrow frame scrolls sideways instead.
  FReportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Consolas"));
  // The columns are made with spaces and need a fixed-pitch font, so the hint asks for a
  // monospaced substitute where Consolas is not installed.
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  FReportMemo->setFont(font);
  report->addWidget(FReportMemo);
}

void TMachiningReportFrame::UpdateObjects(bool HasData) {
  // Cleared before the checks, so that an earlier program's report does not remain when there is
  // no data or no project.
  FReportMemo->clear();
  if (!HasData || !FProject) return;
  FReportMemo->setPlainText(MachiningReportText(FProject->ToolPathInfo(), CmdLine().Dt));
}
