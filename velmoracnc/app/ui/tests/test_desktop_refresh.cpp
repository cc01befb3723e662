// The periodic refresh against the board emulator: status fields over board state, user mode and settings; the
// machine function pictures with their blink halves; the job buttons' layout; the alarm and warning lines; the update
// banner's 300-second blink; the window title's switches; the compile message and its double click.
#include "DesktopTestSupport.h"
#include "vxCompileMessageMarkup.h"
#include "vxDynamicOffsetsFrame.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxQtColor.h"
#include "vxSynHighlighterCNC.h"
#include "vxMessagesManager.h"
#include "vxTimeUtils.h"
#include "vxVelmoraCNCCompilerErrors.h"

#include <QAction>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

using namespace apptest;

namespace {

// Every test starts with a machine connected to the board emulator and a view already built, so a
// test only has to set board state or settings and refresh.
class DesktopRefresh : public DesktopFixture {
 protected:
  void SetUp() override {
    StartMachine({}, true);
    // A skip or a fatal failure inside StartMachine returns from that function only. Without this
    // check CreateView would go on with a machine that never started.
    if (IsSkipped() || HasFatalFailure()) return;
    CreateView();
  }
  // Runs one refresh with the program's clock at Ms (a manual clock installed only for this call). The board thread
  // reads the program's clock too and may still be reading this one as the call ends: it is the fixture's, which
  // outlives the thread.
  void UpdateAt(int64_t Ms) {
    // The time is set before the clock is installed, so the first reading through it already gives
    // Ms.
    FClock.SetMs(Ms);
    TScopedClock scope(FClock);
    View->UpdateView();
  }
  QString Image(const char* ActionName) { return View->Action(ActionName)->property("picture").toString(); }
  bool Enabled(const char* ActionName) { return View->Action(ActionName)->isEnabled(); }
  // Puts the emulator into a state and polls until the monitor reports it. Name is compared with
  // StateMachineName's text, so it must be spelled exactly as that function gives it. The asserts
  // leave only this helper: after a timeout the calling test carries on.
  void WaitForState(const char* Name) {
    ASSERT_TRUE(BoardState(Name));
    ASSERT_TRUE(PumpUntil([&]() {
      // Only the monitor's data is read again here. The view is not asked to refresh, so callers
      // do that themselves before they look at fields or pictures.
      Monitor().UpdateBlockA(0);
      return StateMachineName(Monitor().StateMachine()) == Name;
    }));
  }
  TManualClock FClock;
};

constexpr uint32_t kSpindleCW = 1u << 28, kSpindleCCW = 1u << 29, kFlood = 1u << 30;  // block A word 43
constexpr uint32_t kWaitingForSpindle = 1u << 8, kSpindleNotReady = 1u << 10;         // block A word 45

}  // namespace

TEST_F(DesktopRefresh, StatusFieldsFollowBoardStateUserModeAndSettings) {
  // Positions are given in thousandths: 12500 is 12.5 mm and 90000 on the rotary axis is 90
  // degrees. The tool offset 12345 is expected as Z:12.345.
  ASSERT_TRUE(Ok(QJsonObject{{"cmd", "machine"},
                             {"tool_id", 3},
                             {"origin_id", 1},
                             {"offset", QJsonArray{12500, -4000, -25750, 90000, 0, 0}},
                             {"tool_offset", QJsonArray{0, 0, 12345}}}));
  SetBoardSetting("AAxisType", 1);  // a rotary axis: shown in degrees, never converted
  SetBoardSetting("BAxisType", 5);  // a gantry slave: never shown
  struct Case {
    const char* State;
    TUserControlMode Mode;
    TUnitsMode Units;
    QString WCS, Tool, Mode7;
  };
  // In inches 12500 becomes 12.5 / 25.4 = 0.4921 and the tool's 12.345 becomes 0.486, rounded to
  // four decimals with trailing zeros dropped, while A stays at 90. An alarm empties the work
  // coordinates but keeps the tool; homing empties both.
  const Case cases[] = {
      {"IDLE", ucmdMachine, unmdMM, "<B>G54 - X:12.5 Y:-4 Z:-25.75 A:90", "T3 - X:0 Y:0 <B>Z:12.345</B>",
       "Machine Mode"},
      {"IDLE", ucmdSafe, unmdMM, "<B>G54 - X:12.5 Y:-4 Z:-25.75 A:90", "T3 - X:0 Y:0 <B>Z:12.345</B>", "Safe Mode"},
      {"IDLE", ucmdMachine, unmdINCH, "<B>G54 - X:0.4921 Y:-0.1575 Z:-1.0138 A:90", "T3 - X:0 Y:0 <B>Z:0.486</B>",
       "Machine Mode"},
      {"ALARM", ucmdMachine, unmdMM, "", "T3 - X:0 Y:0 <B>Z:12.345</B>", "Machine Mode"},
      {"HOMING", ucmdMachine, unmdMM, "", "", "Machine Mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.State) + " " + std::to_string(c.Mode) + " " + std::to_string(c.Units));
    WaitForState(c.State);
    M().SetUserControlMode(c.Mode);
    // The unit is written straight into the settings without ApplySettings, so the fields have to
    // pick it up on the next refresh.
    M().ProgramSettings()->UnitsMode = c.Units;
    Sync();
    EXPECT_EQ(Field(sbfWorkCoordinates), c.WCS);
    EXPECT_EQ(Field(sbfTool), c.Tool);
    EXPECT_EQ(Field(sbfMachineState), c.State);
    EXPECT_EQ(Field(sbfConnection), "CNC Board is connected");
    EXPECT_EQ(Field(sbfUpdateBanner), "");
    EXPECT_EQ(Field(sbfMode), c.Mode7);
    // With nothing to wait for, the field still holds its font and blink tags with no text between
    // them; it is not an empty string.
    EXPECT_EQ(Field(sbfSpindlePhase), "<FONT color=\"#000000\"><B><BLINK></BLINK></B></FONT>");
  }
  // The spindle waiting for its settle time.
  WaitForState("IDLE");
  // MonitorBits takes the word, the mask of bits to change and their new value. The text is
  // expected with the spindle running and the waiting bit set together.
  ASSERT_TRUE(MonitorBits(43, kSpindleCW, kSpindleCW));
  ASSERT_TRUE(MonitorBits(45, kWaitingForSpindle, kWaitingForSpindle));
  Sync();
  EXPECT_EQ(Field(sbfSpindlePhase),
            "<FONT color=\"#000000\"><B><BLINK>Wait for 'Spindle Seattle Time'</BLINK></B></FONT>");

  // Disconnected: the work coordinates and the tool come from the parameters.
  ASSERT_TRUE(M().ConnectionManager()->Disconnect());
  View->UpdateView();
  EXPECT_EQ(Field(sbfWorkCoordinates), "G54 - X:0 Y:0 Z:0 A:0");
  // The emulator still has tool 3 and its offset, but without a connection they must not show: the
  // tool reads T0, and neither line has the bold part.
  EXPECT_EQ(Field(sbfTool), "T0 - X:0 Y:0 Z:0");
  EXPECT_EQ(Field(sbfMachineState), "DISCONNECTED");
  EXPECT_EQ(Field(sbfConnection), "CNC Board is disconnected");
  // The last case left the user mode at machine, yet after the disconnect the field reads Safe
  // Mode.
  EXPECT_EQ(Field(sbfMode), "Safe Mode");
  EXPECT_EQ(Field(sbfSpindlePhase), "<FONT color=\"#000000\"><B><BLINK></BLINK></B></FONT>");
  // No axis at all.
  for (const char* name : {"XAxisType", "YAxisType", "ZAxisType", "AAxisType"}) SetBoardSetting(name, 0);
  View->UpdateView();
  // B is still set as a gantry slave here, so a slave alone does not count as an enabled axis.
  EXPECT_EQ(Field(sbfWorkCoordinates), "No Axis Enabled");
}

TEST_F(DesktopRefresh, FunctionPicturesFollowStateUserModeSettingsAndTheBlinkHalf) {
  // 700 * 1000 is a multiple of the blink cycle: +350 is the last millisecond of the first half.
  constexpr int64_t kFirstHalf = 700'000 + 350, kSecondHalf = 700'000 + 351;
  struct Case {
    const char* Name;
    const char* State;
    TUserControlMode Mode;
    uint32_t Functions;  // word 43 bits
    uint32_t Status;     // word 45 bits
    int64_t Ms;
    const char *CW, *Flood, *Aux1;
    bool CWEnabled, FloodEnabled, Aux1Enabled;
  };
  // A running spindle alternates between picture 2 and picture 1, which is also the picture for
  // off; not ready gives picture 3 in machine mode. Picture and enabled state are separate: in
  // safe mode the spindle keeps its "enabled" pictures and ignores not ready, and while measuring
  // flood still shows enabled_on, though both actions are disabled. In an alarm the running
  // functions are drawn as off.
  const Case cases[] = {
      {"machine, on, first half", "IDLE", ucmdMachine, kSpindleCW | kFlood, 0, kFirstHalf, "spindle_cw_enabled_2",
       "flood_enabled_on", "aux_1_enabled_off", true, true, true},
      {"machine, on, second half", "IDLE", ucmdMachine, kSpindleCW | kFlood, 0, kSecondHalf, "spindle_cw_enabled_1",
       "flood_enabled_on", "aux_1_enabled_off", true, true, true},
      {"machine, off", "IDLE", ucmdMachine, 0, 0, kFirstHalf, "spindle_cw_enabled_1", "flood_enabled_off",
       "aux_1_enabled_off", true, true, true},
      {"machine, not ready", "IDLE", ucmdMachine, kSpindleCW, kSpindleNotReady, kFirstHalf, "spindle_cw_enabled_3",
       "flood_enabled_off", "aux_1_enabled_off", true, true, true},
      {"safe, on", "IDLE", ucmdSafe, kSpindleCW | kFlood, kSpindleNotReady, kFirstHalf, "spindle_cw_enabled_2",
       "flood_disabled_on", "aux_1_disabled_off", false, false, false},
      {"safe, off, second half", "IDLE", ucmdSafe, 0, 0, kSecondHalf, "spindle_cw_enabled_1", "flood_disabled_off",
       "aux_1_disabled_off", false, false, false},
      {"measuring", "MEASURE TOOL", ucmdMachine, kFlood, 0, kFirstHalf, "spindle_cw_enabled_1", "flood_enabled_on",
       "aux_1_enabled_off", false, false, true},
      {"alarm", "ALARM", ucmdMachine, kSpindleCW | kFlood, 0, kFirstHalf, "spindle_cw_disabled", "flood_disabled_off",
       "aux_1_disabled_off", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WaitForState(c.State);
    M().SetUserControlMode(c.Mode);
    // The mask names all three function bits, so those a case leaves out are cleared and nothing
    // carries over from the case before.
    ASSERT_TRUE(MonitorBits(43, kSpindleCW | kSpindleCCW | kFlood, c.Functions));
    ASSERT_TRUE(MonitorBits(45, kSpindleNotReady, c.Status));
    // The monitor has to hold the new bits before the view draws from it, since UpdateAt refreshes
    // only the view.
    Monitor().UpdateBlockA(2);
    UpdateAt(c.Ms);
    EXPECT_EQ(Image("CNCTSpindleCWAction"), c.CW);
    EXPECT_EQ(Image("CNCTFloodAction"), c.Flood);
    EXPECT_EQ(Image("CNCTAux1Action"), c.Aux1);
    EXPECT_EQ(Enabled("CNCTSpindleCWAction"), c.CWEnabled);
    EXPECT_EQ(Enabled("CNCTFloodAction"), c.FloodEnabled);
    EXPECT_EQ(Enabled("CNCTAux1Action"), c.Aux1Enabled);
  }
  // Settings: a function switched off stays disabled; a hidden button keeps its picture while the visible
  // counter-clockwise button follows the spindle.
  WaitForState("IDLE");
  M().SetUserControlMode(ucmdMachine);
  M().ProgramSettings()->SpindleCWEnabled = false;
  M().ProgramSettings()->SpindleCWVisible = false;
  View->ApplySettings();
  ASSERT_TRUE(MonitorBits(43, kSpindleCW | kSpindleCCW | kFlood, kSpindleCCW));
  ASSERT_TRUE(MonitorBits(45, kSpindleNotReady, 0));
  Monitor().UpdateBlockA(2);
  // Read after ApplySettings, so a picture set there counts as the starting one and the comparison
  // below tests the refresh alone.
  const QString cwBefore = Image("CNCTSpindleCWAction");
  UpdateAt(kFirstHalf);
  EXPECT_FALSE(View->Action("CNCTSpindleCWAction")->isVisible());
  EXPECT_FALSE(Enabled("CNCTSpindleCWAction"));
  EXPECT_EQ(Image("CNCTSpindleCWAction"), cwBefore);
  EXPECT_EQ(Image("CNCTSpindleCCWAction"), "spindle_ccw_enabled_2");
  UpdateAt(kSecondHalf);
  EXPECT_EQ(Image("CNCTSpindleCCWAction"), "spindle_ccw_enabled_1");
}

TEST_F(DesktopRefresh, PicturesAndTextsAreWrittenOnlyWhenTheyChange) {
  WaitForState("IDLE");
  ASSERT_TRUE(MonitorBits(43, kFlood, kFlood));
  // Brings the flood picture and the fields up to date before the counters are attached, so the
  // first real change is not counted.
  Sync();
  int changes = 0;
  QObject::connect(View->Action("CNCTFloodAction"), &QAction::changed, [&]() { ++changes; });
  PaintCounter paints(Bar().Field(sbfWorkCoordinates));
  View->UpdateView();
  // A tooltip written again sends its widget a change event.
  struct TToolTipChanges : QObject {
    int Count = 0;
    // Installed on the application, the filter sees the events of every widget. Returning false
    // lets each event go on to its receiver.
    bool eventFilter(QObject*, QEvent* Event) override {
      Count += Event->type() == QEvent::ToolTipChange ? 1 : 0;
      return false;
    }
  } tooltips;
  qApp->installEventFilter(&tooltips);
  for (int i = 0; i < 20; ++i) View->UpdateView();
  qApp->removeEventFilter(&tooltips);
  // A widget's repaint request is only posted, so the event loop has to run before a paint count
  // of zero means anything.
  Settle();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(paints.Count, 0);
  EXPECT_EQ(tooltips.Count, 0);
}

// The editor's colours are applied when the run state changes, not on every tick of a run or a pause.
TEST_F(DesktopRefresh, EditorSettingsAreAppliedOnlyWhenTheRunStateChanges) {
  TSynHighlighterCNC* lexer = View->GCodeEditor()->Highlighter();
  ASSERT_NE(lexer, nullptr);
  int applied = 0;
  // The lexer's paperChanged signal stands for one application of the editor's colours.
  QObject::connect(lexer, &QsciLexer::paperChanged, [&]() { ++applied; });
  for (const char* state : {"RUN", "PAUSE", "IDLE"}) {
    SCOPED_TRACE(state);
    WaitForState(state);
    // Drops what the wait itself may have caused, so that onChange holds the first explicit
    // refresh in the new state and the 20 after it must add nothing.
    applied = 0;
    View->UpdateView();
    const int onChange = applied;
    for (int i = 0; i < 20; ++i) View->UpdateView();
    EXPECT_EQ(applied, onChange) << "applied again without a change";
    // Going from RUN to PAUSE need not apply the colours again, so for PAUSE only the absence of
    // repeats is checked.
    if (std::string(state) != "PAUSE") {
      EXPECT_GT(onChange, 0) << "the run state changed: the colours follow";
    }
  }
  EXPECT_EQ(View->GCodeEditor()->AppliedBackground(),
            TColorToQColor(M().ProgramSettings()->EditorBackgroundInEditColor));
}

// A floating panel that is hidden is left out of the refresh: shown, it shows the board's values at once, before any
// refresh runs.
TEST_F(DesktopRefresh, AHiddenPanelShowsTheBoardsValuesTheMomentItIsShown) {
  M().ProgramSettings()->EnableDynamicOffsetX = true;
  auto* offsets = dynamic_cast<TDynamicOffsetsFrame*>(View->findChild<QWidget*>(QStringLiteral("DynamicOffsetsFrame")));
  ASSERT_NE(offsets, nullptr);
  offsets->hide();
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"dynamic_offset", QJsonArray{250, 0, 0}}}));
  // Sync keeps refreshing while the panel is hidden, until the monitor has the new offset. The
  // value therefore arrives before the panel is shown.
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    return Monitor().CurrentDynamicOffsetX() == 250;
  }));
  offsets->show();
  // 250 thousandths read as "0.250": this label keeps three decimals, where the status fields drop
  // trailing zeros.
  EXPECT_EQ(offsets->OffsetLabel(0)->text(), "0.250");
}

TEST_F(DesktopRefresh, JobButtonsStandSideBySideInTheirOrder) {
  M().ProgramSettings()->StopButtonVisible = false;
  M().ProgramSettings()->PauseButtonVisible = false;
  View->ApplySettings();
  QWidget* start = View->findChild<QToolButton*>("StartItemTB");
  QWidget* cont = View->findChild<QToolButton*>("ContinueItemTB");
  QWidget* resume = View->findChild<QToolButton*>("ResumeItemTB");
  // isVisibleTo tells whether the button would show if the view did, so the check does not depend
  // on the window being on screen.
  EXPECT_FALSE(View->findChild<QToolButton*>("StopItemTB")->isVisibleTo(View.get()));
  EXPECT_EQ(start->x(), 8);
  // Each button starts where the one before it ends, after a left margin of 8 pixels. The hidden
  // stop and pause buttons leave no gap.
  EXPECT_EQ(cont->x(), 8 + start->width());
  EXPECT_EQ(resume->x(), 8 + start->width() + cont->width());
  EXPECT_EQ(View->Area("CNCControlsContainer")->width(), resume->x() + resume->width());
  // Nothing is available while no program is compiled: disabled pictures.
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(start->property("picture").toString(), "start_disabled");
  EXPECT_EQ(resume->property("picture").toString(), "resume_disabled");
}

TEST_F(DesktopRefresh, TheAlarmLineHidesTheWarningLine) {
  WaitForState("IDLE");
  ASSERT_TRUE(Ok({{"cmd", "warning"}, {"op", "raise"}, {"code", 1201}}));
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    return View->CurrentWarningLabel()->isVisibleTo(View.get());
  }));
  EXPECT_TRUE(View->CurrentWarningLabel()->text().startsWith("<P align=\"right\"><FONT color=\"#BC3B00\"><B>"));
  EXPECT_TRUE(View->findChild<QToolButton*>("ResetWarningsItemTB")->isVisibleTo(View.get()));
  EXPECT_FALSE(View->Area("CNCAlarmPanel")->isVisibleTo(View.get()));

  ASSERT_TRUE(Ok({{"cmd", "alarm"}, {"op", "raise"}, {"code", 3}}));
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    return View->Area("CNCAlarmPanel")->isVisibleTo(View.get());
  }));
  EXPECT_TRUE(View->CurrentAlarmLabel()->text().startsWith("<P align=\"right\"><FONT color=\"#FF0000\"><B>"));
  // The warning was never reset on the board; its line is emptied only because an alarm is now
  // shown.
  EXPECT_EQ(View->CurrentWarningLabel()->text(), "");
  EXPECT_FALSE(View->Area("CNCControlsPanel")->isVisibleTo(View.get()));
  EXPECT_FALSE(View->findChild<QToolButton*>("ResetWarningsItemTB")->isVisibleTo(View.get()));

  // The operator's own text of an alarm (a custom message) is shown as text, never read as mark-up.
  M().MessagesManager()->SetValue(DefaultInstance().GetCurrentLocaleName(), "CustomInputAlarm01",
                                  "Door <open> & guard");
  ASSERT_TRUE(Ok({{"cmd", "alarm"}, {"op", "raise"}, {"code", 400}}));
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    // Alarm 3 has already made the panel visible, so visibility cannot tell when the second alarm
    // arrives; the text can.
    return View->CurrentAlarmLabel()->text().contains("Door");
  }));
  EXPECT_TRUE(View->CurrentAlarmLabel()->text().contains("Door &lt;open&gt; &amp; guard"))
      << View->CurrentAlarmLabel()->text().toStdString();
}

TEST_F(DesktopRefresh, AnUpdateBlinksForFiveMinutesThenStaysAsPlainText) {
  const QString blinking = "<FONT color=\"#000000\"><B><BLINK>Sofware Update Available !</BLINK></B></FONT>";
  Update->Found = true;
  constexpr int64_t t = 5'000'000;
  UpdateAt(t);
  // The first refresh that finds the update fixes the end of the blinking: 5,000,000 + 300,000 =
  // 5,300,000 ms. That millisecond still blinks, the next one does not.
  EXPECT_EQ(View->HasUpdateTime(), t + 300'000);
  EXPECT_EQ(Field(sbfUpdateBanner), blinking);
  UpdateAt(t + 300'000);
  EXPECT_EQ(Field(sbfUpdateBanner), blinking);
  UpdateAt(t + 300'001);
  EXPECT_EQ(Field(sbfUpdateBanner), "Sofware Update Available !");
  UpdateAt(t + 400'000);
  EXPECT_EQ(Field(sbfUpdateBanner), "Sofware Update Available !");
  EXPECT_TRUE(View->GetUpdateAvailable());
  Update->Found = false;
  UpdateAt(t + 400'001);
  EXPECT_EQ(Field(sbfUpdateBanner), "");
  // Losing the update clears the deadline, so an update found later gets a full blinking period of
  // its own.
  EXPECT_EQ(View->HasUpdateTime(), 0);
  // The 32-bit tick counter's wrap does not cut the blinking short.
  Update->Found = true;
  // This is 4,294,966,295 ms. Cut to 32 bits, the second refresh 2000 ms later would read 999, so
  // times and deadline must be kept in 64 bits.
  constexpr int64_t nearWrap = 0xFFFFFFFFll - 1000;
  UpdateAt(nearWrap);
  UpdateAt(nearWrap + 2000);
  EXPECT_EQ(Field(sbfUpdateBanner), blinking);
}

TEST_F(DesktopRefresh, TheCompileMessageIsPlainTextAndItsDoubleClickShowsTheLine) {
  View->GCodeEditor()->SetText("G0 X0\nG0 X1\nG0 X2\nQ5\nG0 X3\n");
  View->EditorLink().SetCompileMessage(4, 0, "[Line 4] Unknown word <Q>");
  // The field is read as mark-up, so the message's angle brackets are escaped there, while
  // GetCompileMessage returns the text as it was given.
  EXPECT_EQ(Field(sbfCompileMessage), "<FONT color=\"#FF0000\"><B>[Line 4] Unknown word &lt;Q&gt;</B></FONT>");
  EXPECT_EQ(View->GetCompileMessage(), "[Line 4] Unknown word <Q>");
  EXPECT_EQ(View->GetCompileErrorLine(), 4);
  View->EditorLink().StatusBarDblClickObject(sbfCompileMessage);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 4);
  // Without an error line the double click does nothing.
  View->EditorLink().SetCompileMessageText("Compiled");
  View->GCodeEditor()->SetCaretY(1);
  View->EditorLink().StatusBarDblClickObject(sbfCompileMessage);
  EXPECT_EQ(View->GCodeEditor()->GetCaretY(), 1);
}

TEST_F(DesktopRefresh, TheCompilersOwnEmphasisShowsInRedWhileTheTextItCarriesStaysText) {
  struct Case {
    int32_t Line;
    QString Msg;
    QString Shown;  // as the status field reads, mark-up rendered
    QString Emphasised;
  };
  const QString values = ": 1, 3, 9, 4, 5, 6, 7, 8, 9, 10";
  // The first text contains its own <B> tags and an ampersand, which must appear as typed inside
  // the emphasis instead of being read as mark-up.
  const Case cases[] = {
      {0, GetCompilerErrorText(0, cec_CompilingExceptionWithText) + CompileEmphasis("NO <B>FILE</B> & MORE"),
       "[E0531] error in compiling process: NO <B>FILE</B> & MORE", "NO <B>FILE</B> & MORE"},
      {9, GetCompilerErrorText(9, cec_ToolPathGeneration) + CompileEmphasis(values),
       "[E0632] in line 9 - tool path generation" + values, values},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Msg.toStdString());
    View->CompileEvents().CompileMessage(c.Line, 0, c.Msg);
    // Rendering the field compares what the operator reads, whatever tags produce it.
    QTextDocument shown;
    shown.setHtml(Field(sbfCompileMessage));
    EXPECT_EQ(shown.toPlainText().toStdString(), c.Shown.toStdString());
    // The emphasised part reads in red, bold.
    QTextCursor cursor = shown.find(c.Emphasised);
    ASSERT_FALSE(cursor.isNull());
    // find leaves the cursor at the end of its match, and charFormat describes the character just
    // before it, here the last emphasised one.
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  }
}

// It has no SetUp of its own because each case starts a machine with different switches.
class DesktopTitle : public DesktopFixture {};

TEST_F(DesktopTitle, TheTitleCarriesTheProgramAndTheDiagnosticsOfTheSwitches) {
  struct Case {
    QStringList Args;
    QStringList Parts;  // in this order
  };
  const Case cases[] = {
      {{}, {" VelmoraCNC - part.ngc*"}},
      {{"/spcs"}, {" VelmoraCNC - part.ngc* - PCS 0"}},
      {{"/sr", "/machine=Lathe"}, {" VelmoraCNC - [Lathe] - part.ngc* - [ W: ", " - H: ", " ]"}},
      {{"/show_used_memory"}, {" VelmoraCNC - part.ngc* - [ APP: ", " - PRC: ", " ]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    StartMachine(c.Args);
    CreateView();
    Project->File = "/data/part.ngc";
    Project->IsModified = true;
    View->UpdateView();
    const QString title = View->windowTitle();
    int at = 0;
    for (const QString& part : c.Parts) {
      // Each search starts after the previous part, which enforces the order and skips the
      // changing figures between parts. A missing part gives -1 and leaves the position alone, so
      // the later parts are still checked.
      const int found = title.indexOf(part, at);
      EXPECT_GE(found, at) << title.toStdString() << " lacks " << part.toStdString();
      at = found < 0 ? at : found + part.size();
    }
    EXPECT_FALSE(title.contains("n/a")) << title.toStdString();
    // The view goes before the environment it works on is stopped, and the next case then starts
    // afresh.
    View.reset();
    Env.Stop();
  }
}
