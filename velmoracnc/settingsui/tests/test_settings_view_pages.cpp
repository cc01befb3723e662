// The DRO View, toolbar, Camera View and GCode View pages of the program settings editor: the display and entry of
// their values, the dependencies between their controls, the colours (0x00BBGGRR) and the live preview editor, the
// theme files, and the round trip of all of them through Save into velmoracnc1.xml and velmoracnc1.ini.
#include "ProgramSettingsTestSupport.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"
#include "vxQtColor.h"
#include "vxServiceDataModule.h"
#include "vxServiceDesktopFile.h"
#include "vxServiceModuleUi.h"
#include "vxSpectraFrame.h"
#include "vxSynHighlighterCNC.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

using namespace pstest;

namespace {

// Fixture for the pages that need no servers: the window is opened without a servers link. Tests
// change values either through the controls or through S(), and in the second case call
// UpdateObjects to bring the controls up to date.
class ViewPages : public mmtest::ConnectedMachine {
 protected:
  void TearDown() override {
    // The window was built on the machine, so it has to go before the base class takes the machine
    // down.
    View.reset();
    mmtest::ConnectedMachine::TearDown();
  }
  TProgramSettingsView& Open() {
    View = std::make_unique<TProgramSettingsView>(M(), M(), M());
    return *View;
  }
  // The settings the window is editing. Valid only after Open(), since View is null before that.
  TProgramSettings& S() { return View->Settings(); }
  // The colour dialog answers this colour.
  void AnswerColor(const QColor& Color) {
    // The colour is captured by value because the callback runs long after this function has
    // returned. Returning true stands for an accepted dialog.
    View->Frame()->OnChooseColor = [Color](QWidget*, QColor& Chosen) {
      Chosen = Color;
      return true;
    };
  }
  // Calls the handler directly with the swatch found by name, so no mouse event or visible page is
  // needed.
  void PressSwatch(const char* Name) { View->Frame()->ColorMouseDown(View->Frame()->FindComponent(Name)); }

  std::unique_ptr<TProgramSettingsView> View;
};

// True only if the file opened and took every byte. The file is closed on return, so the next
// reader finds the whole text.
bool WriteText(const QString& FileName, const QByteArray& Text) {
  QFile file(FileName);
  return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
}

}  // namespace

TEST(QtColors, RedIsTheLowByteBothWays) {
  // The first three rows test one channel each. The last has three different bytes, so swapped
  // channels show: red 0x12 goes into the low byte, green 0x34 into the middle and blue 0x56 above
  // it, which gives 0x00563412.
  const struct {
    QColor Color;
    uint32_t Value;
  } cases[] = {{QColor(255, 0, 0), 0x000000FFu},
               {QColor(0, 255, 0), 0x0000FF00u},
               {QColor(0, 0, 255), 0x00FF0000u},
               {QColor(0x12, 0x34, 0x56), 0x00563412u}};
  for (const auto& c : cases) {
    EXPECT_EQ(QColorToTColor(c.Color), c.Value) << c.Color.name().toStdString();
    EXPECT_EQ(TColorToQColor(c.Value), c.Color);
  }
}

TEST_F(ViewPages, DROFactorsShowTwelveDecimalsAndTheCustomFieldsFollowTheirBoxes) {
  TProgramSettingsView& view = Open();
  EXPECT_FALSE(IsEnabled(view, "ProgrammedFeedFactorEdit"));  // not customised
  Click(view, "ProgrammedFeedCustomizedEdit");
  ASSERT_TRUE(S().ProgrammedFeedCustomized);
  // Trailing zeros are dropped but one decimal stays, so 1 reads "1.0" and not "1" or a row of
  // twelve zeros.
  EXPECT_EQ(Text(view, "ProgrammedFeedFactorEdit"), "1.0");
  EXPECT_EQ(Text(view, "ProgrammedFeedOffsetEdit"), "0.0");
  // The rows run in order and build on each other: "2*1.5" is calculated and stored as 3.0, and
  // the refused 100000 after it must bring back that 3.0.
  const struct {
    const char* Edit;
    const char* Typed;
    const char* Box;    // "": taken
    const char* Shown;  // afterwards
  } entries[] = {
      {"ProgrammedFeedFactorEdit", "0.000000000001", "", "0.000000000001"},
      {"ProgrammedFeedFactorEdit", "2*1.5", "", "3.0"},
      {"ProgrammedFeedFactorEdit", "100000", "Entered value out of bounds", "3.0"},
      {"ProgrammedFeedOffsetEdit", "-12.25", "", "-12.25"},
      {"ProgrammedFeedOffsetEdit", "x", "Invalid data format", "-12.25"},
      {"ProgrammedFeedOffsetEdit", "NAN", "Invalid data format", "-12.25"},  // a bounded field is never unset
      {"ProgrammedFeedDecimalsEdit", "4", "", "4"},
      {"ProgrammedFeedDecimalsEdit", "5", "Entered value out of bounds", "4"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(std::string(e.Edit) + " " + e.Typed);
    // Cleared for each entry, so that the count below belongs to this entry alone.
    Env.Boxes.Errors.clear();
    Type(view, e.Edit, e.Typed);
    if (*e.Box) {
      ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
      EXPECT_EQ(Env.Boxes.Errors[0].Title, e.Box);
    } else {
      EXPECT_TRUE(Env.Boxes.Errors.empty());
    }
    // Read from the field, not from the settings: a refused text must not stay on show.
    EXPECT_EQ(Text(view, e.Edit), e.Shown);
  }
  Env.Boxes.Errors.clear();
  // Entered again for the explanatory text, which the table does not check. 100000 lies just above
  // the upper limit of 99999.999.
  Type(view, "ProgrammedFeedFactorEdit", "100000");
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].ExpandedText, "Valid data range is from -99999.999 to 99999.999.");
  Type(view, "ProgrammedFeedFactorEdit", "0.000000000001");
  // An exact comparison is intended: all twelve decimals have to survive the way from the text to
  // the number.
  EXPECT_EQ(S().ProgrammedFeedFactor, 1e-12);

  // Unchecking keeps every value; the controls only become disabled.
  Click(view, "ProgrammedFeedCustomizedEdit");
  for (const char* name :
       {"ProgrammedFeedFactorEdit", "ProgrammedFeedFactorLabel", "ProgrammedFeedOffsetEdit",
        "ProgrammedFeedDecimalsEdit", "ProgrammedFeedCustomDescriptionEdit", "ProgrammedFeedCustomUnitsEdit"})
    EXPECT_FALSE(IsEnabled(view, name)) << name;
  // The box itself must stay usable, or the fields could not be enabled again.
  EXPECT_TRUE(IsEnabled(view, "ProgrammedFeedCustomizedEdit"));
  EXPECT_EQ(S().ProgrammedFeedFactor, 1e-12);
  EXPECT_EQ(S().ProgrammedFeedDecimals, 4);
  Click(view, "ProgrammedFeedCustomizedEdit");
  // The controls form a chain: the visible box governs the customised box, which governs the
  // fields. Hiding the value therefore disables both, although the customised setting stays true.
  Click(view, "ProgrammedFeedVisibleEdit");
  EXPECT_FALSE(IsEnabled(view, "ProgrammedFeedCustomizedEdit"));
  EXPECT_FALSE(IsEnabled(view, "ProgrammedFeedFactorEdit"));
  EXPECT_TRUE(S().ProgrammedFeedCustomized);
}

TEST_F(ViewPages, DRODescriptionsAreCatalogueTextsOfTheLanguageInUse) {
  TProgramSettingsView& view = Open();
  const QString locale = GNURetranslateManager().CurrentLocaleName();
  // Has to differ from the language in use, which depends on the machine running the test: a
  // German locale takes "it", any other takes "de".
  const QString other = locale.startsWith("de", Qt::CaseInsensitive) ? "it" : "de";
  view.Messages().SetValue(other, "DRO_TargetSpeed_Description", "Drehzahl");
  // The description and units fields are disabled until the value is customised, so this is set
  // and shown before typing.
  S().TargetSpeedCustomized = true;
  view.Frame()->UpdateObjects();
  Type(view, "TargetSpeedCustomDescriptionEdit", "  Spindle rpm  ");
  Type(view, "TargetSpeedCustomUnitsEdit", "rpm");
  // These texts are kept in the window's message catalogue under a key made from the value's name,
  // not in the program settings.
  EXPECT_EQ(view.Messages().GetValue(locale, "DRO_TargetSpeed_Description"), "Spindle rpm");
  EXPECT_EQ(view.Messages().GetValue(locale, "DRO_TargetSpeed_Units"), "rpm");
  EXPECT_EQ(Text(view, "TargetSpeedCustomDescriptionEdit"), "Spindle rpm");
  // An empty text removes the name of this language only.
  Type(view, "TargetSpeedCustomDescriptionEdit", "   ");
  // The whole catalogue is searched, so the text cannot remain under another key or language
  // unnoticed.
  EXPECT_FALSE(view.Messages().Lines().join('\n').contains("Spindle rpm"));
  EXPECT_EQ(view.Messages().GetValue(other, "DRO_TargetSpeed_Description"), "Drehzahl");
  EXPECT_EQ(view.Messages().GetValue(locale, "DRO_TargetSpeed_Units"), "rpm");
  // Nothing reached the live catalogue before Save.
  EXPECT_TRUE(M().MessagesManager()->GetValue(locale, "DRO_TargetSpeed_Units").isEmpty());
}

TEST_F(ViewPages, ToolbarPairsKeepTheirValueAndTextsAreStoredTrimmed) {
  TProgramSettingsView& view = Open();
  // Both are set explicitly, so the click below surely hides the torch whatever the defaults are.
  S().TorchVisible = true;
  S().TorchEnabled = true;
  view.Frame()->UpdateObjects();
  EXPECT_TRUE(IsEnabled(view, "TorchEnabledEdit"));
  Click(view, "TorchVisibleEdit");
  EXPECT_FALSE(IsEnabled(view, "TorchEnabledEdit"));
  // Being disabled must not clear the check mark: when the torch is shown again, its earlier
  // choice is still there.
  EXPECT_TRUE(Widget<QCheckBox>(view, "TorchEnabledEdit")->isChecked());
  EXPECT_TRUE(S().TorchEnabled);
  Click(view, "HomingButtonVisibleEdit");
  EXPECT_FALSE(IsEnabled(view, "HomingButtonTypeEdit"));
  EXPECT_FALSE(IsEnabled(view, "HomingButtonTypeLabel"));

  EXPECT_FALSE(IsEnabled(view, "Macro3FileNameEdit"));
  // The macro starts hidden, with its fields disabled, so it is switched on before anything is
  // typed.
  Click(view, "Macro3VisibleEdit");
  Type(view, "Macro3FileNameEdit", "  probe_z  ");
  Type(view, "Macro3HintEdit", " Probe Z ");
  Click(view, "ExternalProgram6VisibleEdit");
  Type(view, "ExternalProgram6FileNameEdit", " /usr/bin/camtool ");
  Type(view, "ExternalProgram6ParametersEdit", " --open ");
  EXPECT_EQ(S().Macro3FileName, "probe_z");
  EXPECT_EQ(S().Macro3Hint, "Probe Z");
  EXPECT_EQ(S().ExternalProgram6FileName, "/usr/bin/camtool");
  EXPECT_EQ(S().ExternalProgram6Parameters, "--open");
  // The second click hides the program again. Its fields are disabled, but the stored file name
  // stays.
  Click(view, "ExternalProgram6VisibleEdit");
  EXPECT_FALSE(IsEnabled(view, "ExternalProgram6HintLabel"));
  EXPECT_EQ(S().ExternalProgram6FileName, "/usr/bin/camtool");
  Click(view, "XBackwardOverrideVisibleEdit");
  EXPECT_TRUE(S().XBackwardOverrideVisible);
}

TEST_F(ViewPages, CameraHostMustBeAnAddressAndThePasswordIsMasked) {
  TProgramSettingsView& view = Open();
  // Blanks are removed inside the address too, so " 192.168.0 .132 " is taken as 192.168.0.132.
  // IPv6 is accepted. A host name, an address of three parts and a part above 255 are refused.
  const struct {
    const char* Typed;
    const char* Stored;  // "": refused
    const char* Shown;   // in the refusal
  } hosts[] = {
      {" 192.168.0 .132 ", "192.168.0.132", ""}, {"fe80::1", "fe80::1", ""},
      {"camera.local", "", "camera.local"},      {"192.168.0", "", "192.168.0"},
      {"10.0.0.300", "", "10.0.0.300"},
  };
  for (const auto& h : hosts) {
    SCOPED_TRACE(h.Typed);
    // Every row starts from the same stored and displayed address, so a refusal can be seen to
    // restore it.
    S().IPCameraIPHost = "10.1.1.1";
    view.Frame()->UpdateObjects();
    Env.Boxes.Errors.clear();
    Type(view, "IPCameraIPHostEdit", h.Typed);
    if (*h.Stored) {
      EXPECT_TRUE(Env.Boxes.Errors.empty());
      EXPECT_EQ(S().IPCameraIPHost, h.Stored);
    } else {
      ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
      EXPECT_EQ(Env.Boxes.Errors[0].Title, "Invalid data format");
      EXPECT_EQ(Env.Boxes.Errors[0].Content,
                QStringLiteral("The entered value ' %1 ' is not in a valid data format !").arg(h.Shown));
      EXPECT_EQ(S().IPCameraIPHost, "10.1.1.1");
      EXPECT_EQ(Text(view, "IPCameraIPHostEdit"), "10.1.1.1");
    }
  }
  // Here only the outer blanks go. The one inside belongs to the password and is kept, unlike a
  // blank in the host.
  Type(view, "IPCameraPasswordEdit", " cam pw ");
  EXPECT_EQ(S().IPCameraPassword, "cam pw");
  EXPECT_EQ(Widget<QLineEdit>(view, "IPCameraPasswordEdit")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Widget<QAbstractButton>(view, "IPCamera")->isChecked());
  EXPECT_FALSE(IsEnabled(view, "USBCamera"));
  // The position in the list decides what is stored, so a brand inserted before this one or a
  // changed order fails here.
  Choose(view, "IPCameraCameraBrand", 14);
  EXPECT_EQ(S().IPCameraCameraBrand, cambVivotek);
}

TEST_F(ViewPages, GCodeViewTrackBarsColoursAndScales) {
  TProgramSettingsView& view = Open();
  // The sheets of the GCode View and Service Servers pages by name, each on its own tab.
  const std::pair<const char*, const char*> sheets[] = {{"GeneralTabSheet", "General"},
                                                        {"AnalysisAndSimulatorTabSheet", "Analysis && Simulation"},
                                                        {"ServiceServersFTPServerTabSheet", "FTP Server"},
                                                        {"ServiceServersAboutTabSheet", "About"}};
  for (const auto& [name, caption] : sheets) {
    QWidget* sheet = Widget<QWidget>(view, name);
    ASSERT_NE(sheet, nullptr) << name;
    // QTabWidget keeps its sheets in an inner stacked widget, so the tab widget is the grandparent
    // of a sheet.
    auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr) << name;
    // The doubled ampersand in the expected caption is Qt's way to write a literal one, and
    // tabText returns it doubled.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(sheet)), caption) << name;
  }
  // The sliders hold whole numbers. Line size and luminance count in tenths, so 25 reads "2.5 px"
  // and -125 reads "-12.5 %", while the tool tip size is shown as it is: 7 gives "7 px".
  const struct {
    const char* Bar;
    int Position;
    const char* Shown;
  } bars[] = {{"PathLineSize", 25, "2.5 px"},
              {"PathLineSize", 10, "1.0 px"},
              {"ToolTipSize", 7, "7 px"},
              {"BackgroundGradientLuminance", -125, "-12.5 %"},
              {"BackgroundGradientLuminance", 0, "0.0 %"}};
  for (const auto& b : bars) {
    Widget<QSlider>(view, QLatin1String(b.Bar) + "Edit")->setValue(b.Position);
    EXPECT_EQ(Text(view, QLatin1String(b.Bar) + "Value"), b.Shown) << b.Bar;
  }
  EXPECT_EQ(S().BackgroundGradientLuminance, 0);
  EXPECT_EQ(S().ToolTipSize, 7);

  // A colour of the editor list changes that one field and the preview at once.
  const TThemeSettings before = S();
  // The item chosen here decides which editor colour the one swatch below changes.
  Choose(view, "EditComboBox", 5);
  EXPECT_EQ(Widget<QComboBox>(view, "EditComboBox")->currentText(), "Comment");
  AnswerColor(QColor(255, 0, 0));
  PressSwatch("EditorDefineColorEdit");
  EXPECT_EQ(S().EditorCommentColor, 0x000000FFu);
  // The settings from before with one field changed: comparing the whole theme part also catches a
  // colour written into a neighbouring field.
  TThemeSettings expected = before;
  expected.EditorCommentColor = 0x000000FF;
  EXPECT_TRUE(static_cast<const TThemeSettings&>(S()) == expected);
  EXPECT_EQ(view.Frame()->GCodeEditor()->Highlighter()->color(gcsComment), QColor(255, 0, 0));
  // The list carries each colour as item data, which has to follow the change as the preview does.
  EXPECT_EQ(Widget<QComboBox>(view, "EditComboBox")->itemData(5).value<QColor>(), QColor(255, 0, 0));
  // A cancelled dialog changes nothing.
  view.Frame()->OnChooseColor = [](QWidget*, QColor&) { return false; };
  PressSwatch("ModelColorEdit");
  EXPECT_TRUE(static_cast<const TThemeSettings&>(S()) == expected);
  AnswerColor(QColor(0x10, 0x20, 0x30));
  PressSwatch("ModelColorEdit");
  // The bytes are turned round in storage: red 0x10 ends up lowest and blue 0x30 highest.
  EXPECT_EQ(S().ModelColor, 0x00302010u);

  // The font is stored by name; a name outside the list shows no item.
  Choose(view, "EditorFontNameEdit", 3);
  EXPECT_EQ(S().EditorFontName, "Hack Regular");
  S().EditorFontName = "Comic Sans";
  view.Frame()->UpdateObjects();
  // Index -1 is Qt's empty selection. Showing some other font instead would suggest a name that is
  // not stored.
  EXPECT_EQ(Widget<QComboBox>(view, "EditorFontNameEdit")->currentIndex(), -1);

  // A view outside the list shows "Front" and stays stored until one is picked.
  S().InitialView = TGCodeViewMode(40);
  view.Frame()->UpdateObjects();
  EXPECT_EQ(Widget<QComboBox>(view, "InitialViewEdit")->currentText(), "Front");
  EXPECT_EQ(int(S().InitialView), 40);

  // isHidden looks at the panel's own flag. isVisible would also be false merely because the page
  // or the window is not on screen.
  const auto shown = [&](const char* Panel) { return !view.Frame()->FindComponent(Panel)->isHidden(); };
  S().RVColorMode = rvcmSpectral;
  S().RZColorMode = TRZColorMode(5);  // any value but 1 is spectral
  view.Frame()->UpdateObjects();
  EXPECT_TRUE(shown("RVSpectrumPanel"));
  EXPECT_FALSE(shown("RVGradientPanel"));
  Choose(view, "RVColorMode", 1);
  EXPECT_EQ(S().RVColorMode, rvcmGradient);
  EXPECT_FALSE(shown("RVSpectrumPanel"));
  EXPECT_TRUE(shown("RVGradientPanel"));
  // The two colour modes are independent: choosing the gradient for RV must leave the RZ panels as
  // they were.
  EXPECT_TRUE(shown("RZSpectrumPanel"));

  // The operator's change of a spectrum range goes into its own two fields.
  auto* spectrum = dynamic_cast<TSpectraFrame*>(view.Frame()->FindComponent("RZSpectraFrame"));
  ASSERT_NE(spectrum, nullptr);
  // Remembered to show that the RZ frame does not write into the RV fields, which have the same
  // kind of range.
  const int32_t rvMin = S().RVWavelengthMin;
  spectrum->WavelengthMinEdit()->setValue(450);
  EXPECT_EQ(S().RZWavelengthMin, 450);
  // The maximum was not touched, so the stored value has to agree with what the frame shows.
  EXPECT_EQ(S().RZWavelengthMax, spectrum->WavelengthMax());
  EXPECT_EQ(S().RVWavelengthMin, rvMin);

  // On and off again: after the second click the field and its unit must be disabled once more.
  Click(view, "SetPointsForBlockEdit");
  Click(view, "SetPointsForBlockEdit");
  EXPECT_FALSE(IsEnabled(view, "PointsForBlockEdit"));
  EXPECT_FALSE(IsEnabled(view, "PointsForBlockUnit"));
}

TEST_F(ViewPages, ThemesSaveLoadOlderVersionsAndRefusals) {
  QTemporaryDir dir;
  TProgramSettingsView& view = Open();
  // One value each from the grid, the editor colours and the spectrum, so that different parts of
  // the theme take part in the round trip.
  S().GridSize = 12.5;
  S().EditorCommentColor = 0x000000FF;
  S().RZWavelengthMin = 420;
  const TThemeSettings saved = S();
  const QString theme = dir.filePath("mine.vth");
  ASSERT_TRUE(view.Frame()->SaveTheme(theme));
  EXPECT_TRUE(ReadAll(theme).contains("<theme_manager version=\"12\">"));

  // Changed after saving, so that loading has something to restore. The unit mode is changed as
  // well and must survive the load, since a theme does not carry it.
  S().GridSize = 1;
  S().EditorCommentColor = 0;
  S().UnitsMode = unmdINCH;  // not in a theme
  ASSERT_TRUE(view.Frame()->LoadTheme(theme));
  EXPECT_TRUE(static_cast<const TThemeSettings&>(S()) == saved);
  EXPECT_EQ(S().UnitsMode, unmdINCH);
  // 12.5 mm divided by 25.4 is 0.49213, shown with four decimals. The test does not call
  // UpdateObjects, so LoadTheme has to refresh the controls itself.
  EXPECT_EQ(Text(view, "GridSizeEdit"), "0.4921");  // shown in inches at once

  // An older theme: scaled integers of version 8.
  const QString older = dir.filePath("older.vth");
  // In this version the grid size is stored in hundredths, so 250 becomes 2.5. The line size
  // counts in tenths, as on the slider, so 22 reads "2.2 px".
  ASSERT_TRUE(WriteText(older,
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<theme_manager "
                        "version=\"8\"><gcode_viewer><general grid_size=\"250\" "
                        "path_line_size=\"22\"/></gcode_viewer></theme_manager>"));
  ASSERT_TRUE(view.Frame()->LoadTheme(older));
  EXPECT_EQ(S().GridSize, 2.5);
  EXPECT_EQ(Text(view, "PathLineSizeValue"), "2.2 px");

  // Files that are no theme leave every value, without a box.
  const TThemeSettings now = S();
  const QString notTheme = dir.filePath("settings.xml");
  // Well-formed, and with a grid size in a familiar place, but under another root element: the
  // root has to be checked before any value is taken.
  ASSERT_TRUE(WriteText(notTheme,
                        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<program_settings version=\"13\"><general "
                        "grid_size=\"3\"/></program_settings>"));
  const QString broken = dir.filePath("broken.vth");
  // Cut off in the middle of an attribute, after a valid root, so recognising the root alone is
  // not enough to accept the file.
  ASSERT_TRUE(WriteText(
      broken,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<theme_manager version=\"12\"><gcode_viewer><general grid_size="));
  Env.Boxes.Errors.clear();
  for (const QString& file : {notTheme, broken, dir.filePath("missing.vth")}) {
    EXPECT_FALSE(view.Frame()->LoadTheme(file)) << file.toStdString();
    // The whole theme part is compared, so a load that stopped halfway would be noticed.
    EXPECT_TRUE(static_cast<const TThemeSettings&>(S()) == now);
  }
  EXPECT_TRUE(Env.Boxes.Errors.empty());

  // A save that fails says so.
  EXPECT_FALSE(view.Frame()->SaveTheme(dir.filePath("no/such/folder/mine.vth")));
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_EQ(Env.Boxes.Errors[0].Title, "Theme Save");
  EXPECT_TRUE(Env.Boxes.Errors[0].Content.contains("no/such/folder/mine.vth"));

  // The buttons open their dialogs in the user data folder; Save adds the extension.
  QStringList asked;
  // The title tells the two dialogs apart. For loading, the empty name stands for a cancelled
  // dialog, so that click changes nothing.
  view.Frame()->OnChooseFile = [&](QWidget*, const QString& Title, const QString& Folder, const QString&, bool) {
    asked << Title + " " + Folder;
    return Title == "Theme Save" ? dir.filePath("by_button") : QString();
  };
  Click(view, "SaveTheme");
  Click(view, "LoadTheme");
  EXPECT_EQ(asked, QStringList({"Theme Save " + M().UserDataPath(), "Theme Load " + M().UserDataPath()}));
  // The dialog answered "by_button" without an extension.
  EXPECT_TRUE(QFile::exists(dir.filePath("by_button.vth")));
}

TEST_F(ViewPages, ThePagesGoThroughSaveIntoBothFilesAndBack) {
  ASSERT_TRUE(BoardState("idle"));
  QTemporaryDir root;
  TServiceModuleUi ui(M());
  // The module gets no servers manager: the server settings are only edited and saved here, and
  // nothing is started.
  TServiceDataModule module(M(), nullptr, &ui);
  const QString locale = GNURetranslateManager().CurrentLocaleName();
  // Nothing runs yet at this point. The function is registered for the window that ShowUI opens
  // further down and works in it while ShowUI is waiting.
  InWindow<TProgramSettingsView>([&](TProgramSettingsView& view) {
    // In each group the enabling box is clicked before its fields are filled, because the fields
    // are disabled until then.
    Click(view, "FTPServerEnabledEdit");
    Type(view, "FTPServerListenPortEdit", "2121");
    Type(view, "FTPServerPasswordEdit", "ftp-secret");
    Type(view, "FTPServerRootFolderEdit", root.path());
    Click(view, "APIServerEnabledEdit");
    Click(view, "APIServerSecurityPolicyTLSv1_3Edit");
    Click(view, "OPCUAServerEnabledEdit");
    Click(view, "OPCUAServerSPNoneEnabledEdit");
    Click(view, "ProgrammedSpeedCustomizedEdit");
    Type(view, "ProgrammedSpeedFactorEdit", "0.000000000001");
    Type(view, "ProgrammedSpeedDecimalsEdit", "2");
    Type(view, "ProgrammedSpeedCustomUnitsEdit", "rev/min");
    Click(view, "TorchVisibleEdit");
    Click(view, "Macro2VisibleEdit");
    Type(view, "Macro2FileNameEdit", " clean ");
    // Commands are visible to begin with, so this click hides them, while the torch and the plasma
    // override start hidden and are switched on. Both directions are thus saved.
    Click(view, "ShowMDICommandsVisibleEdit");
    Click(view, "PlasmaPowerOverrideVisibleEdit");
    Type(view, "IPCameraIPHostEdit", " 192.168.0 .132 ");
    Type(view, "IPCameraPasswordEdit", "cam-secret");
    Choose(view, "IPCameraVideoFormat", 0);
    Widget<QSlider>(view, "PathLineSizeEdit")->setValue(25);
    Choose(view, "RZColorMode", 1);
    Choose(view, "EditorFontNameEdit", 0);
    view.Frame()->OnChooseColor = [](QWidget*, QColor& Chosen) {
      Chosen = QColor(255, 0, 0);
      return true;
    };
    view.Frame()->ColorMouseDown(view.Frame()->FindComponent("RVGradientColorMax"));
    // Saving ends the window, which lets ShowUI return with sdrs_OK.
    view.SaveButton()->click();
  });
  EXPECT_EQ(module.ShowUI(sdlg_ProgramSettings), sdrs_OK);
  EXPECT_TRUE(Env.Boxes.Errors.empty());

  const QString xml = M().MachinePath() + "velmoracnc1.xml";
  const QByteArray text = ReadAll(xml);
  EXPECT_FALSE(text.contains("ftp-secret"));  // passwords are stored protected
  EXPECT_FALSE(text.contains("cam-secret"));
  TProgramSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromMemento(LoadServiceDesktopFile(xml)));
  // The same checks run on a fresh copy read from the file and on the settings of the running
  // program, since Save has to update both.
  for (TProgramSettings* s : {&reloaded, M().ProgramSettings()}) {
    EXPECT_TRUE(s->FTPServerEnabled);
    EXPECT_EQ(s->FTPServerListenPort, 2121);
    EXPECT_EQ(s->FTPServerPassword, "ftp-secret");
    // The folder was typed without a slash, and the completed form is what must be stored.
    EXPECT_EQ(s->FTPServerRootFolder, root.path() + "/");
    EXPECT_EQ(s->APIServerSecurityPolicy, cnsp_sslvTLSv1_3);
    EXPECT_TRUE(s->OPCUAServerSPNoneEnabled);
    EXPECT_EQ(s->ProgrammedSpeedFactor, 1e-12);
    EXPECT_EQ(s->ProgrammedSpeedDecimals, 2);
    EXPECT_TRUE(s->TorchVisible);
    EXPECT_EQ(s->Macro2FileName, "clean");
    EXPECT_FALSE(s->ShowMDICommandsVisible);
    EXPECT_TRUE(s->PlasmaPowerOverrideVisible);
    EXPECT_EQ(s->IPCameraIPHost, "192.168.0.132");
    EXPECT_EQ(s->IPCameraPassword, "cam-secret");
    EXPECT_EQ(s->IPCameraVideoFormat, camfMJPEG);
    // Stored as the slider's whole number, in tenths of a pixel, not as 2.5.
    EXPECT_EQ(s->PathLineSize, 25);
    EXPECT_EQ(s->RZColorMode, rzcmGradient);
    EXPECT_EQ(s->EditorFontName, "Cascadia Mono");
    EXPECT_EQ(s->RVGradientColorMax, 0x000000FFu);
  }
  TMessagesManager messages;
  // Read into a separate manager, so that the texts checked come from the file and not from
  // memory.
  ASSERT_TRUE(messages.LoadFromFile(M().MachinePath() + "velmoracnc1.ini"));
  EXPECT_EQ(messages.GetValue(locale, "DRO_ProgrammedSpeed_Units"), "rev/min");
  // The comparison covers the whole catalogue: the file and the running program must not differ in
  // any text after Save.
  EXPECT_TRUE(messages.IsEqualTo(*M().MessagesManager()));
}
