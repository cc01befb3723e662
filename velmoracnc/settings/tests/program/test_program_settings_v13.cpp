// The current element (version 13): every attribute written and read back, in the exact order of elements and
// attributes, and the load failures and tolerances.
#include "ProgramSettingsTestUtils.h"

#include "vxProgramSettingsSecrets.h"

#include <QFile>

#include <cmath>
#include <iterator>

namespace {

// The fixture holds every attribute of version 13, in the written order, each with a value other than its default.
TEST(ProgramSettingsV13, EveryAttributeRoundTripsInTheWrittenOrder) {
  // The fixture is read as plain text as well as loaded, so the expected order comes from the file
  // itself and not from the loader under test.
  QFile fixture(FixturePath("program_settings_v13.xml"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  const std::vector<TElementEntry> expected = ProgramSettingsElements(QString::fromUtf8(fixture.readAll()));

  TProgramSettings settings;
  ASSERT_TRUE(settings.LoadFromMemento(LoadFixture("program_settings_v13.xml")));
  EXPECT_TRUE(settings.LoadWarnings().isEmpty()) << settings.LoadWarnings().join('\n').toStdString();
  const std::vector<TElementEntry> written = ProgramSettingsElements(SavedText(settings));
  // A default object writes the same elements in the same places, so one pair of indexes, i for
  // the element and k for the attribute, addresses the same setting in all three lists.
  const std::vector<TElementEntry> defaults = ProgramSettingsElements(SavedText(TProgramSettings()));

  // These sizes are asserted, not just expected, because the loop indexes all three lists by the
  // fixture's length.
  ASSERT_EQ(written.size(), expected.size());
  ASSERT_EQ(defaults.size(), expected.size());
  size_t attributes = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].Path.toStdString());
    ASSERT_EQ(written[i].Path, expected[i].Path);
    ASSERT_EQ(written[i].Attributes.size(), expected[i].Attributes.size());
    for (size_t k = 0; k < expected[i].Attributes.size(); ++k) {
      const auto& [key, text] = expected[i].Attributes[k];
      SCOPED_TRACE(key.toStdString());
      // Comparing keys position by position is what checks the order; a lookup by name would
      // accept attributes written in any order.
      EXPECT_EQ(written[i].Attributes[k].first, key);
      // The version is fixed by the format and equals the default's, so it would fail the
      // difference check below. It is not counted either.
      if (key == "version") continue;
      // A value equal to the default would not show that the attribute was read.
      EXPECT_NE(defaults[i].Attributes[k].second, text);
      const QString& saved = written[i].Attributes[k].second;
      // The fixture holds these two in clear text, which the load accepts without a warning, but
      // the save protects them. The saved text is therefore decrypted under its own attribute name
      // before it is compared.
      if (key == "ftp_server_password" || key == "password") {
        QString plain;
        EXPECT_TRUE(UnprotectSecret(saved, key, plain));
        EXPECT_EQ(plain, text);
      } else {
        EXPECT_EQ(saved, text);
      }
      ++attributes;
    }
  }
  // The count leaves out the version attributes. An attribute added to the format must also enter
  // the fixture, with a value other than its default, and this number must rise with it.
  EXPECT_EQ(attributes, 360u);
  EXPECT_EQ(written.front().Attributes.front(), std::make_pair(QStringLiteral("version"), QStringLiteral("13")));

  // Values whose stored text is not their plain decimal.
  EXPECT_EQ(settings.FloatPanelsBorderColor, 0xFF000014u);
  EXPECT_EQ(settings.EditorBackgroundInRunColor, 0xFF000005u);
  EXPECT_EQ(settings.FTPServerPassword, "Ftp&Secret1");
  EXPECT_EQ(settings.IPCameraPassword, "Cam<Pass>2");
  EXPECT_EQ(settings.InitialView, gcvm_CustomView3);
  EXPECT_EQ(settings.APIServerSecurityPolicy, cnsp_sslvTLSv1_3);
  EXPECT_FLOAT_EQ(settings.SceneCameraViewInfo03.CameraY, -4.25f);
  EXPECT_TRUE(settings.SceneCameraViewInfo04.Active);
  EXPECT_EQ(settings.AccessLevelManager->GetInfoFromID(2)->Level, alvl_Installer);
  EXPECT_EQ(settings.AccessLevelManager->GetInfoFromID(9)->Level, alvl_Technical);

  // Read back, the written element gives the same object.
  TProgramSettings again;
  IMementoPtr root = CreateXMLMemento("root");
  ASSERT_TRUE(settings.SaveToMemento(root));
  ASSERT_TRUE(again.LoadFromMemento(root));
  // The cast limits the comparison to the fields base. The access levels live in their manager and
  // are checked separately below.
  EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(again) == settings);
  EXPECT_EQ(again.AccessLevelManager->GetInfoFromID(2)->Level, alvl_Installer);
  // The level passwords have to survive the round trip too, not just the level of each feature.
  EXPECT_TRUE(again.AccessLevelManager->IsLevelPassword(alvl_Technical, "1111"));
}

// The root element's own path has no slash, and its direct children appear by bare name, so both
// pass the filter, while a deeper path such as "gcode_view/colors" is dropped. A new top-level
// element must be added to this list at its written place.
TEST(ProgramSettingsV13, AccessLevelsStandBetweenCameraViewAndCustomValues) {
  QStringList top;
  for (const TElementEntry& e : ProgramSettingsElements(SavedText(TProgramSettings())))
    if (!e.Path.contains('/')) top.append(e.Path);
  EXPECT_EQ(top, QStringList({"program_settings", "general", "controls", "compiler", "work_orders", "service_servers",
                              "connection", "dro_view", "gcode_view", "top_toolbar", "left_toolbar", "overrides_view",
                              "camera_view", "access_levels", "custom_values", "scene_camera_views_info"}));
}

TEST(ProgramSettingsV13, ElementsThatCannotBeReadGiveFalseAndTheDefaults) {
  const TProgramSettings defaults;
  struct TCase {
    const char* Name;
    const char* Xml;
  };
  // Each case carries units_mode="1", which is inch, so a loader that read the settings before it
  // checked the version would leave a visible trace. Version 14 is one above the current 13: newer
  // elements are refused, not read in part.
  const TCase cases[] = {
      {"no version", R"(<r><program_settings><general units_mode="1"/></program_settings></r>)"},
      {"version 0", R"(<r><program_settings version="0"><general units_mode="1"/></program_settings></r>)"},
      {"version 14", R"(<r><program_settings version="14"><general units_mode="1"/></program_settings></r>)"},
      {"version -1", R"(<r><program_settings version="-1"><general units_mode="1"/></program_settings></r>)"},
      {"version abc", R"(<r><program_settings version="abc"><general units_mode="1"/></program_settings></r>)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProgramSettings settings;
    // The object is changed before the load, so the checks below show that a failed load resets it
    // to the defaults instead of leaving the former values in place.
    settings.UnitsMode = unmdINCH;
    settings.AccessLevelManager->GetInfoFromID(1)->Level = alvl_Installer;
    EXPECT_FALSE(settings.LoadFromMemento(FromXml(c.Xml)));
    EXPECT_TRUE(settings.LastLoadFailed());
    EXPECT_FALSE(settings.LoadWarnings().isEmpty());
    EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(settings) == defaults);
    // The fields comparison does not stand in for the access levels, so their reset is checked on
    // the manager: the full set of 11 features, with feature 1 back at end user.
    EXPECT_EQ(settings.AccessLevelManager->Count(), 11);
    EXPECT_EQ(settings.AccessLevelManager->GetInfoFromID(1)->Level, alvl_EndUser);
  }
  TProgramSettings settings;
  // A null memento counts as a failed load, just like an unreadable version.
  EXPECT_FALSE(settings.LoadFromMemento(nullptr));
  EXPECT_TRUE(settings.LastLoadFailed());
  // A good load clears the failure.
  EXPECT_TRUE(settings.LoadFromMemento(FromXml(R"(<r><program_settings version="13"/></r>)")));
  EXPECT_FALSE(settings.LastLoadFailed());
}

TEST(ProgramSettingsV13, EmptyElementsLoadTheDefaultsWithTheViewsInactive) {
  // A root without any program_settings element loads successfully with the defaults, unlike an
  // element that is present but has no version, which fails.
  for (const char* xml : {R"(<r><program_settings version="13"/></r>)", R"(<r/>)"}) {
    SCOPED_TRACE(xml);
    TProgramSettings settings;
    // Set beforehand so that the test shows a load clearing a view the document does not mention,
    // rather than merging into the old state.
    settings.SceneCameraViewInfo02.Active = true;
    ASSERT_TRUE(settings.LoadFromMemento(FromXml(xml)));
    EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(settings) == TProgramSettings());
    EXPECT_FALSE(settings.SceneCameraViewInfo02.Active);
  }
}

// A value that cannot be taken (an ordinal outside its type, text that is no number) costs only its own setting; the
// rest of the element loads and the load succeeds.
TEST(ProgramSettingsV13, UnusableValuesKeepOnlyTheirOwnDefault) {
  const TProgramSettings defaults;
  TProgramSettings settings;
  // The bad numbers are chosen to expose silent wrapping: 257 cut to eight bits would be 1, and
  // 4294967296, which is 2 to the power of 32, cut to 32 bits would be 0. Both would look like
  // valid values.
  ASSERT_TRUE(settings.LoadFromMemento(FromXml(R"(<r><program_settings version="13">
        <general units_mode="1" check_changed_file_action="4" page_at_control_software_opening="257"
                 file_list_sort_mode="-1" gantry_axes_visible="TRUE"/>
        <compiler mapd_axis_x="nan" mapd_axis_y="1.5.2" arc_radius_tollerance="" infinite_loop_threshold="99"/>
        <service_servers api_server_listen_port="80x" ftp_server_listen_port="2121" api_server_security_policy="3"/>
        <gcode_view><colors model="4294967296" grid="-1"/></gcode_view>
        </program_settings></r>)")));
  EXPECT_FALSE(settings.LastLoadFailed());
  EXPECT_EQ(settings.UnitsMode, unmdINCH);
  EXPECT_EQ(settings.CheckChangedFileAction, defaults.CheckChangedFileAction);
  EXPECT_EQ(settings.PageAtControlSoftwareOpening, defaults.PageAtControlSoftwareOpening);
  EXPECT_EQ(settings.FileListSortMode, defaults.FileListSortMode);
  // The upper-case spelling is accepted as a boolean and gives no warning.
  EXPECT_TRUE(settings.GantryAxesVisible);
  // "nan" is a usable value for a floating-point setting and is stored, whereas "1.5.2" and the
  // empty text are not numbers and leave the default.
  EXPECT_TRUE(std::isnan(settings.MAPDAxisX));
  EXPECT_EQ(settings.MAPDAxisY, defaults.MAPDAxisY);
  EXPECT_EQ(settings.ArcRadiusTolerance, defaults.ArcRadiusTolerance);
  EXPECT_EQ(settings.InfiniteLoopThreshold, 99);
  EXPECT_EQ(settings.APIServerListenPort, defaults.APIServerListenPort);
  EXPECT_EQ(settings.FTPServerListenPort, 2121);
  EXPECT_EQ(settings.APIServerSecurityPolicy, defaults.APIServerSecurityPolicy);
  EXPECT_EQ(settings.ModelColor, defaults.ModelColor);  // above the 32-bit range
  // A colour may be stored as a negative signed number: -1 has all 32 bits set. The same -1 is
  // refused for file_list_sort_mode, where it is an ordinal.
  EXPECT_EQ(settings.GridColor, 0xFFFFFFFFu);

  // Each setting that kept its default is named in the warnings, and only those.
  const QString warnings = settings.LoadWarnings().join('\n');
  // The warnings name a setting by its path below program_settings. The size check after the loop
  // turns "all of these are named" into "nothing else is", so a newly refused value in the
  // document needs an entry here.
  const char* const kept[] = {"general/check_changed_file_action",
                              "general/page_at_control_software_opening",
                              "general/file_list_sort_mode",
                              "compiler/mapd_axis_y",
                              "compiler/arc_radius_tollerance",
                              "service_servers/api_server_listen_port",
                              "service_servers/api_server_security_policy",
                              "gcode_view/colors/model"};
  for (const char* key : kept) EXPECT_TRUE(warnings.contains(key)) << key;
  EXPECT_EQ(settings.LoadWarnings().size(), static_cast<qsizetype>(std::size(kept))) << warnings.toStdString();

  // Not-a-number is written "NAN".
  EXPECT_TRUE(SavedText(settings).contains(R"(mapd_axis_x="NAN")"));
}

// A view becomes active only when all of its attributes could be read, whatever its active
// attribute says. Coordinates read before the first unusable one are kept, and those after it stay
// 0.
TEST(ProgramSettingsV13, CameraViewsNeedAllSevenAttributes) {
  TProgramSettings settings;
  ASSERT_TRUE(settings.LoadFromMemento(FromXml(R"(<r><program_settings version="13">
        <scene_camera_views_info>
          <view_1 active="true" cx="1" cy="abc" cz="3" tx="4" ty="5" tz="6"/>
          <view_2 active="true" cx="1" cy="2" cz="3" tx="4" ty="5"/>
          <view_3 active="true" cx="7" cy="8" cz="9" tx="10" ty="11" tz="12"/>
        </scene_camera_views_info></program_settings></r>)")));
  // Reading stops at cy="abc": X is already 1, but Z stays 0 although cz="3" is valid.
  const auto& v1 = settings.SceneCameraViewInfo01;
  EXPECT_FALSE(v1.Active);
  EXPECT_EQ(v1.CameraX, 1.0f);
  EXPECT_EQ(v1.CameraY, 0.0f);
  EXPECT_EQ(v1.CameraZ, 0.0f);
  // Here the last attribute, tz, is missing. Everything before it was read, so TargetY is 5, yet
  // the view stays inactive.
  const auto& v2 = settings.SceneCameraViewInfo02;
  EXPECT_FALSE(v2.Active);
  EXPECT_EQ(v2.TargetY, 5.0f);
  EXPECT_EQ(v2.TargetZ, 0.0f);
  EXPECT_TRUE(settings.SceneCameraViewInfo03.Active);
  EXPECT_EQ(settings.SceneCameraViewInfo03.TargetZ, 12.0f);
  EXPECT_FALSE(settings.SceneCameraViewInfo04.Active);
  // One warning each for view_1 and view_2. The absent view_4 is simply inactive and gives none.
  EXPECT_EQ(settings.LoadWarnings().size(), 2);

  // A single-precision coordinate survives the double text unchanged.
  TProgramSettings source;
  // Values that suffer first if digits are lost: 0.1 and 1/3 have no exact binary form, -1e-7 is
  // tiny, and 3.4e38 lies close to the largest float. The comparison below is exact, with no
  // tolerance.
  source.SceneCameraViewInfo01 = {true, 0.1f, -1e-7f, 3.4e38f, 1.0f / 3.0f, 0, 0};
  TProgramSettings copy;
  IMementoPtr root = CreateXMLMemento("root");
  ASSERT_TRUE(source.SaveToMemento(root));
  ASSERT_TRUE(copy.LoadFromMemento(root));
  EXPECT_EQ(copy.SceneCameraViewInfo01, source.SceneCameraViewInfo01);
}

// The access_levels element is refused as a whole: feature 2 does not get the level the document
// asks for but falls back to end user. The refusal shows as a warning, and the load still succeeds
// with units_mode taken.
TEST(ProgramSettingsV13, RefusedAccessLevelsResetOnlyTheAccessLevels) {
  TProgramSettings settings;
  ASSERT_TRUE(settings.LoadFromMemento(FromXml(R"(<r><program_settings version="13">
        <general units_mode="1"/>
        <access_levels version="1"><general master_password="" l2_password="1" l3_password="2">
          <feature id="2" data="3"/></general></access_levels>
        </program_settings></r>)")));
  EXPECT_EQ(settings.UnitsMode, unmdINCH);
  EXPECT_EQ(settings.AccessLevelManager->Count(), 11);
  EXPECT_EQ(settings.AccessLevelManager->GetInfoFromID(2)->Level, alvl_EndUser);
  EXPECT_TRUE(settings.LoadWarnings().join('\n').contains("access_levels"));
}

// SaveToMemento appends an element and does not replace an existing one, while LoadFromMemento
// takes the first. A second save into the same root is therefore not seen by a load, so use a
// fresh root for each save.
TEST(ProgramSettingsV13, TwoSavesAppendTwoElementsAndTheFirstIsRead) {
  TProgramSettings first;
  first.UnitsMode = unmdINCH;
  TProgramSettings second;
  IMementoPtr root = CreateXMLMemento("root");
  ASSERT_TRUE(first.SaveToMemento(root));
  ASSERT_TRUE(second.SaveToMemento(root));
  EXPECT_EQ(root->GetChildren("program_settings").size(), 2u);
  TProgramSettings loaded;
  ASSERT_TRUE(loaded.LoadFromMemento(root));
  EXPECT_EQ(loaded.UnitsMode, unmdINCH);
  // Saving into a null memento reports false.
  EXPECT_FALSE(TProgramSettings().SaveToMemento(nullptr));
}

}  // namespace
