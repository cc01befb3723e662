// The program settings editor against a CNC manager connected to the board emulator: entries, the round trip
// through the headless service module into velmoracnc1.xml and velmoracnc1.ini, Cancel, the language page, the
// Change IP button and the access-level states.
#include "ConnectedMachine.h"
#include "ProgramSettingsTestSupport.h"
#include "vxAccessLevelView.h"
#include "vxCNCInterpolator.h"
#include "vxConfiguratorView.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxProgramSettingsFrame.h"
#include "vxProgramSettingsView.h"
#include "vxServiceDataModule.h"
#include "vxServiceDesktopFile.h"
#include "vxServiceModuleUi.h"
#include "vxXMLMemento.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <functional>
#include <future>

namespace {

using pstest::InWindow;

// The helpers of this fixture reach widgets by object name through the view's frame and drive them
// with the signals a user's action gives, so a test runs the editor's own handlers instead of
// writing the settings directly.
class ProgramSettingsEditor : public mmtest::ConnectedMachine {
 protected:
  // The cast gives null when the component is of another class than T. The helpers below therefore
  // check the pointer first, and print the name so a failure tells which control was meant.
  template <typename T>
  static T* Control(TProgramSettingsView& View, const char* Name) {
    return qobject_cast<T*>(View.Frame()->FindComponent(QLatin1String(Name)));
  }
  // Types the text and leaves the edit, as the user does.
  static void Type(TProgramSettingsView& View, const char* Name, const QString& Text) {
    // The ASSERT in this and the next helpers leaves only the helper, not the calling test. The
    // test goes on after a missing control, with the failure recorded.
    auto* edit = Control<QLineEdit>(View, Name);
    ASSERT_NE(edit, nullptr) << Name;
    edit->setText(Text);
    // setText alone does not emit editingFinished, so the signal is given by hand. Without it the
    // text would stand in the edit but a handler for leaving the edit would not run.
    emit edit->editingFinished();
  }
  static void Choose(TProgramSettingsView& View, const char* Name, int Index) {
    auto* combo = Control<QComboBox>(View, Name);
    ASSERT_NE(combo, nullptr) << Name;
    combo->setCurrentIndex(Index);
    // setCurrentIndex emits currentIndexChanged, while Qt emits activated only for a choice by the
    // user. Both are needed to look like a real selection.
    emit combo->activated(Index);
  }
  static void Click(TProgramSettingsView& View, const char* Name) {
    auto* box = Control<QCheckBox>(View, Name);
    ASSERT_NE(box, nullptr) << Name;
    // click() toggles, so the result depends on the state before: a checked box becomes cleared.
    // It does nothing on a disabled box.
    box->click();
  }
  // Enters the master password in the access level window the button opens.
  static void Unlock(TProgramSettingsView& View, const QString& Master) {
    // The action is handed over before the click below, because that click opens the window the
    // action has to work in. Master is captured by value, so the action carries its own copy.
    InWindow<TAccessLevelView>([Master](TAccessLevelView& dialog) {
      // Both children are looked up inside this panel, not in the whole dialog, so equally named
      // children of another panel cannot be taken by mistake.
      auto* panel = dialog.findChild<QWidget*>("EnterMasterPasswordPanel");
      panel->findChild<QLineEdit*>("PasswordEdit")->setText(Master);
      // The button states are brought up to date after the text is set, because click() has no
      // effect on a disabled OK button.
      dialog.UpdateButtons();
      panel->findChild<QPushButton*>("OKButton")->click();
    });
    Control<QPushButton>(View, "MasterPasswordButton")->click();
  }
  // Writes the live settings to a memento and returns it as text. Comparing two such texts covers
  // everything SaveToMemento writes, so a test need not list single fields to show that nothing
  // changed.
  QString SettingsXml() {
    auto memento = CreateXMLMemento(QStringLiteral("root"));
    M().ProgramSettings()->SaveToMemento(memento);
    QString text;
    AsPersistable(memento)->SaveToString(text, MementoEncodingUTF8);
    return text;
  }
};

// One row both drives a control and checks its result. Field takes the settings object as a
// parameter, so the same row can be checked against the reloaded file and against the live object.
struct TProgramEntry {
  const char* Control;
  QString Text;
  int Choice;  // >= 0: a choice of the list instead of a text
  // Every value is returned as double, enumerations through a cast, so that one comparison with a
  // tolerance serves all rows.
  std::function<double(const TProgramSettings&)> Field;
  double Expected;
};

// The whole path of a save: edits in the window, OK from the service module, then both files read
// back into fresh objects and compared with the typed values and the live ones.
TEST_F(ProgramSettingsEditor, SavedThroughTheServiceModuleIntoBothFilesAndTheNewL2PasswordLogsIn) {
  ASSERT_TRUE(BoardState("idle"));
  TServiceModuleUi ui(M());
  TServiceDataModule module(M(), nullptr, &ui);
  // After the module read its desktop file.
  M().ProgramSettings()->AccessLevelManager->ChangeMasterPassowrd("Master9");
  // Sets the six lowest bits, so the later click on the Y axis box has a bit to clear and the
  // other five show that only that one changed.
  M().ProgramSettings()->GoToPositionPermittedAxesMask = 0x3F;
  using S = TProgramSettings;
  // The rows are applied in this order while the editor is still metric. The compensation option
  // comes before its gouging threshold, whose edit is disabled when the option is at index 0.
  // Expressions are evaluated: "2*0.03" must be stored as 0.06. The later change to inches must
  // leave these stored values alone.
  const std::vector<TProgramEntry> metric = {
      {"JogPulseDistanceEdit", "0", -1, [](const S& s) { return s.JogPulseDistance; }, 0},
      {"DynamicOffsetsStepEdit", "2*0.03", -1, [](const S& s) { return s.DynamicOffsetsStep; }, 0.06},
      {"ArcRadiusToleranceEdit", "0.5", -1, [](const S& s) { return s.ArcRadiusTolerance; }, 0.5},
      {"CutterCompensationOptionEdit", "", 2, [](const S& s) { return double(s.CutterCompensationOption); }, 2},
      {"CutterCompensationGougingThresholdEdit", "7", -1,
       [](const S& s) { return s.CutterCompensationGougingThreshold; }, 7},
      {"InfiniteLoopThresholdEdit", "5000", -1, [](const S& s) { return s.InfiniteLoopThreshold; }, 5000},
      {"ModalMacroMotionTypeEdit", "", 1, [](const S& s) { return s.ModalMacroMotionType; }, 1},
      {"RestartDefaultMovementModeEdit", "", 2, [](const S& s) { return s.RestartDefaultMovementMode; }, 2},
      {"ToolPathModeEdit", "", 3, [](const S& s) { return double(s.ToolPathMode); }, 3},
      {"CheckChangedFileActionEdit", "", 2, [](const S& s) { return double(s.CheckChangedFileAction); }, 2},
      {"MAPDAxisAEdit", "-45.5", -1, [](const S& s) { return s.MAPDAxisA; }, -45.5},
  };
  // After the switch to inches: lengths and speeds typed in inches, angles as they are.
  const std::vector<TProgramEntry> inch = {
      {"MAPDAxisXEdit", "2", -1, [](const S& s) { return s.MAPDAxisX; }, 50.8},
      {"RestartFirstMovementSpeedEdit", "100", -1, [](const S& s) { return s.RestartFirstMovementSpeed; }, 2540},
      {"RestartMaxDistanceEdit", "1", -1, [](const S& s) { return s.RestartMaxDistance; }, 25.4},
      {"MAPDAxisBEdit", "12", -1, [](const S& s) { return s.MAPDAxisB; }, 12},
  };
  // Longer than the 255 characters that are kept of a message: of these 300, the last 45 must be
  // gone after the save.
  const QString longText(300, QLatin1Char('w'));
  const auto apply = [](TProgramSettingsView& view, const std::vector<TProgramEntry>& entries) {
    for (const TProgramEntry& e : entries)
      if (e.Choice >= 0)
        Choose(view, e.Control, e.Choice);
      else
        Type(view, e.Control, e.Text);
  };
  // This action runs while ShowUI below has the window open, so the locals it captures by
  // reference are still alive. The order inside matters: metric entries, then the change of units,
  // then the inch entries.
  InWindow<TProgramSettingsView>([&](TProgramSettingsView& view) {
    Click(view, "EnableCheckChangedFileEdit");
    apply(view, metric);
    // Clears the bit of value 2, which turns the mask 0x3F into 0x3D.
    Click(view, "GoToPositionPermittedYAxisEdit");
    // The blanks around the folder are dropped on entry, whereas those of the alarm message typed
    // further down must survive.
    Type(view, "WorkOrdersGCodeFilesFolderEdit", "  /srv/orders  ");
    Type(view, "ResourceIPEdit", "192.168.000.010:5001");
    Choose(view, "UnitsModeEdit", 1);
    EXPECT_EQ(Control<QLabel>(view, "RestartFirstMovementSpeedUnit")->text(), "in/min");
    EXPECT_EQ(Control<QLabel>(view, "MAPDAxisXUnit")->text(), "in");
    // Stored values stay metric whatever is displayed: 2 in becomes 50.8, 100 in/min becomes 2540
    // and 1 in becomes 25.4. The 12 of axis B is an angle and stays 12.
    apply(view, inch);
    // The password was set as "Master9", so this also shows that case is ignored. The unlocking
    // comes before the level and password edits, which belong to the unlocked state.
    Unlock(view, "master9");
    EXPECT_EQ(view.Frame()->AccessLevelsState(), alst_MasterUnlocked);
    view.Frame()->AccessLevelsGridClickCell(2, 2);  // feature 2 to the installer's level
    Type(view, "PasswordL2", "Tech42");
    Type(view, "CustomAlr03FromInputMessageEdit", " Door open ");
    Type(view, "CustomWrn01FromModbusMessageEdit", longText);
    auto* outputs = Control<QTableWidget>(view, "UserOutputDescriptions");
    // Table rows count from 0 and the message keys from 1, so row 6 is the text stored as
    // UserOutput7.
    outputs->item(6, 1)->setText("Vacuum pump");
    view.SaveButton()->click();
  });
  EXPECT_EQ(module.ShowUI(sdlg_ProgramSettings), sdrs_OK);
  EXPECT_TRUE(Env.Boxes.Errors.empty());

  // A new object filled from the file alone shows what was really written. Checking only the live
  // settings would not notice a value that never reached the disk.
  TProgramSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromMemento(LoadServiceDesktopFile(M().MachinePath() + "velmoracnc1.xml")));
  for (const auto* entries : {&metric, &inch})
    for (const TProgramEntry& e : *entries) {
      SCOPED_TRACE(e.Control);
      EXPECT_NEAR(e.Field(reloaded), e.Expected, 1e-9);
      EXPECT_NEAR(e.Field(*M().ProgramSettings()), e.Expected, 1e-9);
    }
  EXPECT_EQ(reloaded.UnitsMode, unmdINCH);
  EXPECT_EQ(reloaded.EnableCheckChangedFile, true);
  EXPECT_EQ(reloaded.GoToPositionPermittedAxesMask, 0x3F & ~2);
  EXPECT_EQ(reloaded.WorkOrdersGCodeFilesFolder, "/srv/orders");
  EXPECT_EQ(reloaded.ResourceIP, "192.168.0.10:5001");
  EXPECT_EQ(reloaded.AccessLevelManager->GetInfoFromID(2)->Level, alvl_Installer);
  // Logs in with the L2 password typed in the window, in other case than "Tech42", and must arrive
  // at the technical level.
  reloaded.AccessLevelManager->ChangeAccessLevel("TECH42");
  EXPECT_EQ(reloaded.AccessLevelManager->Level(), alvl_Technical);

  // The messages live in the second file, apart from the settings. The catalogue read from it must
  // equal the live one, and the three texts are then looked up under the current locale.
  TMessagesManager messages;
  ASSERT_TRUE(messages.LoadFromFile(M().MachinePath() + "velmoracnc1.ini"));
  EXPECT_TRUE(messages.IsEqualTo(*M().MessagesManager()));
  const QString locale = GNURetranslateManager().CurrentLocaleName();
  EXPECT_EQ(messages.GetValue(locale, "CustomInputAlarm03"), " Door open ");
  EXPECT_EQ(messages.GetValue(locale, "CustomModbusWarning01"), longText.left(255));
  EXPECT_EQ(messages.GetValue(locale, "UserOutput7"), "Vacuum pump");
}

TEST_F(ProgramSettingsEditor, CancelAndTheCloseBoxLeaveTheLiveObjectsAndTheCatalogueFileAsTheyWere) {
  // Writes the catalogue first, so there is a file whose bytes can be compared after each way of
  // closing.
  ASSERT_TRUE(M().MessagesManager()->SaveToFile(M().MachinePath() + "velmoracnc1.ini"));
  const QString settingsBefore = SettingsXml();
  const QByteArray catalogueBefore = ReadAll(M().MachinePath() + "velmoracnc1.ini");
  const QStringList messagesBefore = M().MessagesManager()->Lines();
  // Both ways out must discard the edits alike. The second round starts from the same reference
  // values, so a leftover of the first would show there too.
  const std::function<void(TProgramSettingsView&)> closers[] = {
      [](TProgramSettingsView& view) { view.CancelButton()->click(); },
      [](TProgramSettingsView& view) { view.close(); }};
  for (const auto& close : closers) {
    // The edits touch a number, a check box and a message, so both the settings and the message
    // catalogue would differ if the window worked on the live objects.
    InWindow<TProgramSettingsView>([&close](TProgramSettingsView& view) {
      Type(view, "ArcRadiusToleranceEdit", "0.75");
      Click(view, "BlockDeleteEdit");
      Type(view, "CustomAlr01FromInputMessageEdit", "Oil low");
      close(view);
    });
    EXPECT_FALSE(ShowProgramSettingsDialog(M(), M(), M()));
    EXPECT_EQ(SettingsXml(), settingsBefore);
    EXPECT_EQ(M().MessagesManager()->Lines(), messagesBefore);
    EXPECT_EQ(ReadAll(M().MachinePath() + "velmoracnc1.ini"), catalogueBefore);
  }
}

TEST_F(ProgramSettingsEditor, EntriesOutOfBoundsOrUnreadableAreRefusedAndTheOldValueShown) {
  TProgramSettingsView view(M(), M(), M());
  // The rows run in order on one view, so Shown depends on the rows before: the jog edit falls
  // back to 0.1 until "2*3" is taken and leaves 6. An empty Details means the details are not
  // compared.
  const struct {
    const char* Control;
    const char* Text;
    bool Taken;
    const char* Box;      // title of the refusal
    const char* Details;  // its details, bounds in display units
    const char* Shown;    // the edit's text afterwards
  } entries[] = {
      {"JogPulseDistanceEdit", "10.5", false, "Entered value out of bounds", "Valid data range is from -0.001 to 10.",
       "0.1"},
      {"JogPulseDistanceEdit", "abc", false, "Invalid data format", "", "0.1"},
      {"JogPulseDistanceEdit", "NAN", false, "Invalid data format", "", "0.1"},
      {"JogPulseDistanceEdit", "2*3", true, "", "", "6"},
      {"CutterCompensationGougingThresholdEdit", "11", false, "Entered value out of bounds", "", "0"},
      {"ResourceIPEdit", "192.168.0.256", false, "Invalid data format", "", "192.168.0.253"},
      {"ResourceIPEdit", "192.168.0", false, "Invalid data format", "", "192.168.0.253"},
      {"ResourceIPEdit", "192.168.0.1.5", false, "Invalid data format", "", "192.168.0.253"},
      {"ResourceIPEdit", "192.168.0.1:70000", false, "Invalid data format", "", "192.168.0.253"},
  };
  // These values are written straight into the settings the view edits, so UpdateObjects has to
  // follow to bring them into the controls. They are the old values to which refused entries must
  // return.
  view.Settings().ResourceIP = "192.168.0.253";
  view.Settings().CutterCompensationOption = ccopNormal;
  view.Frame()->UpdateObjects();
  for (const auto& e : entries) {
    SCOPED_TRACE(std::string(e.Control) + " " + e.Text);
    // Cleared for each row, so that exactly one box belongs to the entry just typed.
    Env.Boxes.Errors.clear();
    Type(view, e.Control, e.Text);
    if (e.Taken) {
      EXPECT_TRUE(Env.Boxes.Errors.empty());
    } else {
      ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
      EXPECT_EQ(Env.Boxes.Errors[0].Title, e.Box);
      // Tests the first character: it is the terminating zero for an empty text, and the
      // comparison is skipped.
      if (*e.Details) {
        EXPECT_EQ(Env.Boxes.Errors[0].ExpandedText, e.Details);
      }
    }
    EXPECT_EQ(Control<QLineEdit>(view, e.Control)->text(), e.Shown);
  }
  // In inches the bounds are shown converted.
  Choose(view, "UnitsModeEdit", 1);
  // 40000 in/min is 1016000 mm/min and thus too high. The upper bound shown, 39370.0394, is 999999
  // divided by 25.4, and the lower one, 0.0394, is 1 divided by 25.4.
  Env.Boxes.Errors.clear();
  Type(view, "RestartFirstMovementSpeedEdit", "40000");
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].ExpandedText, "Valid data range is from 0.0394 to 39370.0394.");
  // The gouging threshold follows the compensation option.
  Choose(view, "CutterCompensationOptionEdit", 0);
  EXPECT_FALSE(Control<QLineEdit>(view, "CutterCompensationGougingThresholdEdit")->isEnabled());
  EXPECT_EQ(view.Frame()->PageCount(), 16);
}

TEST_F(ProgramSettingsEditor, LanguageSelectionRetranslatesInPlaceAndCancelRestoresIt) {
  // The text domain and the language are shared by the whole process, so both are noted here and
  // put back at the end. Otherwise later tests would see translated captions.
  const QString oldFolder = DefaultInstance().DomainDirectory();
  const QString oldLocale = DefaultInstance().GetCurrentLocaleName();
  DefaultInstance().SetDomainDirectory(QStringLiteral(VX_SETTINGSUI_CATALOGUES));
  GNURetranslateManager().ChangeCurrentLanguage(QString());
  const QString opening = GNURetranslateManager().CurrentLocaleName();
  // Cancel must bring back the opening language and Save must keep the chosen one. The language is
  // set back after each round, so both begin alike.
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "cancel");
    // Held by pointer so that the view can be destroyed inside the round, before the language that
    // remains is checked.
    auto view = std::make_unique<TProgramSettingsView>(M(), M(), M());
    TProgramSettingsFrame& frame = *view->Frame();
    int row = -1;
    // Grid rows are one higher than the index in LanguageInfos: the entry at index 0 is row 1. If
    // pt_BR is not found, row stays -1 and the check below ends the test.
    for (size_t i = 0; i < frame.LanguageInfos().size(); ++i)
      if (frame.LanguageInfos()[i].Locale == "pt_BR") row = int(i) + 1;
    ASSERT_GT(row, 0);
    EXPECT_EQ(frame.LanguageInfos()[size_t(row - 1)].Description, "Portuguese");
    frame.SelectPage(psp_Language);
    // A choice other than the first is made before the language changes, to show that filling the
    // list with translated texts keeps the selection.
    Choose(*view, "UnitsModeEdit", 1);
    frame.LanguagesGridSelectCell(row);
    EXPECT_EQ(GNURetranslateManager().CurrentLocaleName(), "pt_BR");
    auto* tree = Control<QTreeWidget>(*view, "PanelsView");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Geral");
    // The tree must still stand on the language page under its translated name, so retranslating
    // neither rebuilds the window nor moves the user elsewhere.
    EXPECT_EQ(tree->currentItem()->text(0), "Idioma");
    EXPECT_EQ(frame.NodeIndex(), psp_Language);
    EXPECT_EQ(Control<QComboBox>(*view, "UnitsModeEdit")->currentText(), "Imperial (pol)");
    EXPECT_EQ(Control<QLabel>(*view, "UnitsModeLabel")->text(), "Modo de unidades");
    for (const char* part : {"pt_BR", "Equipe Brasil", "brasil@example.com", "Ana Souza", "ana@example.com",
                             "velmoracnc 1.0", "2026-11-30 10:00+0000", "UNKNOWN"})
      EXPECT_TRUE(frame.LanguageInfoText().contains(part)) << part;
    if (save)
      view->SaveButton()->click();
    else
      view->CancelButton()->click();
    view.reset();
    EXPECT_EQ(GNURetranslateManager().CurrentLocaleName(), save ? QString("pt_BR") : opening);
    GNURetranslateManager().ChangeCurrentLanguage(QString());
  }
  DefaultInstance().SetDomainDirectory(oldFolder);
  GNURetranslateManager().ChangeCurrentLanguage(oldLocale);
}

TEST_F(ProgramSettingsEditor, TheTrayMenuSpeaksTheSavedLanguageAndFollowsAChange) {
  const QString oldFolder = DefaultInstance().DomainDirectory();
  const QString oldLocale = DefaultInstance().GetCurrentLocaleName();
  DefaultInstance().SetDomainDirectory(QStringLiteral(VX_SETTINGSUI_CATALOGUES));
  GNURetranslateManager().ChangeCurrentLanguage(QString());
  {
    // The desktop file names the language of the last run.
    TServiceModuleUi first(M());
    // This module and its user interface end with the block, so the second pair below can know the
    // language only from what was stored.
    TServiceDataModule writer(M(), nullptr, &first);
    writer.ChangeLanguage(QStringLiteral("it"));
  }
  // Takes the process off Italian again. Without this the captions could be Italian merely because
  // the first module had left them so.
  GNURetranslateManager().ChangeCurrentLanguage(QString());
  TServiceModuleUi ui(M());
  TServiceDataModule module(M(), nullptr, &ui);
  // Reads the actions anew at each call, so the same check serves after every change of language.
  // For German it gives "Info...|Beenden".
  const auto captions = [&ui]() {
    return ui.Action(stra_About)->text() + QLatin1Char('|') + ui.Action(stra_Exit)->text();
  };
  // No language was chosen on this module: building it must be enough to apply the stored one to
  // the menu.
  EXPECT_EQ(captions(), "Informazioni...|Esci");
  module.ChangeLanguage(QStringLiteral("de"));
  EXPECT_EQ(captions(), "Info...|Beenden");
  module.ChangeLanguage(QStringLiteral("en"));
  EXPECT_EQ(captions(), "About...|Exit");
  DefaultInstance().SetDomainDirectory(oldFolder);
  GNURetranslateManager().ChangeCurrentLanguage(oldLocale);
}

TEST_F(ProgramSettingsEditor, ChangeIPAsksDisconnectsAndOpensTheDiscoveryWindowButNeverDuringAJob) {
  TProgramSettingsView view(M(), M(), M());
  auto* button = Control<QPushButton>(view, "ChangeCNCBoardIPLabelButton");
  ASSERT_TRUE(button->isEnabled());
  ASSERT_TRUE(BoardState("run"));
  // The board's new state reaches the program only through the monitor, so each turn asks for a
  // fresh block until the running state is seen. Clicking sooner could meet the old idle state.
  ASSERT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(2);
    return Monitor().StateMachine() == smRun;
  }));
  Env.Boxes.Custom.clear();
  button->click();
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Instruction, "The CNC Board is working");
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);

  ASSERT_TRUE(BoardState("idle"));
  ASSERT_TRUE(PumpUntil([&]() {
    Monitor().UpdateBlockA(2);
    return Monitor().StateMachine() == smIdle;
  }));
  Env.Boxes.Custom.clear();
  // The answer is set before the click, since the question is asked and answered within it. Abort
  // must leave the connection up.
  Env.Boxes.Answer = 1;  // Abort
  button->click();
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Title, "Connection already active");
  EXPECT_EQ(M().ConnectionState(), cncs_Connected);

  const QString addressBefore = view.Settings().ResourceIP;
  // Taken before the disconnection, so the search at the end counts only records that came after
  // this point.
  const int64_t since = LastSeq();
  // The first round starts connected and must ask once. It leaves the machine disconnected, so the
  // second round goes to the discovery window without a question.
  for (bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "disconnected");
    Env.Boxes.Custom.clear();
    Env.Boxes.Answer = 0;  // Continue
    bool shown = false;
    // The flag proves that the window really opened, because without it a click that did nothing
    // could pass. Rejecting the window must leave the address in the settings as it was.
    InWindow<TConfiguratorView>([&shown](TConfiguratorView& discovery) {
      shown = true;
      discovery.reject();
    });
    button->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Env.Boxes.Custom.size(), connected ? 1u : 0u);
    EXPECT_NE(M().ConnectionState(), cncs_Connected);
    // isVisibleTo asks whether the frame would be visible if the view were. It fits here because
    // this test never shows the view itself.
    EXPECT_TRUE(view.Frame()->isVisibleTo(&view));
  }
  // The emulator saw its client go.
  EXPECT_TRUE(PumpUntil([&]() { return !Records("disconnect", since).isEmpty(); }, 5000));
  EXPECT_EQ(view.Settings().ResourceIP, addressBefore);
}

TEST_F(ProgramSettingsEditor, AccessLevelStatesPasswordsAndMarks) {
  TAccessLevelManager& live = *M().ProgramSettings()->AccessLevelManager;
  {
    // Without a master password: every mark in L1, clicks ignored, password edits disabled.
    TProgramSettingsView view(M(), M(), M());
    TProgramSettingsFrame& frame = *view.Frame();
    EXPECT_EQ(frame.AccessLevelsState(), alst_NoMaster);
    EXPECT_TRUE(Control<QLabel>(view, "AccessLevelsInfo")->text().contains("None master password"));
    EXPECT_EQ(Control<QPushButton>(view, "MasterPasswordButton")->text(), "Set Master Password");
    // Rows of features count from 1, while GetInfo counts from 0: row 1 belongs to GetInfo(0).
    // Column 0 is the mark for L1.
    for (int row = 1; row <= view.Settings().AccessLevelManager->Count(); ++row) {
      EXPECT_FALSE(frame.AccessLevelMark(row, 0).isNull());
      EXPECT_TRUE(frame.AccessLevelMark(row, 1).isNull());
    }
    const TAccessLevel before = view.Settings().AccessLevelManager->GetInfo(0)->Level;
    frame.AccessLevelsGridClickCell(1, 2);
    EXPECT_EQ(view.Settings().AccessLevelManager->GetInfo(0)->Level, before);
    EXPECT_FALSE(Control<QLineEdit>(view, "PasswordL2")->isEnabled());
  }
  // The live levels are changed before the next view is built, so that it opens with a master
  // password present and therefore locked.
  live.ChangeMasterPassowrd("Master9");
  live.ChangeL3Password("Inst77");
  TProgramSettingsView view(M(), M(), M());
  TProgramSettingsFrame& frame = *view.Frame();
  EXPECT_EQ(frame.AccessLevelsState(), alst_MasterLocked);
  EXPECT_TRUE(Control<QLabel>(view, "AccessLevelsInfo")->text().contains("System locked."));
  // The column of a mark is the number of the feature's level, so the pixmap is taken from
  // wherever the feature stands now.
  const QPixmap locked = frame.AccessLevelMark(1, int(view.Settings().AccessLevelManager->GetInfo(0)->Level));
  ASSERT_FALSE(locked.isNull());
  Unlock(view, "Master9");
  EXPECT_EQ(frame.AccessLevelsState(), alst_MasterUnlocked);
  EXPECT_EQ(Control<QPushButton>(view, "MasterPasswordButton")->text(), "Change Master Password");
  const QPixmap unlocked = frame.AccessLevelMark(1, int(view.Settings().AccessLevelManager->GetInfo(0)->Level));
  // QPixmap has no comparison of its own, so the images are compared. The mark must look different
  // once unlocked.
  EXPECT_NE(locked.toImage(), unlocked.toImage());
  auto* l2 = Control<QLineEdit>(view, "PasswordL2");
  EXPECT_TRUE(l2->isEnabled());
  EXPECT_EQ(l2->text(), TProgramSettingsFrame::PasswordPlaceholder());

  // Passwords are compared without regard to case, so "inst77" collides with the L3 password
  // "Inst77" and "MASTER9" with the master password. The order matters: "Tech5" comes last and is
  // the one that must remain.
  const struct {
    const char* Text;
    const char* Content;  // "" = taken
  } passwords[] = {{"", "Entered an empty password !"},
                   {"inst77", "Entered an already used password !"},
                   {"MASTER9", "Entered an already used password !"},
                   {"********", ""},  // the untouched placeholder: nothing handed on
                   {"Tech5", ""}};
  // The levels the view edits are separate from the live ones. The checks after the loop rely on
  // this: the new password is known here and still unknown there.
  TAccessLevelManager& edited = *view.Settings().AccessLevelManager;
  for (const auto& p : passwords) {
    SCOPED_TRACE(p.Text);
    Env.Boxes.Errors.clear();
    Type(view, "PasswordL2", p.Text);
    if (*p.Content) {
      ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
      EXPECT_EQ(Env.Boxes.Errors[0].Content, p.Content);
    } else {
      EXPECT_TRUE(Env.Boxes.Errors.empty());
    }
    // The edit returns to the placeholder whether the entry was taken or refused, so the password
    // does not stay in it.
    EXPECT_EQ(l2->text(), TProgramSettingsFrame::PasswordPlaceholder());
  }
  EXPECT_TRUE(edited.IsLevelPassword(alvl_Technical, "tech5"));
  // The refused attempt to use the L3 password for L2 must not have disturbed L3.
  EXPECT_TRUE(edited.IsLevelPassword(alvl_Installer, "Inst77"));
  // The live levels are untouched until Save.
  EXPECT_FALSE(live.IsLevelPassword(alvl_Technical, "tech5"));
}

}  // namespace

namespace {

class ProgramSettingsEditorForDevelopers : public ProgramSettingsEditor {
 protected:
  // With this switch on the command line the frame has one node more, 17 instead of 16. The added
  // one is last, at index 16.
  QStringList CommandLine() override { return {"/dt"}; }
};

TEST_F(ProgramSettingsEditorForDevelopers, TheDevelopTeamOptionsNodeIsAdded) {
  TProgramSettingsView view(M(), M(), M());
  EXPECT_EQ(view.Frame()->PageCount(), 17);
  auto* tree = Control<QTreeWidget>(view, "PanelsView");
  EXPECT_EQ(tree->topLevelItem(16)->text(0), "Develop Team Options");
}

// Reader asks at the place where the program itself reads the switch, for two of the cases through
// TCNCInterpolator. The check box alone would not prove that the switch took effect.
struct TLogSwitchCase {
  const char* Control;
  const char* Caption;
  std::function<bool()> Reader;  // where the program reads the switch
};

// Each check box sets and clears its own switch at once, as another thread reads it; a switch changed elsewhere is
// shown; Cancel leaves the switches as the page set them.
TEST_F(ProgramSettingsEditorForDevelopers, LogSwitchesChangeAtOnceForTheirReadersAndCancelKeepsThem) {
  const TLogSwitchCase cases[] = {
      {"OptionLogCleanAtStartEdit", "Log Clean At Start", [] { return bool(CmdLine().LogCleanAtStart); }},
      {"OptionLogBlockTypeCTIEdit", "Log Block Type CTI", [] { return TCNCInterpolator::LogBlockTypeCTI(); }},
      {"OptionLogBlockTypeGTPEdit", "Log Block Type GTP", [] { return TCNCInterpolator::LogBlockTypeGTP(); }},
      {"OptionLogCompileTimingEdit", "Log Compile Timing", [] { return bool(CmdLine().LogCompileTiming); }},
      {"OptionLogMachiningInfoEdit", "Log Machining Info", [] { return bool(CmdLine().LogMachiningInfo); }},
      {"OptionLogMeshDataEdit", "Log Mesh Data", [] { return bool(CmdLine().LogMeshData); }},
      {"OptionLogModelFunctionsEdit", "Log Model Functions", [] { return bool(CmdLine().LogModelFunctions); }},
      {"OptionLogProgramLoadEdit", "Log Program Load", [] { return bool(CmdLine().LogProgramLoad); }},
  };
  // The switches that are on, as a worker thread reads them.
  auto on = [&cases]() {
    // launch::async forces a thread of its own, as the default policy might run the reading in
    // this one. get() waits for the result, so the reference to cases stays valid.
    return std::async(std::launch::async,
                      [&cases]() {
                        QStringList names;
                        for (const TLogSwitchCase& c : cases)
                          if (c.Reader()) names << QLatin1String(c.Control);
                        return names;
                      })
        .get();
  };
  const QString settingsBefore = SettingsXml();
  {
    TProgramSettingsView view(M(), M(), M());
    view.Frame()->SelectPage(16);
    // The checks below expect a single switch on at a time, so none may be on at the start.
    ASSERT_TRUE(on().isEmpty());
    for (const TLogSwitchCase& c : cases) {
      auto* box = Control<QCheckBox>(view, c.Control);
      ASSERT_NE(box, nullptr) << c.Control;
      EXPECT_EQ(box->text(), QLatin1String(c.Caption));
      box->click();
      // The full list is compared, so a box wired to a neighbour's switch or setting two at once
      // fails here.
      EXPECT_EQ(on(), QStringList{QLatin1String(c.Control)});
      EXPECT_TRUE(box->isChecked());
      box->click();
      EXPECT_TRUE(on().isEmpty()) << c.Control;
    }
    // Changed past the window, so UpdateObjects is needed before the box shows it. This switch and
    // the one clicked next are on when the window is cancelled.
    SetCmdLineFlag(&TCommandLineOptions::LogMeshData, true);
    view.Frame()->UpdateObjects();
    EXPECT_TRUE(Control<QCheckBox>(view, "OptionLogMeshDataEdit")->isChecked());
    Click(view, "OptionLogProgramLoadEdit");
    view.CancelButton()->click();
  }
  EXPECT_EQ(on(), QStringList({"OptionLogMeshDataEdit", "OptionLogProgramLoadEdit"}));
  EXPECT_EQ(SettingsXml(), settingsBefore);  // the switches are no settings
  // The switches outlive the view, so they are cleared by hand for the tests that follow.
  SetCmdLineFlag(&TCommandLineOptions::LogMeshData, false);
  SetCmdLineFlag(&TCommandLineOptions::LogProgramLoad, false);
}

// Every caption of every page and tab lies whole inside the window: no check box, radio button or label is narrower
// than its text or reaches past the window's edge, also with a font larger than the program's own (the window then
// grows to its widest page).
TEST_F(ProgramSettingsEditorForDevelopers, EveryPageShowsItsCaptionsWhole) {
  const QFont standard = QApplication::font();
  for (const int extra : {0, 2}) {
    QFont font = standard;
    font.setPointSize(standard.pointSize() + extra);
    // Set before the view is built, so that its size and layout are worked out with this font.
    QApplication::setFont(font);
    TProgramSettingsView view(M(), M(), M());
    view.show();
    TProgramSettingsFrame& frame = *view.Frame();
    QStringList clipped;
    for (int node = 0; node < frame.PageCount(); ++node) {
      frame.SelectPage(node);
      QTabWidget* tabs = nullptr;
      // Finds the tab widget of the selected page. It stays null on a page without tabs, and the
      // loop below then runs once for the page itself.
      for (QTabWidget* t : frame.findChildren<QTabWidget*>())
        if (t->isVisibleTo(&frame)) tabs = t;
      for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
        if (tabs) tabs->setCurrentIndex(tab);
        // Layouts are brought up to date through events, so the sizes are measured only after
        // these have been handled.
        QApplication::processEvents();
        for (QWidget* w : frame.findChildren<QWidget*>()) {
          // Captions that may not shrink: not the "..." buttons of a fixed width, not the tab bars' own arrows,
          // not the labels that wrap their lines.
          auto* label = qobject_cast<QLabel*>(w);
          // Equal minimum and maximum widths mark a widget of fixed width, which is left out here.
          // A check box, button or unwrapped label of free width counts as a caption.
          const bool caption = (qobject_cast<QAbstractButton*>(w) || (label && !label->wordWrap())) &&
                               w->minimumWidth() != w->maximumWidth() && !qobject_cast<QTabBar*>(w->parentWidget());
          if (!caption || !w->isVisibleTo(&view) || w->objectName().isEmpty()) continue;
          // The position is converted to the view's coordinates, since a widget's own geometry is
          // relative to its parent and could not be compared with the window's edge.
          const QRect r(w->mapTo(&view, QPoint(0, 0)), w->size());
          if (w->width() < w->sizeHint().width() || !view.rect().contains(r))
            clipped << QStringLiteral("%1 (%2pt): %3 of %4 at %5,%6")
                           .arg(w->objectName())
                           .arg(font.pointSize())
                           .arg(w->width())
                           .arg(w->sizeHint().width())
                           .arg(r.right())
                           .arg(r.bottom());
        }
      }
    }
    // Checked once per font size, after all pages, so one failure lists every clipped caption with
    // its width and the width it wants.
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
  }
  QApplication::setFont(standard);
}

}  // namespace
