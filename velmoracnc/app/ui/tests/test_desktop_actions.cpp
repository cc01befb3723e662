// The main window's actions: the update rules of the CNC toolbar, the File menu, the Edit menu, the editor's popup and
// its toolbar, over the connection, the user mode, the board's state (the board emulator) and the settings; the
// toolbar's commands reaching the board; the File menu's flows with scripted boxes and file dialogs, a save that
// fails, a closed question and the board at work.
#include "DesktopTestSupport.h"
#include "vxAccessLevelManager.h"
#include "vxActionStates.h"
#include "vxApplicationDimmer.h"
#include "vxFindReplaceManager.h"
#include "vxGCodeFileExtensions.h"
#include "vxGCodeEditor.h"
#include "vxGotoLineNumberView.h"
#include "vxTextSearchDialogs.h"
#include "vxMRUManager.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

using namespace apptest;

namespace {

class DesktopActions : public DesktopFixture {
 protected:
  QAction* A(const char* Name) { return View->Action(QLatin1String(Name)); }
  QString Image(const char* Name) { return A(Name)->property("picture").toString(); }
  void Trigger(const char* Name) { A(Name)->trigger(); }
  // A 200-line program in the editor.
  void LongProgram() {
    QString text;
    for (int i = 1; i <= 200; ++i) text += QStringLiteral("G1 X%1\n").arg(i);
    View->GCodeEditor()->SetText(text);
  }
  bool Reach(const char* State) {
    if (!BoardState(State)) return false;
    return PumpUntil([&]() {
      Monitor().UpdateBlockA(0);
      return StateMachineName(Monitor().StateMachine()) == State;
    });
  }
};

TEST_F(DesktopActions, TheCNCToolBarFollowsConnectionUserModeBoardStateAndSettings) {
  StartMachine({}, true);
  TDesktopView& view = CreateView();
  TProgramSettings& s = *M().ProgramSettings();
  s.Macro1Visible = s.Macro2Visible = s.Macro3Visible = true;
  s.Macro1FileName = "macro_01.ngc";
  s.Macro1Hint = "Probe Z";
  s.Macro2FileName = "   ";  // blank: hidden although visible
  s.ExternalProgram2Visible = true;
  s.ExternalProgram2Hint = "Camera";
  struct Case {
    const char* Name;
    TUserControlMode Mode;
    const char* State;
    bool MacroEnabled;
  };
  const Case cases[] = {
      {"machine, idle", ucmdMachine, "IDLE", true},
      {"safe, idle", ucmdSafe, "IDLE", false},
      {"machine, run", ucmdMachine, "RUN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Reach(c.State));
    M().SetUserControlMode(c.Mode);
    view.UpdateActions(view.CNCToolBar());
    EXPECT_EQ(Image("CNCTConnectionAction"), "state_connected");
    EXPECT_EQ(A("CNCTConnectionAction")->toolTip(), "Close Connection");
    EXPECT_EQ(Image("CNCTUserControlModeAction"), c.Mode == ucmdSafe ? "ucmd_safe" : "ucmd_machine");
    EXPECT_EQ(A("CNCTUserControlModeAction")->toolTip(),
              c.Mode == ucmdSafe ? "Switch To Machine Mode" : "Switch To Safe Mode");
    EXPECT_TRUE(A("CNCTMacro1Action")->isVisible());
    EXPECT_FALSE(A("CNCTMacro2Action")->isVisible());
    EXPECT_FALSE(A("CNCTMacro3Action")->isVisible());
    EXPECT_TRUE(A("CNCTSeparator14")->isVisible());
    EXPECT_EQ(A("CNCTMacro1Action")->isEnabled(), c.MacroEnabled);
    EXPECT_EQ(Image("CNCTMacro1Action"), c.MacroEnabled ? "macro_1_E01" : "macro_1_D01");
    EXPECT_EQ(A("CNCTMacro1Action")->toolTip(), "Probe Z");
    EXPECT_TRUE(A("CNCTExternalProgram2Action")->isVisible() && A("CNCTExternalProgram2Action")->isEnabled());
    EXPECT_EQ(A("CNCTExternalProgram2Action")->toolTip(), "Camera");
    EXPECT_FALSE(A("CNCTExternalProgram1Action")->isVisible());
  }
  ASSERT_TRUE(Reach("IDLE"));
  // No master password: the access level cannot be changed, whatever the setting says.
  ASSERT_FALSE(s.AccessLevelManager->HasMasterPassword());
  s.AccessLevelEnabled = true;
  view.UpdateActions(view.CNCToolBar());
  EXPECT_EQ(Image("CNCTAccessLevelAction"), "access_level_disabled");
  EXPECT_EQ(A("CNCTAccessLevelAction")->toolTip(), "Access Level Disabled");
  EXPECT_FALSE(A("CNCTAccessLevelAction")->isEnabled());
  // Settings hide buttons with their separators; the forwarding buttons are enabled.
  s.SpindleCWVisible = s.SpindleCCWVisible = false;
  s.FeedListVisible = false;
  s.ExternalProgram2Visible = false;
  view.UpdateActions(view.CNCToolBar());
  EXPECT_FALSE(A("CNCTSpindleCWAction")->isVisible());
  EXPECT_FALSE(A("CNCTSeparator07")->isVisible());
  EXPECT_FALSE(A("CNCTShowFeedListAction")->isVisible());
  EXPECT_FALSE(A("CNCTSeparator13")->isVisible());
  EXPECT_TRUE(A("CNCTWorkCoordinatesAction")->isEnabled());
  EXPECT_TRUE(A("CNCTToolsLibraryAction")->isEnabled());
  // Disconnected: the connection's first picture and hint, the user mode button disabled with picture 4.
  Trigger("CNCTConnectionAction");
  ASSERT_EQ(M().ConnectionState(), cncs_Disconnected);
  view.UpdateActions(view.CNCToolBar());
  EXPECT_EQ(Image("CNCTConnectionAction"), "state_disconnected");
  EXPECT_EQ(A("CNCTConnectionAction")->toolTip(), "Open Connection");
  EXPECT_EQ(Image("CNCTUserControlModeAction"), "ucmd_disabled");
  EXPECT_FALSE(A("CNCTUserControlModeAction")->isEnabled());
  EXPECT_FALSE(A("CNCTMacro1Action")->isEnabled());
}

TEST_F(DesktopActions, ToolBarCommandsReachTheBoard) {
  StartMachine({}, true);
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"homed_mask", 63}}));
  TDesktopView& view = CreateView();
  TProgramSettings& s = *M().ProgramSettings();
  ASSERT_TRUE(Reach("IDLE"));
  M().SetUserControlMode(ucmdMachine);
  Sync();
  // The spindle toggles on the board.
  ASSERT_TRUE(A("CNCTSpindleCWAction")->isEnabled());
  Trigger("CNCTSpindleCWAction");
  EXPECT_TRUE(PumpUntil([&]() {
    Sync();
    return Monitor().SpindleCW();
  }));
  Trigger("CNCTSpindleCWAction");
  EXPECT_TRUE(PumpUntil([&]() {
    Sync();
    return !Monitor().SpindleCW();
  }));
  // Homing with the full type: the click starts nothing; with the single type it homes all six axes.
  s.HomingButtonType = hbmtFull;
  view.UpdateActions(view.CNCToolBar());
  auto* homing =
      qobject_cast<QToolButton*>(view.findChild<QToolBar*>("CNCToolBar")->widgetForAction(A("CNCTHomingAction")));
  ASSERT_NE(homing, nullptr);
  EXPECT_NE(homing->menu(), nullptr);
  Trigger("CNCTHomingAction");
  EXPECT_EQ(CountWrites("INTFMON.StartHoming"), 0);
  s.HomingButtonType = hbmtSingle;
  view.UpdateActions(view.CNCToolBar());
  EXPECT_EQ(homing->menu(), nullptr);
  Trigger("CNCTHomingAction");
  EXPECT_TRUE(PumpUntil([&]() { return CountWrites("INTFMON.StartHoming") == 1; }));
  ASSERT_TRUE(Reach("IDLE"));
  // A macro button runs its macro file (the question answered "Continue").
  s.Macro1Visible = true;
  s.Macro1FileName = "macro_01.ngc";
  Sync();
  view.UpdateActions(view.CNCToolBar());
  ASSERT_TRUE(A("CNCTMacro1Action")->isEnabled());
  Boxes->Answer = 0;
  Trigger("CNCTMacro1Action");
  const QString macro = "CompileMacro:" + M().MachineMacrosPath() + "macro_01.ngc";
  EXPECT_NE(std::find(ProjectManager->Calls.begin(), ProjectManager->Calls.end(), macro), ProjectManager->Calls.end());
}

TEST_F(DesktopActions, TheConnectionCommandOpensTheDialogWithTheTimersStoppedOrDisconnects) {
  StartMachine({}, true);
  bool windowTimer = true, managerTimer = true;
  // The fixture's dialog connects; it records the timers while it is "open".
  TDesktopView& v = CreateView(true, {}, [&](TDesktopComponents& Components) {
    Components.ShowConnectDialog = [&](IMachineConnectionLink& Connection, bool, bool&, bool&) {
      ++ConnectDialogs;
      windowTimer = View->UpdateTimer().isActive();
      managerTimer = M().UpdateTimerEnabled();
      return Connection.ConnectionManager()->Connect(false, false, true, false) ? jbstDone : jbstError;
    };
  });
  // Connected: the command disconnects without a dialog.
  v.UpdateTimer().start();
  Trigger("CNCTConnectionAction");
  EXPECT_EQ(M().ConnectionState(), cncs_Disconnected);
  EXPECT_EQ(ConnectDialogs, 0);
  // Disconnected: the dialog with both timers stopped, then the settings applied, blocks A-C on, timers running.
  Trigger("CNCTConnectionAction");
  EXPECT_EQ(ConnectDialogs, 1);
  EXPECT_FALSE(windowTimer);
  EXPECT_FALSE(managerTimer);
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);
  EXPECT_TRUE(v.UpdateTimer().isActive());
  EXPECT_TRUE(M().UpdateTimerEnabled());
  EXPECT_TRUE(Monitor().EnabledBlockA() && Monitor().EnabledBlockB() && Monitor().EnabledBlockC());
  v.UpdateTimer().stop();
}

TEST_F(DesktopActions, RecentFilesShowTheListAndAMissingFileKeepsItsEntry) {
  StartMachine();
  TDesktopView& view = CreateView();
  TMRUManager& mru = *M().MRUManager();
  mru.Clear();
  view.UpdateActions(view.FileActions());
  EXPECT_FALSE(A("RecentFilesAction")->isEnabled());
  EXPECT_EQ(view.Menu("RecentFilesItem")->menuAction(), A("RecentFilesAction"));
  for (int i = 6; i >= 1; --i) mru.Push(Env.Dir.path() + QStringLiteral("/part%1 & co.ngc").arg(i));
  view.UpdateActions(view.FileActions());
  EXPECT_TRUE(A("RecentFilesAction")->isEnabled());
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    QAction* item = view.Action(QStringLiteral("MRU%1Action").arg(n, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(item->isVisible(), n <= 6);
    if (n <= 6) {
      EXPECT_EQ(item->data().toString(), Env.Dir.path() + QStringLiteral("/part%1 & co.ngc").arg(n));
    }
  }
  // The first entry's file is missing: the error names it, nothing loads, the entry stays.
  Trigger("MRU01Action");
  EXPECT_EQ(Boxes->Errors, QStringList({"Control Software"}));
  EXPECT_TRUE(ProjectManager->Loads.empty());
  EXPECT_EQ(mru.Count(), 6);
  // An existing one loads.
  const QString existing = Env.Dir.path() + "/part2 & co.ngc";
  ASSERT_TRUE(WriteBytes(existing, "G0 X1\n"));
  Trigger("MRU02Action");
  ASSERT_EQ(ProjectManager->Loads.size(), 1u);
  EXPECT_EQ(ProjectManager->Loads[0], existing);
}

// Open, Open Sample and Save As offer the G-code files by every extension of the program's list, then every file.
TEST_F(DesktopActions, FileDialogsFilterByTheGCodeExtensions) {
  StartMachine();
  TDesktopView& view = CreateView();
  QStringList patterns;
  for (std::string_view extension : kGCodeFileExtensions)
    patterns << QStringLiteral("*.") + QString::fromLatin1(extension.data(), qsizetype(extension.size()));
  const QStringList expected = {"File g-code (" + patterns.join(' ') + ")", "All files (*.*)"};
  QStringList dialogs;
  view.OnExecFileDialog = [&](QFileDialog& Dialog) {
    dialogs << Dialog.objectName();
    EXPECT_EQ(Dialog.nameFilters(), expected) << Dialog.objectName().toStdString();
    return QString();
  };
  for (const char* command : {"OpenFileAction", "OpenSampleAction", "SaveAsAction"}) Trigger(command);
  EXPECT_EQ(dialogs.size(), 3);
}

TEST_F(DesktopActions, FileCommandsStopOnAClosedQuestionOrAFailedSave) {
  StartMachine();
  TDesktopView& view = CreateView();
  const QString other = Env.Dir.path() + "/other.ngc";
  ASSERT_TRUE(WriteBytes(other, "G0 X1\n"));
  int dialogs = 0;
  view.OnExecFileDialog = [&](QFileDialog&) {
    ++dialogs;
    return other;
  };
  Project->IsModified = true;
  Project->File = Env.Dir.path() + "/part.ngc";
  struct Case {
    const char* Name;
    int Answer;
    bool SaveSucceeds;
    bool Stops;
  };
  const Case cases[] = {{"closed", -1, true, true},
                        {"cancel", 2, true, true},
                        {"yes, save fails", 0, false, true},
                        {"yes, saved", 0, true, false},
                        {"no", 1, true, false}};
  for (const char* command : {"NewAction", "OpenFileAction", "ExitAction"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.Name);
      if (!View) {
        CreateView();
        View->OnExecFileDialog = [&](QFileDialog&) {
          ++dialogs;
          return other;
        };
        Project->IsModified = true;
        Project->File = Env.Dir.path() + "/part.ngc";
      }
      ProjectManager->Calls.clear();
      ProjectManager->Loads.clear();
      ProjectManager->SaveSucceeds = c.SaveSucceeds;
      Boxes->Answer = c.Answer;
      Boxes->Custom.clear();
      Boxes->Errors.clear();
      View->show();
      Trigger(command);
      EXPECT_EQ(Boxes->Titles(), QStringList({"The file has changed"}));
      EXPECT_EQ(Boxes->Errors.size(), c.SaveSucceeds ? 0 : 1);
      const bool stopped = QString(command) == "NewAction"
                               ? std::count(ProjectManager->Calls.begin(), ProjectManager->Calls.end(), "Clear") == 0
                           : QString(command) == "OpenFileAction" ? ProjectManager->Loads.empty()
                                                                  : View->isVisible();
      EXPECT_EQ(stopped, c.Stops);
      if (QString(command) == "ExitAction" && !c.Stops) {
        View.reset();  // the window closed; a new one for the next case
      }
    }
  }
}

TEST_F(DesktopActions, SaveAsWithoutExtensionWritesNgcListsItFirstAndAFailedSaveKeepsNameAndText) {
  RealProjectManager = true;
  StartMachine();
  TDesktopView& view = CreateView(
      true, {}, [](TDesktopComponents& c) { c.CreateProjectLink = DefaultDesktopComponents().CreateProjectLink; });
  view.GCodeEditor()->SetText("G0 X10\nG1 Y5 F100\n");
  const QString folder = Env.Dir.path() + "/parts";
  ASSERT_TRUE(QDir().mkpath(folder));
  view.OnExecFileDialog = [&](QFileDialog& Dialog) {
    EXPECT_EQ(Dialog.objectName(), "SaveDialog");
    EXPECT_TRUE(Dialog.testOption(QFileDialog::DontUseNativeDialog));
    return folder + "/part";
  };
  Trigger("SaveAsAction");
  EXPECT_TRUE(QFileInfo::exists(folder + "/part.ngc"));
  EXPECT_EQ(M().ProjectManager()->FileName(), folder + "/part.ngc");
  EXPECT_EQ(M().MRUManager()->Items(0), folder + "/part.ngc");
  EXPECT_FALSE(M().ProjectManager()->Modified());
  // The folder goes away: the save fails, is shown, and the name and the modified text stay.
  view.GCodeEditor()->append("G0 Z5\n");
  ASSERT_TRUE(M().ProjectManager()->Modified());
  ASSERT_TRUE(QDir(folder).removeRecursively());
  Trigger("SaveAction");
  EXPECT_EQ(Boxes->Errors, QStringList({"Control Software"}));
  EXPECT_EQ(M().ProjectManager()->FileName(), folder + "/part.ngc");
  EXPECT_TRUE(M().ProjectManager()->Modified());
  EXPECT_TRUE(view.GCodeEditor()->GetText().contains("G0 Z5"));
  // Exit asks, the save fails again: the window stays.
  Boxes->Answer = 0;
  Trigger("ExitAction");
  EXPECT_TRUE(view.isVisible());
}

TEST_F(DesktopActions, ExitWhileTheBoardPausesIsRefused) {
  StartMachine({}, true);
  TDesktopView& view = CreateView();
  ASSERT_TRUE(Reach("PAUSE"));
  Trigger("ExitAction");
  EXPECT_EQ(Boxes->Titles(), QStringList({"CNC Board at work"}));
  EXPECT_TRUE(view.isVisible());
  ASSERT_TRUE(Reach("IDLE"));
  Boxes->Custom.clear();
  Trigger("ExitAction");
  EXPECT_TRUE(Boxes->Custom.empty());
  EXPECT_FALSE(view.isVisible());
}

TEST_F(DesktopActions, EditorActionsFollowTheTextTheEditPermissionAndTheLastExecutedLine) {
  StartMachine({}, true);
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"homed_mask", 63}}));
  TDesktopView& view = CreateView();
  TGCodeEditor& editor = *view.GCodeEditor();
  // An empty editor: nothing to compile, save, find, replace, exchange or select.
  editor.SetText(QString());
  view.UpdateActions();
  for (const char* name : {"GCTCompileAction", "GCTSaveAction", "GCTBlockDeleteAction", "GCTFindAction",
                           "GCTReplaceAction", "GCTExchangeAxesAction", "GCESelectAllAction", "FindAction"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(A(name)->isEnabled());
  }
  // Without the edit permission Copy and Find still work; Cut, Paste, Replace, Save, Exchange do not.
  LongProgram();
  editor.setSelection(0, 0, 0, 2);
  for (const bool canEdit : {true, false}) {
    SCOPED_TRACE(canEdit);
    M().ProgramSettings()->AccessLevelManager->GetInfoFromID(7)->Level = canEdit ? alvl_EndUser : alvl_VEKStaff;
    view.ApplySettings();
    view.UpdateActions();
    EXPECT_TRUE(A("GCTCopyAction")->isEnabled());
    EXPECT_TRUE(A("GCTFindAction")->isEnabled());
    EXPECT_TRUE(A("FindAction")->isEnabled());
    EXPECT_TRUE(A("GCECopyAction")->isEnabled());
    for (const char* name : {"GCTCutAction", "GCTReplaceAction", "GCTSaveAction", "GCTExchangeAxesAction",
                             "ReplaceAction", "SaveAction", "NewAction"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(A(name)->isEnabled(), canEdit);
    }
  }
  M().ProgramSettings()->AccessLevelManager->GetInfoFromID(7)->Level = alvl_EndUser;
  view.ApplySettings();
  // Resume from this line: only on lines up to the last one the board executed.
  ProjectManager->CanResumeResult = true;
  ASSERT_TRUE(Reach("IDLE"));
  M().SetUserControlMode(ucmdMachine);
  ASSERT_TRUE(Ok({{"cmd", "machine"}, {"gcode_line", 150}}));
  ASSERT_TRUE(PumpUntil([&]() {
    Sync();
    return view.LastExecutedLine() == 150;
  }));
  ASSERT_TRUE(M().GetAndUpdateAvailableFeatures().Contains(cncf_ProgramResumeFromLine));
  for (const auto& [line, enabled] : {std::pair{120, true}, std::pair{150, true}, std::pair{151, false}}) {
    SCOPED_TRACE(line);
    editor.SetCaretY(line);
    view.UpdateActions(*view.Actions().Module<TGCodeToolsActions>());
    EXPECT_EQ(A("GCEResumeFromThisLineAction")->isEnabled(), enabled);
  }
  view.UpdateActions(*view.Actions().Module<TGCodeToolsActions>());
  EXPECT_TRUE(A("GCTGoToLastExecutedLineAction")->isEnabled());
  // While a job runs everything on the editor is off.
  ASSERT_TRUE(Reach("RUN"));
  Sync();
  ASSERT_TRUE(view.InRun());
  view.UpdateActions();
  for (const char* name : {"GCTCompileAction", "GCTCopyAction", "FindAction", "UndoAction", "OpenFileAction",
                           "NewAction", "RecentFilesAction"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(A(name)->isEnabled());
  }
  EXPECT_TRUE(A("OpenMacrosFolderAction")->isEnabled());
}

TEST_F(DesktopActions, FindAndGoToLineRunTheEditorToolsWithTheDimmerOff) {
  StartMachine();
  TDesktopView& view = CreateView();
  LongProgram();
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  TApplicationDimmerMode during = apdm_Form;
  view.FindReplaceManager()->OnExecDialog = [&](TTextSearchDialog&) {
    during = ApplicationDimmer().DimmerMode();
    return int(QDialog::Rejected);
  };
  view.UpdateActions();
  Trigger("GCTFindAction");
  EXPECT_EQ(during, apdm_None);
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  // A dialog that raises still gives the dimmer back.
  view.FindReplaceManager()->OnExecDialog = [&](TTextSearchDialog&) -> int { throw std::runtime_error("dialog"); };
  EXPECT_THROW(view.Actions().Execute(A("ReplaceAction")), std::runtime_error);
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  // Go to line: the caret goes to the dialog's line.
  view.OnExecDialog = [](QDialog& Dialog) {
    auto* view = dynamic_cast<TGotoLineNumberView*>(&Dialog);
    if (!view) return int(QDialog::Rejected);
    view->SetLine(42);
    view->SetChar(3);
    return int(QDialog::Accepted);
  };
  Trigger("GotoLineNumberAction");
  EXPECT_EQ(view.GCodeEditor()->GetCaretY(), 42);
}

// Block delete follows its button into the program settings; an exchange of axes that changed nothing leaves the
// program as it was; the shortcuts list opens from the editor's popup.
TEST_F(DesktopActions, BlockDeleteExchangeAxesAndTheShortcutsList) {
  StartMachine();
  TDesktopView& view = CreateView();
  LongProgram();
  ProjectManager->IsModified = false;
  view.UpdateActions();
  QAction* blockDelete = A("GCTBlockDeleteAction");
  ASSERT_TRUE(blockDelete->isEnabled());
  const bool before = M().ProgramSettings()->BlockDelete;
  blockDelete->trigger();
  EXPECT_EQ(M().ProgramSettings()->BlockDelete, !before);
  EXPECT_EQ(blockDelete->isChecked(), !before);
  blockDelete->trigger();
  EXPECT_EQ(M().ProgramSettings()->BlockDelete, before);
  QStringList shown;
  view.OnExecDialog = [&](QDialog& Dialog) {
    shown << Dialog.metaObject()->className();
    return int(QDialog::Rejected);
  };
  A("GCTExchangeAxesAction")->trigger();
  EXPECT_FALSE(ProjectManager->IsModified);
  EXPECT_EQ(Project->ClearDataCalls, 0);
  A("GCEShowEditorShortcutsListAction")->trigger();
  EXPECT_EQ(shown, QStringList({"TExhangeAxesView", "TEditorShortcutsListView"}));
}

}  // namespace

// The picture an action shows is kept beside the action and goes with it: an action made where a destroyed one lived
// (the allocator hands the same address back) shows the picture it is given, never "already shown".
TEST_F(DesktopActions, APictureShownIsForgottenWithItsAction) {
  const TActionPicture picture{apl_ToolBar, "access_level_disabled"};
  for (int i = 0; i < 20; ++i) {
    auto action = std::make_unique<QAction>();
    EXPECT_FALSE(ActionShowsPicture(action.get(), apl_ToolBar, QStringLiteral("access_level_disabled")));
    SetActionPicture(action.get(), picture);
    EXPECT_TRUE(ActionShowsPicture(action.get(), apl_ToolBar, QStringLiteral("access_level_disabled")));
    EXPECT_EQ(action->property("picture").toString(), "access_level_disabled");
    EXPECT_FALSE(action->icon().isNull()) << i;
  }
}
