// The board settings window against the board emulator: controls bound by name write their items in millimetre and
// inch mode, the grids store what they show, and Save takes the copy to the board, the live settings and the files.
#include "SettingsWindowTestSupport.h"
#include "vxFileUtils.h"
#include "vxControllerSettingsGrids.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxKinematicsModelCombo.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QPushButton>

#include <cmath>

namespace {

// Decides how the test enters a row. Typed sends Text through Type() and then compares the edit's
// text with Shown; Chosen turns Text into an integer for Choose() and leaves Shown unchecked.
enum TEntry { Typed, Chosen };

// One entry into one control under one unit mode. Stored is the raw integer that GetValueByName()
// must return afterwards, whatever unit the text was typed in.
struct TControlCase {
  TUnitsMode Mode;
  const char* Control;
  TEntry Entry;
  const char* Text;  // typed text, or the entry index
  const char* Item;
  int32_t Stored;
  const char* Shown;  // the edit's text afterwards (edits only)
};

// Lengths are stored as integers in thousandths of a millimetre, so 12.5 mm gives 12500 and 1 inch
// gives 1 * 25.4 * 1000 = 25400. The jog speed is converted without the factor of 1000: 100 inches
// give 2540. HomeVelocityDivider has no unit and is stored as typed.
const TControlCase kControlCases[] = {
    {unmdMM, "WithdrawDistanceAtStop", Typed, "12.5", "WithdrawDistanceAtStop", 12500, "12.5"},
    {unmdMM, "HomeVelocityDivider", Typed, "20", "HomeVelocityDivider", 20, "20"},
    {unmdMM, "Gantry1MaxDisalignament", Typed, "1.234", "Gantry1MaxDisalignament", 1234, "1.234"},
    {unmdMM, "NotHomedAllowedCommands", Chosen, "1", "NotHomedAllowedCommands", 1, ""},
    {unmdMM, "Gantry2Mode", Chosen, "2", "Gantry2Mode", 2, ""},
    {unmdMM, "Gantry2DigitalOutNum", Chosen, "128", "Gantry2DigitalOutNum", 128, ""},
    {unmdINCH, "WithdrawDistanceAtStop", Typed, "1", "WithdrawDistanceAtStop", 25400, "1.0"},
    {unmdINCH, "JogNonHomedLinearSpeed", Typed, "100", "JogNonHomedLinearSpeed", 2540, "100.0"},
    {unmdINCH, "Gantry1HomingSwitchCompensation", Typed, "-0.5", "Gantry1HomingSwitchCompensation", -12700, "-0.5"},
};

}  // namespace

// The millimetre pass closes its window and the inch pass leaves its own open, so the grid checks
// and the Save below work on the copy edited in inch mode.
TEST_F(SettingsWindow, EditsGridsAndDescriptionsReachBoardLiveSettingsAndFiles) {
  for (const TUnitsMode mode : {unmdMM, unmdINCH}) {
    SCOPED_TRACE(mode == unmdMM ? "mm" : "inch");
    // Set before Open(), so that each pass works on a window opened in its own mode.
    M().ProgramSettings()->UnitsMode = mode;
    Open();
    for (const TControlCase& c : kControlCases) {
      if (c.Mode != mode) continue;
      SCOPED_TRACE(c.Control);
      if (c.Entry == Typed) {
        Type(c.Control, c.Text);
        EXPECT_EQ(Control<QLineEdit>(c.Control)->text(), c.Shown);
      } else {
        Choose(c.Control, QString(c.Text).toInt());
      }
      EXPECT_EQ(View->Settings().GetValueByName(QString(c.Item)), c.Stored);
    }
    EXPECT_EQ(Control<QLabel>("WithdrawDistanceAtStopUnit")->text(), mode == unmdMM ? "mm" : "in");
    // Emptied so that the count of one below belongs to the refused entry alone.
    Env.Boxes.Errors.clear();
    // Out of bounds: refused with its box, the edit shows the stored value again.
    Type("HomeVelocityDivider", "100");
    EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
    // The expected text is taken from the settings and not written out, because no inch row enters
    // a value for this item.
    EXPECT_EQ(Control<QLineEdit>("HomeVelocityDivider")->text(),
              View->Settings().GetValueAsTextByName("HomeVelocityDivider", mode));
    // Leaves before the reset: the rest of the test still needs this window.
    if (mode == unmdINCH) break;
    View.reset();
  }

  // Grids (inch mode).
  TSettingsGridModel* advanced = Frame().GridModel(sgk_Advanced);
  TSettingsGridModel* aux = Frame().GridModel(sgk_AUX);
  TSettingsGridModel* rtcp = Frame().GridModel(sgk_RTCP);
  ASSERT_TRUE(advanced && aux && rtcp);
  // Column 1 holds the value and column 2 the description. The full 1.23456 is stored while the
  // cell shows it rounded to three decimals, 1.235, so the cell text must not be taken for the
  // stored value.
  EXPECT_TRUE(advanced->setData(advanced->index(0, 1), "1.23456"));
  EXPECT_DOUBLE_EQ(View->Settings().GetAdvancedParameters(0), 1.23456);
  EXPECT_EQ(advanced->index(0, 1).data().toString(), "1.235");
  // Refused text makes setData() return false and leaves the earlier 1.23456 in place. A decimal
  // comma counts as refused text, and so does nan, which the RTCP grid accepts.
  for (const char* refused : {"1,5", "nan", "abc"}) EXPECT_FALSE(advanced->setData(advanced->index(0, 1), refused));
  EXPECT_DOUBLE_EQ(View->Settings().GetAdvancedParameters(0), 1.23456);
  EXPECT_TRUE(advanced->setData(advanced->index(0, 2), "Spindle warm-up"));
  // setData() returns true for 129, yet the parameter ends as 0 and the cell reads None; 128 in
  // the next row is kept as it is. Success here does not mean that the number given was stored.
  EXPECT_TRUE(aux->setData(aux->index(1, 1), "129"));
  EXPECT_EQ(View->Settings().GetAUXParameters(1), 0);
  EXPECT_EQ(aux->index(1, 1).data().toString(), "None");
  EXPECT_TRUE(aux->setData(aux->index(2, 1), "128"));
  EXPECT_EQ(View->Settings().GetAUXParameters(2), 128);
  // The infos tell the grid what each row measures. In inch mode a udtpSpace row is converted to
  // millimetres: the expression 4/2 gives 2 inches, stored as 2 * 25.4 = 50.8.
  rtcp->SetRTCPInfos({{udtpSpace, "Length"}, {udtpAngle, "Angle"}});
  EXPECT_TRUE(rtcp->setData(rtcp->index(0, 1), "4/2"));
  EXPECT_NEAR(View->Settings().GetRTCPParameters(0), 50.8, 1e-9);
  EXPECT_TRUE(rtcp->setData(rtcp->index(1, 1), "nan"));
  // NaN never compares equal, not even to itself, hence isnan() in place of an equality check.
  EXPECT_TRUE(std::isnan(View->Settings().GetRTCPParameters(1)));
  EXPECT_EQ(rtcp->index(1, 1).data().toString(), "NaN");
  // The blanks at both ends and the last newline must be gone from tool_change.ngc after Save,
  // while the newline between the two blocks stays.
  Frame().CustomMacroEditor()->setText("  M6 T1\nG0 Z10  \n");

  // Save: board, live settings, files.
  ASSERT_TRUE(ParametersUpdateAllowedIs(true));
  // Refreshes the button after the board's permission has been confirmed; its enabled state is
  // read only after this call.
  View->ActionMainUpdate();
  EXPECT_TRUE(View->SaveButton()->isEnabled());
  const int clears = Project->DataClears;
  // Taken before Save as the single reference: board, live settings, settings file and backup must
  // all give this same checksum afterwards.
  const uint32_t copyCrc = View->Settings().CRC32();
  Env.Boxes.Custom.clear();
  ASSERT_TRUE(View->Save());
  // Still true after a successful Save: it tells that this Save brought changed settings, not that
  // edits are waiting to be saved.
  EXPECT_TRUE(View->SettingsAreChanged());
  EXPECT_TRUE(Env.Boxes.Custom.empty());
  EXPECT_EQ(BoardCrc(), copyCrc);
  EXPECT_EQ(M().ControllerSettings()->CRC32(), copyCrc);
  EXPECT_EQ(Project->DataClears, clears + 1);
  TControllerSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(SettingsFile()));
  EXPECT_EQ(reloaded.CRC32(), copyCrc);
  // The backup copy holds the same.
  const QString backup = GetBackupFileName(M().ControllerSettings()->BackupPath(), SettingsFile());
  ASSERT_FALSE(backup.isEmpty());
  TControllerSettings backedUp;
  backedUp.SetBackupPath(QString());
  ASSERT_TRUE(backedUp.LoadFromFile(backup));
  EXPECT_EQ(backedUp.CRC32(), copyCrc);
  TMessagesManager catalogue;
  ASSERT_TRUE(catalogue.LoadFromFile(M().MachinePath() + "velmoracnc1.ini"));
  // Grid row 0 is stored under the key Advanced1, so keys count from one, in the section of the
  // current locale.
  EXPECT_EQ(catalogue.GetValue(GNURetranslateManager().CurrentLocaleName(), "Advanced1"), "Spindle warm-up");
  QFile macro(M().MachineMacrosPath() + "tool_change.ngc");
  ASSERT_TRUE(macro.open(QIODevice::ReadOnly));
  EXPECT_EQ(macro.readAll(), "M6 T1\nG0 Z10");
}

TEST_F(SettingsWindow, SaveWithoutChangeWritesOnlyCatalogueAndMacro) {
  Open();
  // Both files are deleted after Open(), so whether they exist at the end shows what Save itself
  // wrote.
  QFile::remove(SettingsFile());
  QFile::remove(M().MachinePath() + "velmoracnc1.ini");
  ASSERT_TRUE(ParametersUpdateAllowedIs(true));
  const int clears = Project->DataClears;
  ASSERT_TRUE(View->Save());
  // With nothing edited the settings file is not written again and the project data is not
  // cleared, though Save still succeeds.
  EXPECT_FALSE(View->SettingsAreChanged());
  EXPECT_FALSE(QFileInfo::exists(SettingsFile()));
  EXPECT_EQ(Project->DataClears, clears);
  EXPECT_TRUE(QFileInfo::exists(M().MachinePath() + "velmoracnc1.ini"));
  EXPECT_TRUE(QFileInfo::exists(M().MachineMacrosPath() + "tool_change.ngc"));
}

TEST_F(SettingsWindow, SaveFollowsTheBoardsPermission) {
  Open();
  // Given a list of pairs, Control() sends the emulator a command and returns its reply;
  // Control<T>() with a name fetches a widget instead.
  ASSERT_TRUE(Control({{"cmd", "machine"}, {"parameters_update_allowed", false}}).value("ok").toBool());
  ASSERT_TRUE(ParametersUpdateAllowedIs(false));
  View->ActionMainUpdate();
  EXPECT_FALSE(View->SaveButton()->isEnabled());
  // A missing permission blocks only saving; the panels stay usable.
  EXPECT_TRUE(Control<QWidget>("PanelsView")->isEnabled());
  // Disconnected: Save stores the files only; the board keeps its settings.
  const uint32_t boardBefore = BoardCrc();
  ASSERT_TRUE(M().ConnectionManager()->Disconnect());
  // The emulator was last told to forbid updates, yet without a connection the permission reads
  // true, which is what lets Save write the files offline.
  ASSERT_TRUE(ParametersUpdateAllowedIs(true));
  View->ActionMainUpdate();
  EXPECT_TRUE(View->SaveButton()->isEnabled());
  Type("HomeVelocityDivider", "33");
  ASSERT_TRUE(View->Save());
  EXPECT_EQ(BoardCrc(), boardBefore);
  TControllerSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(SettingsFile()));
  EXPECT_EQ(reloaded.GetValueByName("HomeVelocityDivider"), 33);
}

// Three saves in a row on one board, each under a different fault. The first two faults are
// cleared before the test goes on, as they would otherwise reach into the next save.
TEST_F(SettingsWindow, BoardChangesAndFailuresDuringSave) {
  ASSERT_TRUE(ParametersUpdateAllowedIs(true));
  // The board changes a value during its checks: one box, its value wins everywhere.
  ASSERT_TRUE(Fault({{"name", "settings_alter"}, {"item", "YPulse"}, {"value", 1234}}));
  Open();
  Env.Boxes.Custom.clear();
  ASSERT_TRUE(View->Save());
  ASSERT_EQ(Env.Boxes.Custom.size(), 1u);
  EXPECT_EQ(Env.Boxes.Custom[0].Content, "CNC Board has changed some settings !");
  // Nothing was edited in the window; the board's own change is enough to count as changed, and
  // 1234 must then reach the copy, the live settings and the file.
  EXPECT_TRUE(View->SettingsAreChanged());
  EXPECT_EQ(View->Settings().GetValueByName("YPulse"), 1234);
  EXPECT_EQ(M().ControllerSettings()->GetValueByName("YPulse"), 1234);
  TControllerSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(SettingsFile()));
  EXPECT_EQ(reloaded.GetValueByName("YPulse"), 1234);
  ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());

  // The board falls silent during the write: error box, nothing stored, a retry succeeds.
  QFile::remove(SettingsFile());
  Open();
  Type("HomeVelocityDivider", "42");
  ASSERT_TRUE(Fault({{"name", "settings_stop_midwrite"}, {"after", 10}}));
  Env.Boxes.Errors.clear();
  EXPECT_FALSE(View->Save());
  EXPECT_FALSE(Env.Boxes.Errors.empty());
  // Means something only because the file left by the first save was deleted before this window
  // was opened.
  EXPECT_FALSE(QFileInfo::exists(SettingsFile()));
  // The live settings take the copy only once the board write has gone through, so a broken write
  // leaves the old value live.
  EXPECT_NE(M().ControllerSettings()->GetValueByName("HomeVelocityDivider"), 42);
  ASSERT_TRUE(Control({{"cmd", "fault"}, {"op", "clear"}}).value("ok").toBool());
  // The retry uses the same window without typing again: the failed save must have kept 42 in the
  // copy.
  ASSERT_TRUE(View->Save());
  EXPECT_EQ(M().ControllerSettings()->GetValueByName("HomeVelocityDivider"), 42);
  EXPECT_EQ(BoardCrc(), View->Settings().CRC32());

  // The board falls silent during the read-back: error box, the save goes on.
  Open();
  Type("HomeVelocityDivider", "43");
  ASSERT_TRUE(Fault({{"name", "settings_stop_readback"}, {"after", 10}}));
  Env.Boxes.Errors.clear();
  // Unlike a broken write, a broken read-back does not fail the save. The error is shown, but Save
  // returns true and 43 goes on to the live settings and the file.
  EXPECT_TRUE(View->Save());
  EXPECT_FALSE(Env.Boxes.Errors.empty());
  EXPECT_EQ(M().ControllerSettings()->GetValueByName("HomeVelocityDivider"), 43);
  ASSERT_TRUE(reloaded.LoadFromFile(SettingsFile()));
  EXPECT_EQ(reloaded.GetValueByName("HomeVelocityDivider"), 43);
}

TEST_F(SettingsWindow, ImportReadsOnlyTheFileAndExportWritesOnlyIt) {
  Open();
  QTemporaryDir dir;
  // An older file is converted.
  EXPECT_TRUE(Frame().ImportSettings(QStringLiteral(VX_SETTINGS_FIXTURES) + "/settings_v13.xml"));
  EXPECT_EQ(View->Settings().Version(), kControllerSettingsVersionCurrent);
  EXPECT_EQ(View->Settings().GetValueByName("KinematicsModel"), 3);
  // Unrelated XML is refused with its box; the copy is unchanged and no backup appears beside it.
  const uint32_t before = View->Settings().CRC32();
  const QString unrelated = dir.filePath("other.xml");
  QFile file(unrelated);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<?xml version=\"1.0\"?><recipe><step/></recipe>");
  // Closing flushes the text to disk, so that the import reads the whole document.
  file.close();
  Env.Boxes.Errors.clear();
  EXPECT_FALSE(Frame().ImportSettings(unrelated));
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(View->Settings().CRC32(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"other.xml"});
  // Export writes the chosen file alone and reads back the same; a missing folder shows the failure.
  EXPECT_TRUE(Frame().ExportSettings(dir.filePath("out.xml")));
  TControllerSettings exported;
  ASSERT_TRUE(exported.LoadFromFile(dir.filePath("out.xml")));
  // The checksum from before the refused import still applies, because that import left the copy
  // alone.
  EXPECT_EQ(exported.CRC32(), before);
  // The two files are other.xml and out.xml; a third would be a backup or a leftover of the
  // export.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
  Env.Boxes.Errors.clear();
  EXPECT_FALSE(Frame().ExportSettings(dir.filePath("missing/out.xml")));
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
}

TEST_F(SettingsWindow, AMacroThatCannotBeWrittenKeepsTheWindowOpenYetTheBoardSettingsBecomeLive) {
  Open();
  Type("HomeVelocityDivider", "44");
  // The macros folder is a file.
  const QString macros = M().MachineMacrosPath();
  ASSERT_TRUE(QDir(macros).removeRecursively());
  // cleanPath() drops the trailing separator, without which the path can name a plain file. With a
  // file in the folder's place, no macro can be created below it.
  QFile blocker(QDir::cleanPath(macros));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ASSERT_TRUE(ParametersUpdateAllowedIs(true));
  Env.Boxes.Errors.clear();
  // A false result does not mean that nothing was saved: here the board, the live settings and the
  // settings file already hold 44, and only the macro failed.
  EXPECT_FALSE(View->Save());
  EXPECT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(M().ControllerSettings()->GetValueByName("HomeVelocityDivider"), 44);
  EXPECT_EQ(BoardCrc(), M().ControllerSettings()->CRC32());
  EXPECT_TRUE(QFileInfo::exists(SettingsFile()));
}

TEST_F(SettingsWindow, KinematicsEntriesMapToModelNumbers) {
  SetSetting("KinematicsModel", 100);  // no entry: back to the trivial model when the Axes page shows
  Open();
  // Opening the window alone leaves the unknown number untouched; it becomes 0 when the Axes page
  // is selected.
  EXPECT_EQ(View->Settings().GetValueByName("KinematicsModel"), 100);
  Frame().SelectPage(sp_Axes);
  auto* combo = Control<QComboBox>("KinematicsModel");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 18);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(View->Settings().GetValueByName("KinematicsModel"), 0);
  EXPECT_EQ(combo->itemText(17), "HT BC|Head-Table BC");
  // The position in the list is not the model number: entry 17 stands for 53 and entry 6 for 30.
  // Valid positions run from 0 to 17, and one outside them maps to model 0.
  Choose("KinematicsModel", 17);
  EXPECT_EQ(View->Settings().GetValueByName("KinematicsModel"), 53);
  Choose("KinematicsModel", 6);
  EXPECT_EQ(View->Settings().GetValueByName("KinematicsModel"), 30);
  for (const int outside : {-1, 18}) EXPECT_EQ(KinematicsModelFromIndex(outside), 0);
  QString shortForm, name;
  // An entry is split at the bar and both halves are trimmed. Without a bar the whole text is the
  // short form and the name is emptied, even though it still held the previous result.
  TKinematicsModelCombo::SplitEntry(" TT AB | Table-Table AB ", shortForm, name);
  EXPECT_EQ(shortForm, "TT AB");
  EXPECT_EQ(name, "Table-Table AB");
  TKinematicsModelCombo::SplitEntry("TRV", shortForm, name);
  EXPECT_EQ(shortForm, "TRV");
  EXPECT_TRUE(name.isEmpty());
}

// Needs no window: the store and read functions work directly on a settings object, and the
// scripted boxes collect the errors.
TEST(SettingsArrayEdits, LaserLinearizationElementsAreCheckedAgainstTheirBounds) {
  mmtest::ScriptedBoxes boxes;
  TControllerSettings settings;
  // Stored is the expected result of the store call, Value the raw element afterwards and Shown
  // its text in the row's unit mode.
  struct Case {
    const char* Control;
    int Tag;
    TUnitsMode Mode;
    const char* Text;
    bool Stored;
    int32_t Value;
    const char* Shown;
  };
  // The rows share one settings object, so order matters: each refused value comes before the
  // accepted one for the same element and still finds 0 there. The number in the control name
  // counts from one and Tag from zero, so _20 goes with 19. 2000.0005 is refused and not rounded
  // down to the 2000 that passes.
  const Case cases[] = {
      {"ScanLaserLinearizationPs_ARRAY_01", 0, unmdMM, "2000.0005", false, 0, "0.0"},
      {"ScanLaserLinearizationPs_ARRAY_01", 0, unmdMM, "2000", true, 2000000, "2000.0"},
      {"ScanLaserLinearizationPs_ARRAY_02", 1, unmdINCH, "-1", true, -25400, "-1.0"},
      {"ScanLaserLinearizationMs_ARRAY_20", 19, unmdMM, "4097", false, 0, "0"},
      {"ScanLaserLinearizationMs_ARRAY_20", 19, unmdMM, "4096", true, 4096, "4096"},
      {"OtherArray_ARRAY_01", 0, unmdMM, "1", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Control) + " " + c.Text);
    // The boxes pile up over the rows, so each row compares with the count before it: one more
    // when refused, none when stored.
    const size_t boxesBefore = boxes.Errors.size();
    EXPECT_EQ(StoreArrayElementText(settings, c.Mode, c.Control, c.Tag, c.Text), c.Stored);
    const QString control(c.Control);
    const int32_t value = control.startsWith("ScanLaserLinearizationMs") ? settings.GetScanLaserLinearizationMs(c.Tag)
                                                                         : settings.GetScanLaserLinearizationPs(c.Tag);
    // An unknown array name is left out here, since the value read for it comes from the Ps array.
    // For it only the false result and the empty text are checked.
    if (control.startsWith("ScanLaser")) {
      EXPECT_EQ(value, c.Value);
      EXPECT_EQ(boxes.Errors.size(), boxesBefore + (c.Stored ? 0 : 1));
    }
    EXPECT_EQ(ArrayElementText(settings, c.Mode, c.Control, c.Tag), c.Shown);
  }
}
