// The headless service module: its desktop file (its own parts written, the main window's kept), the neutral answers
// of IDesktopManager, the tray actions offered by the "/run_as_api_server" mask, and board settings adopted only
// when the board took them.
#include "APIMachineTestSupport.h"

#include "vxIDesktopManager.h"
#include "vxServiceDataModule.h"
#include "vxServiceDesktopFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>

#include <pugixml.hpp>

using namespace apitest;

namespace {

pugi::xml_document Parse(const QByteArray& Bytes) {
  pugi::xml_document doc;
  doc.load_buffer(Bytes.constData(), static_cast<size_t>(Bytes.size()));
  return doc;
}

}  // namespace

class ServiceModule : public APIMachine {
 protected:
  void SetUp() override {
    APIMachine::SetUp();
    Env.Boxes.Custom.clear();  // the start-up's own questions
  }
  QString DesktopFile() { return M().MachinePath() + "velmoracnc1.xml"; }
  std::unique_ptr<TServiceDataModule> Create() {
    return std::make_unique<TServiceDataModule>(M(), &Servers(), nullptr);
  }
};

TEST_F(ServiceModule, TheDesktopFileKeepsWhatTheMainWindowWroteThere) {
  // A file as the main window writes it: its own parts around the ones the module owns.
  ASSERT_TRUE(WriteBytes(DesktopFile(), R"(<?xml version="1.0" encoding="utf-8"?>
<velmora_cnc version="0.9">
  <program_settings version="13"><general units_mode="1"/></program_settings>
  <mru><file name="/old/one.ngc"/></mru>
  <find_replace text="G0"/>
  <desktop>
    <language_info name="old"/>
    <window_info left="10" top="20" width="1400" height="900" state="2" editor_width="300"/>
    <view_states show_grid="false"/>
  </desktop>
  <feed_list><window_info left="1" top="2"/></feed_list>
  <controller><coordinates mode="1"/></controller>
</velmora_cnc>
)"));
  auto module = Create();
  EXPECT_EQ(DesktopManager(), module.get());
  EXPECT_EQ(M().ProgramSettings()->UnitsMode, unmdINCH);  // read from the file
  EXPECT_TRUE(Env.Boxes.Custom.empty());
  M().ProgramSettings()->UnitsMode = unmdMM;
  module.reset();  // writes the file

  const pugi::xml_document doc = Parse(ReadAll(DesktopFile()));
  const pugi::xml_node root = doc.child("velmora_cnc");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.attribute("version").value(), "1.0.1");
  EXPECT_STREQ(root.child("program_settings").child("general").attribute("units_mode").value(), "0");
  EXPECT_STREQ(root.child("mru").child("file").attribute("name").value(), "/old/one.ngc");
  EXPECT_STREQ(root.child("find_replace").attribute("text").value(), "G0");
  EXPECT_STREQ(root.child("desktop").child("window_info").attribute("editor_width").value(), "300");
  EXPECT_STREQ(root.child("desktop").child("view_states").attribute("show_grid").value(), "false");
  EXPECT_STREQ(root.child("feed_list").child("window_info").attribute("top").value(), "2");
  EXPECT_STREQ(root.child("controller").child("coordinates").attribute("mode").value(), "1");
  // Each owned part once.
  size_t settings = 0, languages = 0;
  for (pugi::xml_node n : root.children("program_settings")) settings += n ? 1 : 0;
  for (pugi::xml_node n : root.child("desktop").children("language_info")) languages += n ? 1 : 0;
  EXPECT_EQ(settings, 1u);
  EXPECT_EQ(languages, 1u);
}

TEST_F(ServiceModule, AFileThatIsNoDesktopFileGivesTheBoxAndIsReplacedOnSave) {
  ASSERT_TRUE(WriteBytes(DesktopFile(), "<other><program_settings version=\"13\"/></other>"));
  auto module = Create();
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Title, "CNC Board Settings");
  module.reset();
  const pugi::xml_document doc = Parse(ReadAll(DesktopFile()));
  EXPECT_TRUE(doc.child("velmora_cnc").child("program_settings"));
  EXPECT_FALSE(doc.child("other"));
}

TEST_F(ServiceModule, ProgramSettingsThatCouldNotBeReadAreNotOverwrittenByDefaults) {
  ASSERT_TRUE(WriteBytes(DesktopFile(),
                         "<?xml version=\"1.0\"?><velmora_cnc version=\"1.0.1\">"
                         "<program_settings version=\"99\" mine=\"yes\"/></velmora_cnc>"));
  Create().reset();
  const pugi::xml_document doc = Parse(ReadAll(DesktopFile()));
  EXPECT_STREQ(doc.child("velmora_cnc").child("program_settings").attribute("mine").value(), "yes");
}

// The files a damaged desktop file was kept as, beside it.
QStringList KeptAside(const QString& Folder) {
  return QDir(Folder).entryList({"velmoracnc1.xml.damaged-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

// A desktop file that cannot be read is kept aside and reported, never written over: the backup copy, refreshed by
// every start and save, takes its place, so that the settings (here the API's listen address) stay as they were.
TEST_F(ServiceModule, ADamagedDesktopFileIsKeptAsideAndItsBackupCopyTakesItsPlace) {
  M().ProgramSettings()->APIServerListenAddress = QStringLiteral("127.0.0.1");
  ASSERT_TRUE(SaveServiceDesktop(M(), true));
  const QString backup = M().MachineBackupPath() + "velmoracnc1.xml";
  ASSERT_TRUE(QFileInfo(backup).isFile());
  struct Case {
    const char* Name;
    QByteArray Damaged;
    const char* Reason;
  };
  const Case cases[] = {
      {"truncated", ReadAll(DesktopFile()).left(300), "not a well-formed XML document"},
      {"another root", "<?xml version=\"1.0\"?><other><program_settings version=\"13\"/></other>",
       "the root element is 'other'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(WriteBytes(DesktopFile(), c.Damaged));
    M().ProgramSettings()->APIServerListenAddress.clear();
    TLogCapture log;
    auto module = Create();
    EXPECT_EQ(M().ProgramSettings()->APIServerListenAddress, "127.0.0.1");  // from the backup copy
    EXPECT_TRUE(Env.Boxes.Custom.empty());                                  // no defaults: no box
    const QStringList kept = KeptAside(M().MachinePath());
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_EQ(ReadAll(M().MachinePath() + kept[0]), c.Damaged);
    EXPECT_TRUE(log.Lines().join('\n').contains(
        QStringLiteral("velmoracnc1.xml cannot be read (%1").arg(QLatin1String(c.Reason))))
        << log.Lines().join('\n').toStdString();
    module.reset();
    const pugi::xml_document doc = Parse(ReadAll(DesktopFile()));
    EXPECT_STREQ(doc.child("velmora_cnc")
                     .child("program_settings")
                     .child("service_servers")
                     .attribute("api_server_listen_address")
                     .value(),
                 "127.0.0.1");
    QFile::remove(M().MachinePath() + kept[0]);
  }
}

// Without a backup copy the defaults are used, and the box that says so names where the damaged file was kept.
TEST_F(ServiceModule, ADamagedDesktopFileWithoutBackupIsKeptAsideAndNamedInTheBox) {
  const QByteArray damaged = "<?xml version=\"1.0\"?><velmora_cnc><program_settings version=\"13\"><trunc";
  ASSERT_TRUE(WriteBytes(DesktopFile(), damaged));
  QFile::remove(M().MachineBackupPath() + "velmoracnc1.xml");
  auto module = Create();
  const QStringList kept = KeptAside(M().MachinePath());
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(ReadAll(M().MachinePath() + kept[0]), damaged);
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Title, "CNC Board Settings");
  EXPECT_EQ(Env.Boxes.Custom[0].ExpandedText,
            "The file that could not be read is kept as " + M().MachinePath() + kept[0]);
  module.reset();
  EXPECT_TRUE(Parse(ReadAll(DesktopFile())).child("velmora_cnc").child("program_settings"));
  EXPECT_EQ(ReadAll(M().MachinePath() + kept[0]), damaged);
}

// Connection threads read the work orders' G-code folder from the copy the module publishes: the loaded setting, then
// every change it is told of.
TEST_F(ServiceModule, TheWorkOrdersFolderIsPublishedAtLoadAndAfterEachChange) {
  std::unique_ptr<TProgramSettings> settings = M().ProgramSettings()->Clone();
  settings->WorkOrdersGCodeFilesFolder = QStringLiteral("/orders/loaded");
  M().ProgramSettings()->Assign(*settings);
  ASSERT_TRUE(SaveServiceDesktop(M(), true));
  M().ProgramSettings()->WorkOrdersGCodeFilesFolder.clear();
  auto module = Create();
  EXPECT_EQ(M().PublishedWorkOrdersGCodeFilesFolder(), "/orders/loaded");
  settings->WorkOrdersGCodeFilesFolder = QStringLiteral("/orders/changed");
  module->ProgramSettingsChanged(settings.get(), nullptr);
  EXPECT_EQ(M().PublishedWorkOrdersGCodeFilesFolder(), "/orders/changed");
}

TEST_F(ServiceModule, HeadlessTheDesktopQuestionsHaveNeutralAnswers) {
  auto module = Create();
  IDesktopManager& d = *module;
  EXPECT_EQ(d.GetCompileErrorLine(), 0);
  EXPECT_EQ(d.GetCompileMessage(), "");
  EXPECT_EQ(d.GetCoordinatesMode(), comdProgram);
  EXPECT_FALSE(d.GetUpdateAvailable());
  EXPECT_EQ(d.GetWindowHandle(), 0u);
  EXPECT_FALSE(d.GetMachineAreaVisible());
  EXPECT_FALSE(d.ProjectFileLoad("/tmp/x.ngc", true));
  EXPECT_FALSE(d.ReservedQuery());
}

// The program entry hands in the hidden editor (the editor control where windows can exist): it becomes the machine's
// active editor, the one the program commands work on, until the module goes. Without one the module holds its own.
TEST_F(ServiceModule, TheHiddenEditorHandedInServesTheProgramCommands) {
  Create().reset();
  EXPECT_EQ(M().ActiveGCodeEditor(), nullptr);
  {
    auto module = Create();
    EXPECT_EQ(M().ActiveGCodeEditor(), &module->GCodeEditor());
    EXPECT_EQ(Ask(R"({"cmd":"program.gcode.set.text","text":"G0 X1"})"), QJsonValue(true));
    EXPECT_EQ(module->GCodeEditor().GetText(), "G0 X1");
  }
  auto editor = std::make_unique<TextEditor>();
  TextEditor* given = editor.get();
  auto module = std::make_unique<TServiceDataModule>(M(), &Servers(), nullptr, std::move(editor));
  EXPECT_EQ(M().ActiveGCodeEditor(), given);
  EXPECT_EQ(Ask(R"({"cmd":"program.gcode.set.text","text":"G1 Y2"})"), QJsonValue(true));
  EXPECT_EQ(given->Text, "G1 Y2");
  module.reset();
  EXPECT_EQ(M().ActiveGCodeEditor(), nullptr);
}

TEST_F(ServiceModule, BoardSettingsOfTheSameChecksumChangeNothingAndDisconnectedTheyAreSaved) {
  auto module = Create();
  const QString file = M().MachinePath() + "settings.xml";
  const QByteArray before = ReadAll(file);
  std::unique_ptr<TControllerSettings> same = M().ControllerSettings()->Clone();
  EXPECT_TRUE(module->ControllerSettingsChanged(same.get()));
  EXPECT_EQ(ReadAll(file), before);
  std::unique_ptr<TControllerSettings> other = M().ControllerSettings()->Clone();
  other->SetRTCPParameters(0, 12.5);
  EXPECT_TRUE(module->ControllerSettingsChanged(other.get()));
  EXPECT_DOUBLE_EQ(M().ControllerSettings()->GetRTCPParameters(0), 12.5);
  EXPECT_NE(ReadAll(file), before);
}

namespace {

struct MaskCase {
  const char* Switch;
  TServiceTrayAction Action;
  bool Enabled;
};

// The value of "/run_as_api_server" offers the actions by bit; Exit needs a board that is not at work (here: none).
const MaskCase kMaskCases[] = {
    {"/raapis=1", stra_About, true},          {"/raapis=1", stra_ToolsLibrary, false},
    {"/raapis=1", stra_Exit, false},          {"/raapis=0", stra_About, false},
    {"/raapis=0", stra_Exit, false},          {"/raapis=", stra_Exit, true},
    {"/raapis=", stra_WorkCoordinates, true}, {"/raapis=", stra_ConnectionClose, false},  // nothing to close
    {"/raapis=512", stra_Exit, true},         {"/raapis=512", stra_About, false},
};

}  // namespace

TEST_F(ServiceModule, TrayActionsFollowTheMaskOfTheCommandLine) {
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(std::string(c.Switch) + " action " + std::to_string(c.Action));
    ScopedCommandLine line({"/user_data_path=" + Env.Dir.path(), c.Switch});
    auto module = Create();
    EXPECT_EQ(module->ActionEnabled(c.Action), c.Enabled);
  }
}

TEST_F(ServiceModule, OnlyAnMDIAMacroAProgramRunAndAnAnalysisPauseTheBoardRefresh) {
  auto module = Create();
  const std::pair<TCompileMode, bool> modes[] = {{cmmd_MDI, true},
                                                 {cmmd_Macro, true},
                                                 {cmmd_Program, true},
                                                 {cmmd_ProgramFromLine, false},
                                                 {cmmd_ProgramForResume, false},
                                                 {cmmd_ProgramForResumeFromLine, false},
                                                 {cmmd_ProgramForAnalysis, true}};
  for (const auto& [mode, pauses] : modes) {
    SCOPED_TRACE(int(mode));
    ASSERT_TRUE(module->UpdateTimer().isActive());
    M().OnCompileBegin(nullptr, mode);
    EXPECT_EQ(module->UpdateTimer().isActive(), !pauses);
    M().OnCompileEnd(nullptr, mode);
    EXPECT_TRUE(module->UpdateTimer().isActive());
  }
}

// The windows of a desktop, recording which dialog was asked for. Their terms stand in for the window registry's:
// the libraries, the work coordinates and the board settings with their follow-ups, the board address change.
class RecordingUi : public IServiceModuleUi {
 public:
  std::vector<TServiceDialog> Shown;
  TServiceDialogResult Result = sdrs_Cancelled;  // how every dialog ends
  bool HasDialogs = true;                        // false: every dialog only shows its "not available" box
  void ShowTray(TServiceDataModule&) override {}
  void UpdateActions() override {}
  const TServiceWindowTerms* WindowTerms(TServiceDialog Dialog) const override {
    static const std::map<TServiceDialog, TServiceWindowTerms> terms = {
        {sdlg_ToolsLibrary, {"Tools Library", 0, sdfu_SaveToolsAndInvalidate}},
        {sdlg_ParametersLibrary, {"Parameters Library", 0, sdfu_SaveParametersAndInvalidate}},
        {sdlg_WorkCoordinates, {"Work Coordinates", 0, sdfu_SaveParametersAndClearData}},
        {sdlg_BoardSettings, {"Board Settings", 0, sdfu_RefreshSimulationOption}},
        {sdlg_ChangeBoardIP, {"Change Board IP", 0, sdfu_None, false, true}},
    };
    static const TServiceWindowTerms plain = {"Window", 0, sdfu_None};
    const auto it = terms.find(Dialog);
    return it == terms.end() ? &plain : &it->second;
  }
  bool HasDialog(TServiceDialog) const override { return HasDialogs; }
  TServiceDialogResult ShowDialog(TServiceDialog Dialog) override {
    Shown.push_back(Dialog);
    return Result;
  }
  TJobState ShowConnectDialog(bool, bool&) override { return jbstError; }
};

class HeadlessServiceModule : public ServiceModule {
 protected:
  QStringList CommandLine() override { return {"/raapis=", QStringLiteral("/asp=%1").arg(FreePort())}; }
};

TEST_F(HeadlessServiceModule, ShowUIDialogOpensTheDialogOfItsNumberAfterTheReply) {
  RecordingUi ui;
  TServiceDataModule module(M(), &Servers(), &ui);
  M().GetAndUpdateAvailableFeatures();
  // 7 and 8 are the macros management and the board address, as the clients number them.
  const std::pair<int, TServiceDialog> dialogs[] = {
      {7, sdlg_MacrosManagement}, {8, sdlg_ChangeBoardIP}, {1, sdlg_About}, {12, sdlg_WorkCoordinates}};
  for (const auto& [id, dialog] : dialogs) {
    SCOPED_TRACE(id);
    ui.Shown.clear();
    EXPECT_EQ(Ask(QStringLiteral(R"({"cmd":"show.ui.dialog","uid_id":%1})").arg(id)), true);
    ASSERT_TRUE(PumpUntil([&]() { return !ui.Shown.empty(); }));
    EXPECT_EQ(ui.Shown, std::vector<TServiceDialog>{dialog});
  }
  for (const char* request : {R"({"cmd":"show.ui.dialog","uid_id":0})", R"({"cmd":"show.ui.dialog","uid_id":13})",
                              R"({"cmd":"show.ui.dialog"})"})
    EXPECT_EQ(AskLine(request), R"({"res":false})") << request;
}

// What the module changes for the compiler leaves no valid compilation behind: edited tables invalidate it, new board
// settings and work coordinates clear it (the simulator's samples go with it).
TEST_F(ServiceModule, ChangesForTheCompilerInvalidateOrClearTheCompiledProgram) {
  RecordingUi ui;
  ui.Result = sdrs_OK;
  TServiceDataModule module(M(), &Servers(), &ui);
  IProjectManagerLink& project = *M().ProjectManager();
  const QString file = M().MachinePath() + "part.ngc";
  ASSERT_TRUE(WriteBytes(file, "G21 G90 G17\nG0 X0 Y0 Z5\nG1 X10 Y0 Z0 F1000\nG0 Z5\nM30\n"));
  project.Load(file);
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    bool Cleared;
  };
  std::unique_ptr<TControllerSettings> board = M().ControllerSettings()->Clone();
  board->SetRTCPParameters(0, 12.5);
  const TCase cases[] = {
      {"tools", [&]() { module.NGCToolsChanged(nullptr); }, false},
      {"parameters", [&]() { module.NGCParametersChanged(nullptr); }, false},
      {"tools library", [&]() { module.ShowUI(sdlg_ToolsLibrary); }, false},
      {"parameters library", [&]() { module.ShowUI(sdlg_ParametersLibrary); }, false},
      {"work coordinates", [&]() { module.ShowUI(sdlg_WorkCoordinates); }, true},
      {"board settings", [&]() { EXPECT_TRUE(module.ControllerSettingsChanged(board.get())); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(project.CompileProgramForAnalysis(tpmd_ModelTool));
    ASSERT_TRUE(project.Compiled());
    ASSERT_TRUE(project.SimulatorHasData());
    c.Change();
    EXPECT_FALSE(project.Compiled());
    EXPECT_EQ(project.SimulatorHasData(), !c.Cleared);
  }
}

// The hidden editor holds the program: every change of its text marks the program modified and drops its compilation,
// through the editor itself or the remote API's program commands; a program loaded or closed is no edit of it.
TEST_F(ServiceModule, EditsOfTheHiddenEditorMarkTheProgramModifiedLoadingAndClosingDoNot) {
  auto module = Create();
  IGCodeEditor& editor = module->GCodeEditor();
  IProjectManagerLink& project = *M().ProjectManager();
  const QString file = M().MachinePath() + "part.ngc";
  ASSERT_TRUE(WriteBytes(file, "G21 G90 G17\nG0 X0 Y0 Z5\nG1 X10 Y0 Z0 F1000\nM30\n"));
  EXPECT_FALSE(project.Modified());
  const auto load = [&]() {
    project.Load(file);
    ASSERT_EQ(editor.GetText(), "G21 G90 G17\nG0 X0 Y0 Z5\nG1 X10 Y0 Z0 F1000\nM30\n");
    EXPECT_FALSE(project.Modified());
  };

  load();
  ASSERT_TRUE(project.CompileProgramForAnalysis(tpmd_ModelTool));
  editor.SetCaretY(2);
  editor.SetCaretX(1);
  editor.SetSelLength(2);
  editor.CutToClipboard();
  EXPECT_TRUE(project.Modified());
  EXPECT_FALSE(project.Compiled());
  project.Clear();
  EXPECT_TRUE(editor.GetIsEmpty());
  EXPECT_FALSE(project.Modified());

  struct TCase {
    const char* Request;
    bool Modified;
  };
  const TCase cases[] = {
      {R"({"cmd":"program.gcode.add.text","text":"G0 Z5"})", true},
      {R"({"cmd":"program.gcode.set.text","text":" G0 X1 "})", true},
      {R"({"cmd":"program.gcode.clear"})", true},
      {R"({"cmd":"program.new"})", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Request);
    load();
    EXPECT_EQ(Ask(c.Request), QJsonValue(true));
    EXPECT_EQ(project.Modified(), c.Modified);
  }
}

class ConnectedServiceModule : public ConnectedAPIMachine {};

TEST_F(ConnectedServiceModule, KinematicsAreAdoptedOnlyWhenTheBoardTookThem) {
  TServiceDataModule module(M(), &Servers(), nullptr);
  M().SetActiveGCodeEditor(&Editor);
  Refresh();
  ASSERT_TRUE(M().AvailableFeatures().Contains(cncf_SetKinematics));
  const QString file = M().MachinePath() + "settings.xml";
  EXPECT_EQ(Ask(R"({"set":"kinematics","h.x":0})"), true);  // equal to the value in use: nothing to do
  EXPECT_EQ(Ask(R"({"set":"kinematics","h.x":12.25,"j.z":-3})"), true);
  EXPECT_DOUBLE_EQ(M().ControllerSettings()->GetRTCPParameters(0), 12.25);
  EXPECT_DOUBLE_EQ(M().ControllerSettings()->GetRTCPParameters(5), -3);
  std::unique_ptr<TControllerSettings> onFile = M().ControllerSettings()->Clone();
  ASSERT_TRUE(onFile->LoadFromFile(file));
  EXPECT_DOUBLE_EQ(onFile->GetRTCPParameters(0), 12.25);

  // The board does not take the next set: nothing is adopted or saved.
  const QByteArray saved = ReadAll(file);
  ASSERT_TRUE(Emu.Control(QJsonObject{{"cmd", "fault"}, {"name", "settings_never_ready"}}).value("ok").toBool());
  EXPECT_EQ(Ask(R"({"set":"kinematics","h.x":99})"), false);
  EXPECT_DOUBLE_EQ(M().ControllerSettings()->GetRTCPParameters(0), 12.25);
  EXPECT_EQ(ReadAll(file), saved);
}

class ConnectedHeadlessServiceModule : public ConnectedAPIMachine {
 protected:
  QStringList CommandLine() override { return {"/raapis=", QStringLiteral("/asp=%1").arg(FreePort())}; }
};

// The tray's "Change Board IP" closes the connection only for the discovery dialog, after the operator agreed; where
// the build has no such dialog its "not available" box shows and the board stays connected. While the board runs a
// job (here held in smRun by the emulator) the change is refused with its message and the connection stays.
TEST_F(ConnectedHeadlessServiceModule, ChangeBoardIPClosesTheConnectionOnlyForTheDiscoveryDialog) {
  RecordingUi ui;
  TServiceDataModule module(M(), &Servers(), &ui);
  M().GetAndUpdateAvailableFeatures();
  ASSERT_TRUE(module.ActionEnabled(stra_ChangeBoardIP));
  struct TCase {
    const char* Name;
    bool HasDialog;
    int Answer;  // the button chosen in the question about the active connection: 0 Continue, 1 Abort
    bool Asked;  // that question was shown
    bool Shown;  // the dialog (or its "not available" box) was shown
    bool Connected;
    const char* BoardState = "idle";
    const char* Instruction = "Select desired option:";
  };
  const TCase cases[] = {
      {"job running", true, 0, true, false, true, "run", "The CNC Board is working"},
      {"no discovery dialog", false, 0, false, true, true},
      {"aborted", true, 1, true, false, true},
      {"continued", true, 0, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (M().ConnectionState() == cncs_Connected) {
      ASSERT_TRUE(
          Emu.Control(QJsonObject{{"cmd", "state"}, {"state", c.BoardState}, {"hold", true}}).value("ok").toBool());
      const TStateMachine want = QLatin1String(c.BoardState) == "run" ? smRun : smIdle;
      ASSERT_TRUE(PumpUntil([&]() {
        M().KyronDataMonitor()->UpdateBlockA(2);
        return M().KyronDataMonitor()->StateMachine() == want;
      }));
    }
    ui.HasDialogs = c.HasDialog;
    ui.Shown.clear();
    Env.Boxes.Custom.clear();
    Env.Boxes.Answer = c.Answer;
    module.ExecuteAction(stra_ChangeBoardIP);
    EXPECT_EQ(Env.Boxes.Custom.size(), c.Asked ? 1u : 0u);
    if (c.Asked && !Env.Boxes.Custom.empty()) {
      EXPECT_EQ(Env.Boxes.Custom.front().Instruction, c.Instruction);
    }
    EXPECT_EQ(ui.Shown, c.Shown ? std::vector<TServiceDialog>{sdlg_ChangeBoardIP} : std::vector<TServiceDialog>{});
    EXPECT_EQ(M().ConnectionState() == cncs_Connected, c.Connected);
  }
}

// The simulator generates no samples while the program setting or the "/dtsdg" switch says so: from the module's
// creation on, and again after every change of the settings that the module is told of.
class SimulationOption : public ServiceModule {
 protected:
  // A fresh analysis of a small program; whether it left simulation samples.
  bool CompileLeavesSamples() {
    IProjectManagerLink& project = *M().ProjectManager();
    EXPECT_TRUE(project.CompileProgramForAnalysis(tpmd_ModelTool));
    return project.SimulatorHasData();
  }
  void LoadProgram() {
    const QString file = M().MachinePath() + "part.ngc";
    ASSERT_TRUE(WriteBytes(file, "G21 G90 G17\nG0 X0 Y0 Z5\nG1 X10 Y0 Z0 F1000\nG0 Z5\nM30\n"));
    M().ProjectManager()->Load(file);
  }
};

TEST_F(SimulationOption, TheSwitchDisablesTheSimulatorFromTheModulesCreation) {
  ScopedCommandLine line({"/user_data_path=" + Env.Dir.path(), "/dtsdg"});
  auto module = Create();
  LoadProgram();
  EXPECT_FALSE(CompileLeavesSamples());
  // The switch holds whatever the settings say.
  std::unique_ptr<TProgramSettings> settings = M().ProgramSettings()->Clone();
  settings->DisableToolpathSimulationDataGeneration = false;
  module->ProgramSettingsChanged(settings.get(), nullptr);
  EXPECT_FALSE(CompileLeavesSamples());
}

TEST_F(SimulationOption, TheSettingFollowsEveryChangeTheModuleIsToldOf) {
  RecordingUi ui;
  ui.Result = sdrs_OKChanged;
  TServiceDataModule module(M(), &Servers(), &ui);
  LoadProgram();
  ASSERT_TRUE(CompileLeavesSamples());
  std::unique_ptr<TControllerSettings> board = M().ControllerSettings()->Clone();
  struct TCase {
    const char* Name;
    std::function<void()> Tell;
  };
  const TCase cases[] = {
      {"program settings", [&]() { module.ProgramSettingsChanged(M().ProgramSettings()->Clone().get(), nullptr); }},
      {"messages", [&]() { module.MessagesManagerChanged(nullptr); }},
      {"parameters", [&]() { module.NGCParametersChanged(nullptr); }},
      {"board settings",
       [&]() {
         // Another checksum each time: equal settings change nothing.
         board->SetRTCPParameters(0, board->GetRTCPParameters(0) + 1);
         EXPECT_TRUE(module.ControllerSettingsChanged(board.get()));
       }},
      {"board settings dialog", [&]() { EXPECT_EQ(module.ShowUI(sdlg_BoardSettings), sdrs_OKChanged); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    M().ProgramSettings()->DisableToolpathSimulationDataGeneration = true;
    c.Tell();
    EXPECT_FALSE(CompileLeavesSamples());
    M().ProgramSettings()->DisableToolpathSimulationDataGeneration = false;
    c.Tell();
    EXPECT_TRUE(CompileLeavesSamples());
  }
}
