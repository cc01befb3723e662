// The feed and spindle, machining info, dynamic offsets, MDI, custom values, feature work and machining report frames
// of the main window: their pure formats by table and golden file, their layout, and against the board emulator what
// they write to the board and show back from it.
#include "DesktopTestSupport.h"
#include "vxCustomValuesFrame.h"
#include "vxDynamicOffsetsFrame.h"
#include "vxFeedSpindleFrame.h"
#include "vxGCodeEditor.h"
#include "vxGradientArea.h"
#include "vxHTMLStaticText.h"
#include "vxMDICommandsFrame.h"
#include "vxMachiningReportFrame.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxTimeUtils.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace apptest;

namespace {

TEST(FeedSpindleFormat, CustomizedValues) {
  const struct {
    double Value, Factor, Offset;
    int32_t Decimals;
    const char* Text;
  } cases[] = {
      {12345, 1, 0, 2, "123.45"},  // the decimals scale the board integer and set the digits
      {12345, 1, 0, 0, "12345"},  {12345, 1, 0, -2, "12345"},  // negative decimals count as 0
      {7.9, 1, 0, -2, "7"},                                    // the integer part, truncated
      {-15, 1, 0, 1, "-1.5"},                                  // a negative motor load in tenths
      {100, 2, 5, 1, "20.5"},                                  // 100 * 2 + 5 = 205 tenths
      {-7.9, 1, 0, 0, "-7"},      {1, 1, 0, 3, "0.001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatCustomizedValue(c.Value, c.Factor, c.Offset, c.Decimals), QLatin1String(c.Text))
        << c.Value << " " << c.Decimals;
}

TEST(MDIStatus, LinesFromTheParameters) {
  TNGCParameters parameters;
  // The interpreter's modal state of a program in millimetres.
  const std::pair<int32_t, double> modal[] = {{nspCoordinateSystem, 54},
                                              {nspMotionMode, 1},
                                              {nspPlane, 17},
                                              {nspUnits, 21},
                                              {nspCutterCompensation, 40},
                                              {nspToolLengthCompensation, 49},
                                              {nspDistanceMode, 90},
                                              {nspArcDistanceMode, 91.1},
                                              {nspFeedRateMode, 94},
                                              {nspCannedCycleReturn, 98},
                                              {nspPolarCoordinates, 15},
                                              {nspScaling, 50},
                                              {nspRotation, 69},
                                              {nspActiveFeedRate, 1000},
                                              {nspActiveSpindleSpeed, 12000}};
  for (const auto& [id, value] : modal) parameters.SetValue(id, value);
  const QString bar = QStringLiteral(" <FONT color=\"#808080\">|</FONT> ");
  const QStringList line1 = {"G54", "G01", "G17", "G21", "G40", "G49", "G90", "G91.1", "G94", "G98"};
  // The G104 part begins with a bar and the common start of the second line ends with one. With
  // path control 62 nothing stands between them, so two bars follow each other in the expected
  // text.
  const QString g104 = bar + QStringLiteral("G104 <FONT color=\"#0000FF\">A%1 D%2 J%3</FONT>");
  const QString start2 = QStringLiteral("G15") + bar + "G50" + bar + "G69" + bar;
  const struct {
    double PathControl, P, Q, A, D, J;
    // P and Q appear with G64 alone: the G61 case sets both to 1 and expects neither. The dynamics
    // show at most three decimals without trailing zeros, so 0.12345 reads 0.123 and 1200.5 stays
    // as it is.
    QString Line2;
  } cases[] = {
      // Dynamics never set read A0 D0 J100.
      {64, 0.05, 0, NAN, NAN, NAN, start2 + "G64 <FONT color=\"#0000FF\">P0.05 Q0</FONT>" + g104.arg("0", "0", "100")},
      {61, 1, 1, 1500, 1200.5, 80, start2 + "G61" + g104.arg("1500", "1200.5", "80")},
      {61.1, 0, 0, 0.12345, 0, 0, start2 + "G61.1" + g104.arg("0.123", "0", "0")},
      // Any other path control leaves nothing after its separator.
      {62, 0, 0, 1, 2, 3, start2 + g104.arg("1", "2", "3")},
  };
  for (const auto& c : cases) {
    // The same parameter object serves all the cases, so the six values are written again for each
    // one. A value left out here would carry over from the case before.
    parameters.SetValue(nspPathControl, c.PathControl);
    parameters.SetValue(nspPathTolerance, c.P);
    parameters.SetValue(nspPathPointsRemoval, c.Q);
    parameters.SetValue(nspMaxAcceleration, c.A);
    parameters.SetValue(nspMaxDeceleration, c.D);
    parameters.SetValue(nspJerkPercent, c.J);
    const TMDIStatusLines lines = MDIStatusLines(parameters, unmdMM);
    EXPECT_EQ(lines.Line1, line1.join(bar));
    EXPECT_EQ(lines.Line2, c.Line2) << c.PathControl;
  }
  // The feed follows the units, the speed never.
  EXPECT_EQ(MDIStatusLines(parameters, unmdMM).Line3, QStringLiteral("F1000  S12000"));
  // 1000 mm/min divided by 25.4 is 39.37008 in/min with five decimals. The units passed to the
  // function decide this, although the modal state still says G21.
  EXPECT_EQ(MDIStatusLines(parameters, unmdINCH).Line3, QStringLiteral("F39.37008  S12000"));
}

// The tool-path information of a small program with two tools.
TCNCToolPathInfo ReportFixture(bool WithTools) {
  TCNCToolPathInfo info;
  info.PathDistanceFast = 512.25;
  info.PathDistanceFeed = 1840.5;
  info.PathDistanceTotal = 2352.75;
  if (WithTools) {
    info.ToolInfosAdd({1, 300.4, 1200.6, 1501});
    info.ToolInfosAdd({12, 211.85, 639.9, 851.75});
  }
  info.MinTCPPositionFast = {-5, -5, 0};
  info.MaxTCPPositionFast = {105.5, 60, 25};
  info.LenTCPPositionFast = {110.5, 65, 25};
  info.MaxTCPVelocityFast = 10000;
  info.MinTCPPositionFeed = {0, -2.5, -3};
  info.MaxTCPPositionFeed = {100, 50, 2};
  info.LenTCPPositionFeed = {100, 52.5, 5};
  info.MaxTCPVelocityFeed = 1200;
  info.MinJointsPositionFast = {-5, -5, 0, -30, 0, -90};
  info.MaxJointsPositionFast = {105.5, 60, 25, 30, 0, 270};
  info.LenJointsPositionFast = {110.5, 65, 25, 60, 0, 360};
  info.MinJointsPositionFeed = {0, -2.5, -3, -15, 0, 0};
  info.MaxJointsPositionFeed = {100, 50, 2, 15, 0, 180};
  info.LenJointsPositionFeed = {100, 52.5, 5, 30, 0, 180};
  info.MaxJointsAcceleration = {1500, 1500, 800, 3600, 0, 3600};
  info.MaxJointsVelocitiy = {10000, 10000, 5000, 7200, 0, 7200};
  info.WorkPlannedTime = 90'061'000;  // 25 h 1 min 1 s
  return info;
}

TEST(MachiningReport, GoldenReports) {
  // The golden files are read from the source tree, so VX_SOURCE_DIR must name its root. If it is
  // not set the path starts at /velmoracnc and the comparison fails.
  const QString dir = QString::fromLocal8Bit(qgetenv("VX_SOURCE_DIR")) + "/velmoracnc/app/ui/tests/data/";
  const struct {
    const char* File;
    bool Tools, Developer;
  } cases[] = {{"machining_report_tools.txt", true, false},
               {"machining_report_no_tools.txt", false, false},
               {"machining_report_developer.txt", true, true}};
  for (const auto& c : cases) {
    const QByteArray text = MachiningReportText(ReportFixture(c.Tools), c.Developer).toUtf8();
    // With this variable set the file is rewritten before it is read back, so the comparison below
    // passes with whatever text the code makes. The changed files then have to be looked at by
    // hand.
    if (qEnvironmentVariableIsSet("VX_UPDATE_GOLDEN")) WriteBytes(dir + c.File, text);
    EXPECT_EQ(text, ReadAll(dir + c.File)) << c.File << "\n" << text.toStdString();
    // The hours run past 24 and do not turn into days. This line is checked on its own, so it also
    // holds when the golden files have just been rewritten.
    EXPECT_TRUE(text.contains("   work planned time    25:01:01 s")) << c.File;
    // CR LF between lines, none at the end.
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    EXPECT_FALSE(text.endsWith('\n'));
  }
}

class MachineFramesII : public DesktopFixture {
 protected:
  // Called by the tests after StartMachine and not from a set-up, because some run without a board
  // and some with one. Settings changes the program settings for the window to be created, and the
  // recording factories note the frames, which remain owned by the window.
  void Create(const std::function<void(TProgramSettings&)>& Settings = {}) {
    CreateView(false, Settings, [this](TDesktopComponents& c) {
      const TDesktopComponents real = DefaultDesktopComponents();
      c.CreateFeedSpindleFrame = Recording(real.CreateFeedSpindleFrame, FeedSpindle);
      c.CreateCustomValuesFrame = Recording(real.CreateCustomValuesFrame, Custom);
      c.CreateDynamicOffsetsFrame = Recording(real.CreateDynamicOffsetsFrame, Offsets);
      c.CreateMDICommandsFrame = Recording(real.CreateMDICommandsFrame, MDI);
      c.CreateMachiningReportFrame = Recording(real.CreateMachiningReportFrame, Report);
    });
    ASSERT_TRUE(FeedSpindle && Custom && Offsets && MDI && Report);
    View->ApplySettings();
  }
  // Gives the counter at index 0 and the custom values at index 1 of the newest record, or an
  // empty array before the first one. A test has to wait for a non-empty result before it uses the
  // two indexes.
  QJsonArray LastProcessImage() {
    const QJsonArray r = Control({{"cmd", "records"}, {"kind", "process_image"}}).value("records").toArray();
    return r.isEmpty()
               ? QJsonArray()
               : QJsonArray{r.last().toObject().value("custom_counter"), r.last().toObject().value("custom_values")};
  }
  // Reduces the recorded writes to pairs of index and first value, in the order they arrived, and
  // drops the other symbols. Repeated requests stay in the list, so a test can count them.
  QJsonArray DynamicOffsetWrites() {
    QJsonArray writes;
    for (const QJsonValue& r : Emu.Records("write"))
      if (r.toObject().value("symbol").toString() == QLatin1String("INTFMON.RequestedDynamicOffsets"))
        writes.append(QJsonArray{r.toObject().value("index"), r.toObject().value("values").toArray().first()});
    return writes;
  }

  TFeedSpindleFrame* FeedSpindle = nullptr;
  TCustomValuesFrame* Custom = nullptr;
  TDynamicOffsetsFrame* Offsets = nullptr;
  TMDICommandsFrame* MDI = nullptr;
  TMachiningReportFrame* Report = nullptr;
};

TEST_F(MachineFramesII, FeedAndSpindleRowsStackWithoutGaps) {
  StartMachine();
  Create([](TProgramSettings& s) {
    s.ProgrammedFeedVisible = s.ReferenceFeedVisible = s.ProgrammedSpeedVisible = s.TargetSpeedVisible = false;
    s.TargetFeedVisible = s.ActualSpeedVisible = true;
  });
  // One feed row: a 34-pixel container without a separator; the spindle section right below, with one row.
  EXPECT_EQ(FeedSpindle->FeedContainer()->height(), 34);
  // A section is a header of 23 pixels and its container. With one row each both come to 57, so
  // the spindle section starts at 57 and the frame is 114 high.
  EXPECT_EQ(FeedSpindle->FeedPanel()->height(), 23 + 34);
  EXPECT_EQ(FeedSpindle->SpindlePanel()->y(), 23 + 34);
  EXPECT_EQ(FeedSpindle->SpindleContainer()->height(), 34);
  EXPECT_EQ(FeedSpindle->height(), 2 * (23 + 34));
  // The feed section has two separators and the spindle section four. With one visible row in each
  // none of them may show.
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(FeedSpindle->Separator(0, k)->isHidden());
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(FeedSpindle->Separator(1, k)->isHidden());
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrTargetFeed)->y(), 4);
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrActualSpeed)->y(), 4);
  EXPECT_TRUE(FeedSpindle->ValueLabel(fsrProgrammedFeed)->isHidden());
  // Three spindle rows: two separators, the third row at 70.
  M().ProgramSettings()->SpindleLoadVisible = M().ProgramSettings()->SpindleTorqueVisible = true;
  FeedSpindle->UpdateProperties();
  // Rows follow at 35 pixels, 34 for the row and 1 for the separator, and no separator comes after
  // the last: 3 * 35 - 1 = 104. The third row thus starts at 70 and its label at 74.
  EXPECT_EQ(FeedSpindle->SpindleContainer()->height(), 3 * 35 - 1);
  EXPECT_FALSE(FeedSpindle->Separator(1, 1)->isHidden());
  EXPECT_TRUE(FeedSpindle->Separator(1, 2)->isHidden());
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrSpindleTorque)->y(), 70 + 4);
  // No board: every visible row disabled with zero; a customised row shows its catalogue texts (none here: empty).
  EXPECT_FALSE(FeedSpindle->ValueLabel(fsrTargetFeed)->isEnabled());
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrTargetFeed)->text(), "0");
  EXPECT_EQ(FeedSpindle->UnitLabel(fsrTargetFeed)->text(), "mm/min");
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrSpindleLoad)->text(), "0.0");
  EXPECT_EQ(FeedSpindle->UnitLabel(fsrSpindleLoad)->text(), "A");
  // The load row changes from its built-in texts to the customised ones. The two decimals turn 0.0
  // into 0.00, which shows that the zero without a board goes through the customised format too.
  M().ProgramSettings()->SpindleLoadCustomized = true;
  M().ProgramSettings()->SpindleLoadDecimals = 2;
  FeedSpindle->UpdateProperties();
  EXPECT_EQ(FeedSpindle->DescriptionLabel(fsrSpindleLoad)->text(), "");
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrSpindleLoad)->text(), "0.00");
  // Inch mode: the feed rows in in/min with one decimal.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  // A change of units needs only the regular refresh, while visibility and customised texts above
  // were taken over by UpdateProperties.
  FeedSpindle->UpdateObjects();
  EXPECT_EQ(FeedSpindle->ValueLabel(fsrTargetFeed)->text(), "0.0");
  EXPECT_EQ(FeedSpindle->UnitLabel(fsrTargetFeed)->text(), "in/min");
}

TEST_F(MachineFramesII, MDIWhileDisconnectedShowsTheStatusButCannotExecute) {
  StartMachine();
  Create();
  // The parameters are set directly on the machine. They do not come from a board, so the status
  // lines can be filled while disconnected.
  TNGCParameters& p = *M().NGCParameters();
  p.SetValue(nspPathControl, 64);
  p.SetValue(nspPathTolerance, 0.05);
  p.SetValue(nspPathPointsRemoval, 0);
  MDI->Editor()->SetText("G0 X10\nG1 Y5 F500\n");
  MDI->UpdateObjects();
  EXPECT_TRUE(MDI->StatusLine(1)->text().contains("G64 <FONT color=\"#0000FF\">P0.05 Q0</FONT>"))
      << MDI->StatusLine(1)->text().toStdString();
  EXPECT_FALSE(MDI->StatusLine(0)->text().isEmpty());
  EXPECT_TRUE(MDI->StatusLine(2)->text().startsWith("F"));
  // Both the button and the editor are disabled without a connection, while the three status lines
  // above still have their text.
  EXPECT_FALSE(MDI->ExecuteButton()->isEnabled());
  EXPECT_FALSE(MDI->Editor()->GetEnabled());
  EXPECT_EQ(MDI->Editor()->objectName(), "MDICodeEditor");
  // A click that still arrives starts nothing.
  MDI->ButtonClick();
  EXPECT_EQ(MDI->Editor()->GetText(), "G0 X10\nG1 Y5 F500\n");
}

TEST_F(MachineFramesII, ACustomValueGoesToTheBoardAndComesBackFromIt) {
  StartMachine({}, true);
  Create([](TProgramSettings& s) {
    s.CustomValue01Visible = s.CustomValue03Visible = true;
    s.CustomValue01Decimals = 2;
  });
  Custom->show();
  Custom->UpdateProperties();
  // Only the first and the third visible: the third stands in the second row's place.
  EXPECT_EQ(Custom->ValueLabel(1)->y(), 30);
  EXPECT_EQ(Custom->ValueLabel(3)->y(), 60);
  EXPECT_TRUE(Custom->ValueLabel(2)->isHidden());
  Sync();
  EXPECT_TRUE(Custom->ValueLabel(1)->isEnabled());
  EXPECT_EQ(Custom->ValueLabel(1)->text(), "0.00");
  ASSERT_TRUE(PumpUntil([&]() { return !LastProcessImage().isEmpty(); }));
  // The counter goes up with a value sent. Keeping its start value lets the rest of the test prove
  // both that one entry sends once and that cancelled or bad entries send nothing.
  const int counter = LastProcessImage()[0].toInt();

  // Custom values are numbered from 1, and InEdit returns the number being edited or 0 for none.
  Custom->CustomValueClick(1);
  ASSERT_EQ(Custom->InEdit(), 1);
  EXPECT_FALSE(Custom->CustomValueEdit()->isHidden());
  // The spaces around the number must be accepted. With two decimals the 5 becomes 5 * 100 = 500
  // for the board, and the echo of 500 is shown as 5.00.
  Custom->CustomValueEdit()->setText(" 5 ");
  QTest::keyClick(Custom->CustomValueEdit(), Qt::Key_Return);
  EXPECT_EQ(Custom->InEdit(), 0);
  EXPECT_TRUE(Custom->CustomValueEdit()->isHidden());
  ASSERT_TRUE(PumpUntil([&]() { return LastProcessImage()[1].toArray().first().toInt() == 500; }))
      << "the board never received 500";
  EXPECT_EQ(LastProcessImage()[0].toInt(), counter + 1);
  // The frame shows what the board echoes.
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    return Custom->ValueLabel(1)->text() == "5.00";
  }));

  // Five seconds without a key (on the program clock) close the edit and send nothing; a key restarts the five.
  TManualClock clock(Clock().NowMs());
  {
    const TScopedClock installed(clock);
    Custom->CustomValueClick(1);
    Custom->CustomValueEdit()->setText("7");
    // One millisecond short of the limit, so neither a refresh nor the timer may close the edit.
    // The key press then starts the time again: 4999 ms later it is 9998 ms since the opening and
    // still open, and one more millisecond makes 5000 since the key and closes it.
    clock.AdvanceMs(4999);
    Custom->UpdateObjects();
    EXPECT_EQ(Custom->InEdit(), 1);
    QTest::keyClick(Custom->CustomValueEdit(), Qt::Key_8);
    clock.AdvanceMs(4999);
    Custom->EditTimerTimer();
    EXPECT_EQ(Custom->InEdit(), 1);
    clock.AdvanceMs(1);
    Custom->EditTimerTimer();
    EXPECT_EQ(Custom->InEdit(), 0);
    EXPECT_TRUE(Custom->CustomValueEdit()->isHidden());
    // Escape cancels too.
    Custom->CustomValueClick(1);
    Custom->CustomValueEdit()->setText("9");
    QTest::keyClick(Custom->CustomValueEdit(), Qt::Key_Escape);
    EXPECT_EQ(Custom->InEdit(), 0);
  }
  // The manual clock is gone here and real time passes, so a value sent by mistake would have
  // reached the board before the counter is compared.
  QTest::qWait(300);
  EXPECT_EQ(LastProcessImage()[0].toInt(), counter + 1);
  EXPECT_EQ(LastProcessImage()[1].toArray().first().toInt(), 500);
  // A bad entry shows the entry error and sends nothing.
  Custom->CustomValueClick(1);
  Custom->CustomValueEdit()->setText("abc");
  QTest::keyClick(Custom->CustomValueEdit(), Qt::Key_Return);
  // Exactly one error may be shown, and the counter checked after the wait must not have moved.
  EXPECT_EQ(Boxes->Errors.size(), 1);
  QTest::qWait(300);
  EXPECT_EQ(LastProcessImage()[0].toInt(), counter + 1);

  // A lost connection ends an edit at the next refresh and shows the disabled zero.
  Custom->CustomValueClick(1);
  ASSERT_EQ(Custom->InEdit(), 1);
  M().ConnectionManager()->Disconnect();
  // The connection state does not have to change at once with the call, so it is polled. The
  // refresh that follows is then sure to find the machine disconnected.
  ASSERT_TRUE(PumpUntil([&]() { return M().ConnectionState() != cncs_Connected; }));
  Custom->UpdateObjects();
  EXPECT_EQ(Custom->InEdit(), 0);
  EXPECT_FALSE(Custom->ValueLabel(1)->isEnabled());
  EXPECT_EQ(Custom->ValueLabel(1)->text(), "0.00");
}

TEST_F(MachineFramesII, DynamicOffsetsRequestFromTheReportedOffset) {
  StartMachine({}, true);
  Create([](TProgramSettings& s) {
    s.EnableDynamicOffsetX = s.EnableDynamicOffsetY = true;
    s.DynamicOffsetsStep = 0.01;
  });
  // Hidden: nothing is refreshed.
  Offsets->UpdateObjects();
  // Nothing has been shown yet, so the label still has its initial text. The frame has to be made
  // visible before the checks that follow can see the board's offsets.
  EXPECT_EQ(Offsets->OffsetLabel(0)->text(), "0.000");
  Offsets->show();
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"dynamic_offset", QJsonArray{250, 120, 40}}}));
  // Repeats the refresh until the label has the text or the wait runs out. The tests below need it
  // because a request becomes visible only after the board has reported the new offset.
  const auto shown = [&](int Axis, const char* Text) {
    return PumpUntil([&]() {
      Sync();
      return Offsets->OffsetLabel(Axis)->text() == QLatin1String(Text);
    });
  };
  ASSERT_TRUE(shown(0, "0.250"));
  EXPECT_EQ(Offsets->OffsetLabel(0)->palette().color(QPalette::WindowText), QColor(Qt::blue));
  // Z is not enabled: 0 whatever the board reports, its buttons disabled.
  EXPECT_EQ(Offsets->OffsetLabel(2)->text(), "0.000");
  EXPECT_FALSE(Offsets->Button(2, dobPlus)->isEnabled());

  // A request is the last reported offset plus or minus the step: 250 + 10 = 260 thousandths.
  // Waiting for 0.260 makes that the base of the next request.
  Offsets->ButtonClick(0, dobPlus);
  ASSERT_TRUE(shown(0, "0.260"));
  Offsets->ButtonClick(0, dobMinus);
  Offsets->ButtonClick(0, dobMinus);  // before the board reported: the same request again
  ASSERT_TRUE(shown(0, "0.250"));
  Offsets->ButtonClick(0, dobReset);
  ASSERT_TRUE(shown(0, "0.000"));
  // The colour goes by the offset shown: blue for a value other than zero, black again once it is
  // back at 0.
  EXPECT_EQ(Offsets->OffsetLabel(0)->palette().color(QPalette::WindowText), QColor(Qt::black));
  // A step of 0.0005 mm is 0 thousandths: "+" requests the reported offset again.
  M().ProgramSettings()->DynamicOffsetsStep = 0.0005;
  Offsets->ButtonClick(1, dobPlus);
  const QJsonArray writes = DynamicOffsetWrites();
  // Pairs of axis number, counted from 1, and requested thousandths. The two clicks on minus both
  // start from the reported 260 and so both give 250, not 250 and 240. The last pair is Y with its
  // reported 120 and a step of 0.
  const QJsonArray expected = {QJsonArray{1, 260}, QJsonArray{1, 250}, QJsonArray{1, 250}, QJsonArray{1, 0},
                               QJsonArray{2, 120}};
  EXPECT_EQ(writes, expected) << QJsonDocument(writes).toJson().toStdString();
  // A refused write changes nothing shown.
  M().ProgramSettings()->DynamicOffsetsStep = 0.01;
  // The fault makes writes of this one symbol fail and leaves the rest of the traffic alone, so
  // the refreshes go on working. The refused request must not appear among the recorded writes.
  ASSERT_TRUE(
      Ok({{"cmd", "fault"}, {"name", "fail_writes"}, {"symbol", "INTFMON.RequestedDynamicOffsets"}, {"count", 10}}));
  Offsets->ButtonClick(1, dobPlus);
  EXPECT_EQ(DynamicOffsetWrites().size(), expected.size());
  // Several refreshes follow, so an offset taken over in spite of the refused write would have had
  // time to show up in the label.
  for (int i = 0; i < 3; ++i) Sync();
  EXPECT_EQ(Offsets->OffsetLabel(1)->text(), "0.120");
  // Inch mode: the step stays in millimetres, the offset shown in inches.
  M().ProgramSettings()->UnitsMode = unmdINCH;
  Sync();
  // The reported 0.120 mm divided by 25.4 is 0.00472, shown with four decimals as 0.0047.
  EXPECT_EQ(Offsets->OffsetLabel(1)->text(), "0.0047");
  // Disconnected: everything disabled with zero, a click does nothing.
  M().ConnectionManager()->Disconnect();
  ASSERT_TRUE(PumpUntil([&]() { return M().ConnectionState() != cncs_Connected; }));
  Offsets->UpdateObjects();
  EXPECT_FALSE(Offsets->Button(0, dobPlus)->isEnabled());
  EXPECT_EQ(Offsets->OffsetLabel(1)->text(), "0.0000");
}

TEST_F(MachineFramesII, TheReportPageFillsAndEmpties) {
  StartMachine();
  Create();
  // The path information is put into the project directly and marked as present, so the page can
  // be filled without a program having been analysed.
  Project->Info = true;
  Project->PathInfo = ReportFixture(true);
  Report->UpdateObjects(true);
  // The editor returns its text with plain line feeds, while the report is made with CR LF.
  // Without the replacement the two would differ at every line end.
  EXPECT_EQ(Report->ReportMemo()->toPlainText(), MachiningReportText(Project->PathInfo, false).replace("\r\n", "\n"));
  Report->UpdateObjects(false);
  EXPECT_TRUE(Report->ReportMemo()->toPlainText().isEmpty());
}

}  // namespace
