/*
 * Writes theme settings to XML and reads them back, checking that nothing is lost, half applied or
 * taken from a file it should not be taken from. A TThemeManager works on the settings object it
 * is given: saving reads the fields and loading overwrites them in place, so the tests look at the
 * object itself afterwards. FilledSettings supplies a state in which the colours differ from one
 * another, and Theme builds small documents of a chosen version around a piece of section text.
 * Attributes absent from a document keep the field's present value, which is why several tests
 * carry one settings object through a chain of loads and depend on their order.
 */
#include "TestSupport.h"
#include "vxThemeManager.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

namespace {

// Program settings hold the theme part plus fields of their own.
struct TFakeProgramSettings : TThemeSettings {
  // Stands for the fields a program adds beside the theme part; saving and loading a theme must
  // leave it alone.
  int32_t NotInTheme = 42;
};

// Gives the fields recognisable values, so that an attribute that is dropped or stored under
// another field's name shows up when the result is compared. A field added to TThemeSettings
// should get a value here too, or the round trip will not notice its loss.
TThemeSettings FilledSettings() {
  TThemeSettings s;
  s.GridSize = 12.5;
  s.GridZPosition = -3.25;
  s.InitialView = gcvm_ISO_3;
  s.SceneAntiAliasing = aa4xHQ;
  s.SceneNuanceMode = scnm_Fog;
  s.SceneShaderMode = scsm_Phong;
  s.ScanPointsColorMode = sccm_FullSpectrum;
  s.ScanMeshColorMode = sccm_FullSpectrum;
  s.HideTool = true;
  s.PathLineSize = 3;
  s.ToolTipSize = 7;
  s.ToolPathPreviewResolution = 0.05;
  s.SetPointsForBlock = true;
  s.PointsForBlock = 33;
  uint32_t c = 0x010203;
  // Each colour is 0x010101 above the one before, from 0x020304 for the first to 0x2F3031 for the
  // last of the 46. No two are equal, so two swapped colour attributes cannot cancel out.
  for (uint32_t* f : {&s.Toolxx0Color,
                      &s.Toolxx1Color,
                      &s.Toolxx2Color,
                      &s.Toolxx3Color,
                      &s.Toolxx4Color,
                      &s.Toolxx5Color,
                      &s.Toolxx6Color,
                      &s.Toolxx7Color,
                      &s.Toolxx8Color,
                      &s.Toolxx9Color,
                      &s.ModelColor,
                      &s.RapidMoveColor,
                      &s.GridColor,
                      &s.ToolColor,
                      &s.ToolTipColor,
                      &s.ScanAreaBlockColor,
                      &s.ScanPointsColor,
                      &s.ScanMeshColor,
                      &s.AxisTextColor,
                      &s.TCPAxesReferenceColor,
                      &s.UserMessageTextColor,
                      &s.FloatPanelsBorderColor,
                      &s.EditorBackgroundInEditColor,
                      &s.EditorBackgroundInRunColor,
                      &s.EditorBlockDeleteColor,
                      &s.EditorCommentColor,
                      &s.EditorIdentifierColor,
                      &s.EditorKeywordColor,
                      &s.EditorGCodeColor,
                      &s.EditorMCodeColor,
                      &s.EditorNOPColor,
                      &s.EditorNumberColor,
                      &s.EditorStringColor,
                      &s.EditorSymbolColor,
                      &s.EditorVariableColor,
                      &s.EditorActiveLineRunColor,
                      &s.EditorActiveLineEditColor,
                      &s.EditorActiveLineIconColor,
                      &s.EditorStartResumePointIconColor,
                      &s.RFThresholdColorLower,
                      &s.RFThresholdColorEqual,
                      &s.RFThresholdColorUpper,
                      &s.RVGradientColorMin,
                      &s.RVGradientColorMax,
                      &s.RZGradientColorMin,
                      &s.RZGradientColorMax})
    *f = (c += 0x010101);
  // The top byte is set, so the same 32 bits read as a signed number are -16777201, the text
  // expected in the saved file.
  s.BackgroundColor = 0xFF00000F;  // a system colour
  // The space and the letter outside ASCII make the file name depend on the encoding used for
  // writing and reading.
  s.BackgroundFileName = QStringLiteral("/home/op/Hintergrund \u00e4.png");
  s.BackgroundGradientLuminance = -20;
  s.EditorFontName = QStringLiteral("DejaVu Sans Mono");
  s.EditorFontSize = 11;
  s.EditorTabSize = 4;
  s.RFThreshold = 80;
  s.RVColorMode = rvcmGradient;
  s.RVWavelengthMin = 400;
  s.RVWavelengthMax = 700;
  s.RZColorMode = rzcmGradient;
  s.RZWavelengthMin = 410;
  s.RZWavelengthMax = 690;
  return s;
}

// A theme file of the given version with the given sections inside gcode_viewer.
IMementoPtr Theme(int Version, const QString& Sections, const QString& Root = QStringLiteral("theme_manager")) {
  // Sections is filled in last, so a percent sign inside it is not taken for a placeholder. Text
  // that does not parse should give a null memento, which the callers rule out first.
  return TXMLMemento::CreateFromString(
      QStringLiteral("<%1 version=\"%2\"><gcode_viewer>%3</gcode_viewer></%1>").arg(Root).arg(Version).arg(Sections));
}

}  // namespace

TEST(Themes, Version12SavesAndLoadsEveryField) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mine.vth"));
  TFakeProgramSettings source;
  // Assigns the theme part only; NotInTheme keeps its 42.
  static_cast<TThemeSettings&>(source) = FilledSettings();
  ASSERT_TRUE(TThemeManager(source).SaveToFile(path));

  // The raw bytes are compared, not a parsed document, because the byte order mark, the CR LF line
  // ends, the indentation and the attribute order are part of the format being pinned.
  const QByteArray text = ReadAll(path);
  EXPECT_TRUE(
      text.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<theme_manager version=\"12\">"
                      "\r\n  <gcode_viewer>\r\n    <general grid_size=\"12.5\" grid_z_position=\"-3.25\" "
                      "initial_view=\"8\""));
  EXPECT_TRUE(text.contains("background=\"-16777201\""));  // a system colour is a negative number
  EXPECT_TRUE(text.contains("<analysis_and_simulation rf_threshold=\"80\""));
  // Files up to version 9 carry the misspelt editor_mocde_color; a version 12 file must hold the
  // right spelling only.
  EXPECT_FALSE(text.contains("mocde"));

  TFakeProgramSettings target;
  // 7 differs from the default 42 that the source still holds, so a load that reset or copied this
  // field would be seen.
  target.NotInTheme = 7;
  ASSERT_TRUE(TThemeManager(target).LoadFromFile(path));
  EXPECT_TRUE(static_cast<const TThemeSettings&>(target) == FilledSettings());
  EXPECT_EQ(target.BackgroundColor, 0xFF00000Fu);
  EXPECT_EQ(target.NotInTheme, 7);  // fields outside the theme are untouched
}

// A load is all or nothing: if any value cannot be converted, the values read before it must not
// reach the settings either.
TEST(Themes, BadFilesChangeNothing) {
  const TThemeSettings original = FilledSettings();
  const QString general = QStringLiteral("<general path_line_size=\"99\"/>");
  // The text names the case in failure messages; the memento is the document to be refused.
  struct Case {
    const char* what;
    IMementoPtr memento;
  };
  // Most cases carry a valid path_line_size of 99, while the settings hold 3. In "integer text" it
  // precedes the bad attribute, and in "colour text" the bad value sits in a later section, so
  // fields written as they are read would leave a 99 behind. The version 8 case fails because that
  // version stores grid_size as a scaled integer, and "2.5" is not one.
  const Case cases[] = {
      {"root in other case", Theme(12, general, QStringLiteral("Theme_Manager"))},
      {"version 13", Theme(13, general)},
      {"version 0", Theme(0, general)},
      {"no version", TXMLMemento::CreateFromString(QStringLiteral("<theme_manager><gcode_viewer>") + general +
                                                   QStringLiteral("</gcode_viewer></theme_manager>"))},
      {"version text", TXMLMemento::CreateFromString(QStringLiteral("<theme_manager version=\"x\"/>"))},
      {"integer text", Theme(12, QStringLiteral("<general path_line_size=\"99\" tool_tip_size=\"big\"/>"))},
      {"double text", Theme(12, QStringLiteral("<general path_line_size=\"99\" grid_size=\"1,5\"/>"))},
      {"scaled double in v8", Theme(8, QStringLiteral("<general path_line_size=\"99\" grid_size=\"2.5\"/>"))},
      {"colour text", Theme(12, general + QStringLiteral("<colors grid=\"FF00FF\"/>"))},
  };
  for (const Case& c : cases) {
    // The document itself must parse, so that the refusal below comes from the theme manager and
    // not from a null memento.
    ASSERT_TRUE(c.memento) << c.what;
    // Every case starts from its own copy, so one failure cannot spoil the next comparison.
    TThemeSettings s = original;
    EXPECT_FALSE(TThemeManager(s).LoadFromMemento(c.memento)) << c.what;
    EXPECT_TRUE(s == original) << c.what;
  }
  TThemeSettings s = original;
  EXPECT_FALSE(TThemeManager(s).LoadFromFile(QStringLiteral("/nonexistent/theme.vth")));
  EXPECT_TRUE(s == original);
}

TEST(Themes, OlderVersionsConvert) {
  // Scaled integers up to version 8, doubles from version 9.
  TThemeSettings s = FilledSettings();
  // The stored integers are divided on loading: 250 / 100 = 2.5, -1500 / 1000 = -1.5 and 20 / 1000
  // = 0.02. The two scales differ, so a shared divisor would be wrong.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(
      8, QStringLiteral("<General grid_size=\"250\" grid_z_position=\"-1500\" toolpath_preview_resolution=\"20\"/>"))));
  EXPECT_EQ(s.GridSize, 2.5);  // section names match in any case
  EXPECT_EQ(s.GridZPosition, -1.5);
  EXPECT_EQ(s.ToolPathPreviewResolution, 0.02);
  // The same text "250" is a plain double from version 9 on and must not be divided.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(9, QStringLiteral("<general grid_size=\"250\"/>"))));
  EXPECT_EQ(s.GridSize, 250.0);
  // A marker value that the version 1 load has to leave in place.
  s.ToolPathPreviewResolution = 9;
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(1, QStringLiteral("<general toolpath_preview_resolution=\"20\" "
                                                                       "scene_shader_mode=\"1\"/>"))));
  EXPECT_EQ(s.ToolPathPreviewResolution, 9.0);  // version 1 has no such attribute

  // The misspelt M-code colour up to version 9, the right name from 10.
  s.EditorMCodeColor = 1;
  const QString both = QStringLiteral("<editor editor_mcode_color=\"5\"/>");
  // The right spelling is not looked for in version 9, so the marker 1 stays.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(9, both)));
  EXPECT_EQ(s.EditorMCodeColor, 1u);
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(9, QStringLiteral("<editor editor_mocde_color=\"6\"/>"))));
  EXPECT_EQ(s.EditorMCodeColor, 6u);
  // From version 10 the misspelt name is ignored, and the 6 from the previous load remains.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(10, QStringLiteral("<editor editor_mocde_color=\"7\"/>"))));
  EXPECT_EQ(s.EditorMCodeColor, 6u);
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(10, both)));
  EXPECT_EQ(s.EditorMCodeColor, 5u);

  // One editor background in version 4 sets only the editing background; ignored from version 5.
  s.EditorBackgroundInEditColor = 1;
  s.EditorBackgroundInRunColor = 2;
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(4, QStringLiteral("<editor editor_background_color=\"9\"/>"))));
  EXPECT_EQ(s.EditorBackgroundInEditColor, 9u);
  EXPECT_EQ(s.EditorBackgroundInRunColor, 2u);
  // The 9 from the version 4 load stays, because a version 5 file is searched for other names.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(5, QStringLiteral("<editor editor_background_color=\"3\"/>"))));
  EXPECT_EQ(s.EditorBackgroundInEditColor, 9u);
  // Version 3 has no editor section at all.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(3, QStringLiteral("<editor editor_font_size=\"30\"/>"))));
  // The size is still the one from FilledSettings, 11.
  EXPECT_NE(s.EditorFontSize, 30);

  // Velocity and feed-threshold names of versions 3 to 6, the rv_/rf_ names from 7.
  const QString old = QStringLiteral(
      "<analysis_and_simulation velocity_color_mode=\"0\" velocity_wavelength_min=\"380\" "
      "velocity_gradient_color_max=\"-16777201\" rf_feed_threshold=\"55\" "
      "rf_feed_threshold_color_upper=\"255\"/>");
  // The old names land in the RV and RF fields. Mode 0 turns the gradient set by FilledSettings
  // into spectral, and the negative text becomes the unsigned colour 0xFF00000F again.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(6, old)));
  EXPECT_EQ(s.RVColorMode, rvcmSpectral);
  EXPECT_EQ(s.RVWavelengthMin, 380);
  EXPECT_EQ(s.RVGradientColorMax, 0xFF00000Fu);
  EXPECT_EQ(s.RFThreshold, 55);
  EXPECT_EQ(s.RFThresholdColorUpper, 255u);
  // Version 3 knows the velocity names but not the feed threshold, so 390 is taken and 66 is not.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(
      Theme(3, QStringLiteral("<analysis_and_simulation velocity_wavelength_min=\"390\" rf_feed_threshold=\"66\"/>"))));
  EXPECT_EQ(s.RVWavelengthMin, 390);
  EXPECT_EQ(s.RFThreshold, 55);  // feed threshold only from version 4
  // The same text that worked for version 6 now changes nothing: 380 is in it, but the 390 of the
  // previous load stays.
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(Theme(7, old)));
  EXPECT_EQ(s.RVWavelengthMin, 390);  // old names are not read from version 7
}

// Odd but convertible values do not make a load fail: they are reduced, read as false or passed
// over, and the load still reports success.
TEST(Themes, ValueForms) {
  TThemeSettings s = FilledSettings();
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(
      Theme(12, QStringLiteral("<general hide_tool=\"TRUE\" set_points_for_block=\"1\" initial_view=\"257\" "
                               "scene_anti_aliasing=\"200\"/>"))));
  EXPECT_TRUE(s.HideTool);
  // Only the word "true" counts as true, so "1" switches off the flag that FilledSettings had set.
  EXPECT_FALSE(s.SetPointsForBlock);
  EXPECT_EQ(s.InitialView, gcvm_Back);     // the low 8 bits of 257
  EXPECT_EQ(s.SceneAntiAliasing, aa4xHQ);  // outside the enumeration: not taken

  // Root and version without gcode_viewer: loads and changes nothing.
  const TThemeSettings before = s;
  ASSERT_TRUE(TThemeManager(s).LoadFromMemento(
      TXMLMemento::CreateFromString(QStringLiteral("<theme_manager version=\"12\"/>"))));
  EXPECT_TRUE(s == before);

  // A scrambled theme file is read too.
  QTemporaryDir dir;
  IMementoPtr root = CreateXMLMemento(QStringLiteral("theme_manager"));
  TThemeSettings filled = FilledSettings();
  ASSERT_TRUE(TThemeManager(filled).SaveToMemento(root));
  const QString path = dir.filePath(QStringLiteral("s.vth"));
  // The last argument asks for the scrambled form. LoadFromFile gets no such hint and has to
  // recognise it from the content.
  ASSERT_TRUE(AsPersistable(root)->SaveToFile(path, MementoEncodingUTF8, true));
  TThemeSettings loaded;
  ASSERT_TRUE(TThemeManager(loaded).LoadFromFile(path));
  EXPECT_TRUE(loaded == filled);
}
