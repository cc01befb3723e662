// Elements of versions 1 to 12 (and the legacy layout without a "program_settings" element), written by hand from
// the layouts of those versions: each loads to the values its version stores, its renamed and misspelt keys
// included, and ignores what its version does not hold.
#include "ProgramSettingsTestUtils.h"

#include "vxProgramSettingsLayout.h"
#include "vxProgramSettingsSecrets.h"

#include <functional>
#include <set>

namespace {

// Loads one fixture per stored version and passes the result to a check function written for that
// version, then tests rules that the older readers share. Each check samples settings that the
// version introduced, renamed or scaled, and settings that it does not hold yet, which must come
// out as in a new object. Bad values cost one setting its default and add a warning, but the load
// itself succeeds. Saving ends the path: whatever version was read, version 13 is written.
struct TVersionCase {
  const char* Fixture;
  std::function<void(const TProgramSettings&)> Check;
};

// The legacy layout has no version number, and its groups, such as general and gcode_viewer, sit
// directly below the root element.
void CheckLegacy(const TProgramSettings& S) {
  EXPECT_EQ(S.UnitsMode, unmdINCH);
  EXPECT_EQ(S.DefaultGCodeFilesFolder, "/old/gcode");
  EXPECT_DOUBLE_EQ(S.DynamicOffsetsStep, 0.025);
  EXPECT_DOUBLE_EQ(S.GridSize, 10.0);
  EXPECT_DOUBLE_EQ(S.GridZPosition, -2.5);
  EXPECT_TRUE(S.Macro1Visible);
  EXPECT_EQ(S.Macro1FileName, "legacy.ngc");
}

void CheckV1(const TProgramSettings& S) {
  EXPECT_EQ(S.UnitsMode, unmdINCH);
  EXPECT_TRUE(S.EnableCheckChangedFile);
  EXPECT_EQ(S.CheckChangedFileAction, ccfaLoadIfReady);
  EXPECT_FALSE(S.EnableOverwriteCNCBoardSettingsAtConnection);  // a key of version 4
  EXPECT_FALSE(S.PauseButtonVisible);
  EXPECT_TRUE(S.StartButtonVisible);  // a key of version 3
  EXPECT_DOUBLE_EQ(S.JogPulseDistance, 0.1);
  // Lengths in thousandths, the grid size in hundredths.
  EXPECT_DOUBLE_EQ(S.DynamicOffsetsStep, 0.025);
  // A stored 10 means 0.01 here, as 10 thousandths. The grid size below is divided by 100 instead,
  // so 2550 is needed for 25.5.
  EXPECT_DOUBLE_EQ(S.ArcRadiusTolerance, 0.01);
  EXPECT_DOUBLE_EQ(S.MAPDAxisA, -90.5);
  EXPECT_DOUBLE_EQ(S.GridSize, 25.5);
  EXPECT_DOUBLE_EQ(S.GridZPosition, -2.5);
  EXPECT_DOUBLE_EQ(S.ToolPathPreviewResolution, 0.05);
  EXPECT_DOUBLE_EQ(S.RestartFirstMovementSpeed, 55.5);
  EXPECT_EQ(S.CutterCompensationOption, ccopNIST);
  EXPECT_TRUE(S.DisableToolpathSimulationDataGeneration);  // "enable_simulator_data_creation" false
  EXPECT_EQ(S.ResourceIP, "10.0.0.7");
  EXPECT_TRUE(S.ProgrammedFeedVisible);  // no DRO view before version 3
  EXPECT_EQ(S.InitialView, gcvm_Top);
  EXPECT_EQ(S.Toolxx3Color, 255u);
  EXPECT_EQ(S.EditorMCodeColor, 0xFF00u);  // "editor_mocde_color"; "editor_mcode_color" is not read
  // This is the value of a new object, so the background colour was left alone while the
  // neighbouring colours were loaded.
  EXPECT_EQ(S.EditorBackgroundInRunColor, 0xFF00000Fu);
  EXPECT_EQ(S.RZColorMode, rzcmSpectral);
  EXPECT_FALSE(S.Aux2Visible);
  EXPECT_EQ(S.Macro5FileName, "five.ngc");
  EXPECT_EQ(S.HomingButtonType, hbmtSingle);
  EXPECT_TRUE(S.AccessLevelVisible);  // a key of version 3
  EXPECT_EQ(S.CameraType, camtUSB);
  EXPECT_EQ(S.IPCameraPassword, "camplain");
  EXPECT_EQ(S.IPCameraCameraBrand, cambAviosys);
  // Access levels go into the manager and not into a plain field, so they are looked up by item
  // number.
  EXPECT_EQ(S.AccessLevelManager->GetInfoFromID(4)->Level, alvl_Installer);
  EXPECT_TRUE(S.SceneCameraViewInfo01.Active);
  EXPECT_EQ(S.SceneCameraViewInfo01.TargetZ, 6.0f);
  EXPECT_FALSE(S.SceneCameraViewInfo02.Active);
}

void CheckV2(const TProgramSettings& S) {
  // The version 1 scaling must not be applied here. Dividing by 1000 would turn 25.0 into 0.025,
  // and dividing the grid size by 100 would turn 1000.0 into 10.0, both plausible values that
  // would not look wrong by themselves.
  EXPECT_DOUBLE_EQ(S.DynamicOffsetsStep, 25.0);  // no scaling from version 2 on
  EXPECT_DOUBLE_EQ(S.GridSize, 1000.0);
  EXPECT_DOUBLE_EQ(S.MAPDAxisA, -90.5);
  EXPECT_DOUBLE_EQ(S.ArcRadiusTolerance, 0.02);
  EXPECT_DOUBLE_EQ(S.ToolPathPreviewResolution, 0.5);
  EXPECT_FALSE(S.DisableToolpathSimulationDataGeneration);
  EXPECT_TRUE(S.StopButtonVisible);
  EXPECT_FALSE(S.EnableOverwriteCNCBoardSettingsAtConnection);
}

void CheckV3(const TProgramSettings& S) {
  EXPECT_FALSE(S.StartButtonVisible);
  EXPECT_DOUBLE_EQ(S.JogPulseDistance, 0.5);
  EXPECT_TRUE(S.SpindleLoadVisible);
  EXPECT_DOUBLE_EQ(S.SpindleLoadOffset, 2.5);  // "spindle_load_offeset"
  EXPECT_EQ(S.SpindleLoadDecimals, 2);
  EXPECT_FALSE(S.ShowJogControlsVisible);
  EXPECT_TRUE(S.ProbeScannerVisible);
  EXPECT_FALSE(S.EnableOverwriteCNCBoardSettingsAtConnection);  // version 4
  EXPECT_FALSE(S.CustomState1Visible);                          // version 4
}

// Neighbouring checks work in pairs: a setting that one version does not hold is expected at its
// default, and the check of the next version expects the loaded value. JogModeVisible is false
// here and true in CheckV5, and ContinueButtonVisible is true in CheckV6 and false in CheckV7.
void CheckV4(const TProgramSettings& S) {
  EXPECT_TRUE(S.EnableOverwriteCNCBoardSettingsAtConnection);  // "..._connnection"
  EXPECT_TRUE(S.CustomState3Visible);
  EXPECT_EQ(S.UserMacroPathMode, umpm_Disabled);  // version 5
  EXPECT_FALSE(S.JogModeVisible);                 // version 5
}

void CheckV5(const TProgramSettings& S) {
  EXPECT_EQ(S.UserMacroPathMode, umpm_PartProgram);
  EXPECT_EQ(S.UserMacroPath, "/m");
  EXPECT_TRUE(S.JogModeVisible);
  EXPECT_FALSE(S.OpenFileVisible);  // version 6
  EXPECT_TRUE(S.CustomValue02Visible);
  EXPECT_EQ(S.CustomValue02Decimals, 3);
  EXPECT_EQ(S.APIServerListenPort, 8000);  // no API server before version 6
}

void CheckV6(const TProgramSettings& S) {
  EXPECT_TRUE(S.APIServerEnabled);
  EXPECT_EQ(S.APIServerListenPort, 9000);
  // The file holds a yes or no flag where the settings object holds a policy, so the reader has to
  // translate: false becomes cnsp_None.
  EXPECT_EQ(S.APIServerSecurityPolicy, cnsp_None);  // "api_server_tls_enabled" false
  EXPECT_EQ(S.BackgroundFileName, "bg.png");
  EXPECT_EQ(S.TCPAxesReferenceColor, 0x3F3F3Fu);
  EXPECT_TRUE(S.OpenFileVisible);
  EXPECT_TRUE(S.ExternalProgram2Visible);
  EXPECT_EQ(S.ExternalProgram2ShortCut, "F2");
  EXPECT_TRUE(S.ContinueButtonVisible);  // version 7
}

void CheckV7(const TProgramSettings& S) {
  EXPECT_FALSE(S.ContinueButtonVisible);
  EXPECT_FALSE(S.ShowJogControlsVisible);  // still in the toolbar group
  EXPECT_TRUE(S.ShowMDICommandsVisible);   // "left_toolbar" comes with version 8
  EXPECT_FALSE(S.Aux5Enabled);
  EXPECT_FALSE(S.PlasmaPowerOverrideVisible);
  EXPECT_EQ(S.APIServerSecurityPolicy, cnsp_sslvTLSv1_2);
}

void CheckV8(const TProgramSettings& S) {
  EXPECT_EQ(S.Toolxx1Color, 7u);                      // "gcode_view"
  EXPECT_EQ(S.EditorMCodeColor, 255u);                // still "editor_mocde_color"
  EXPECT_EQ(S.EditorActiveLineIconColor, 0xFBA900u);  // version 9
  EXPECT_DOUBLE_EQ(S.GridSize, 10.0);                 // the old name is not looked up
  EXPECT_TRUE(S.Aux6Enabled);
  EXPECT_FALSE(S.MistVisible);
  EXPECT_TRUE(S.FloodVisible);
  EXPECT_FALSE(S.ShowMDICommandsVisible);
  EXPECT_TRUE(S.PlasmaPowerOverrideVisible);
  EXPECT_EQ(S.CameraType, camtUSB);
  EXPECT_EQ(S.IPCameraPassword, "camplain8");
}

void CheckV9(const TProgramSettings& S) {
  EXPECT_EQ(S.JogSpaceStopMode, jssmStopSpaceAtRelease);  // version 10
  EXPECT_TRUE(S.DisableToolpathSimulationDataGeneration);
  EXPECT_FALSE(S.DisableToolpathVisualizationDataGeneration);
  EXPECT_EQ(S.APIServerListenPort, 9100);
  EXPECT_EQ(S.APIServerSecurityPolicy, cnsp_None);
  EXPECT_FALSE(S.FTPServerEnabled);
  EXPECT_EQ(S.ScanAreaBlockColor, 0xFF0000u);
  EXPECT_EQ(S.EditorMCodeColor, 77u);  // "editor_mcode_color" from version 9 on
  EXPECT_EQ(S.EditorActiveLineIconColor, 88u);
}

void CheckV10(const TProgramSettings& S) {
  EXPECT_EQ(S.JogSpaceStopMode, jssmFullSpaceAtRelease);
  EXPECT_EQ(S.ScanAreaBlockColor, 1u);
  EXPECT_TRUE(S.APIServerEnabled);
  EXPECT_EQ(S.APIServerSecurityPolicy, cnsp_sslvTLSv1_2);
  EXPECT_EQ(S.FileListSortMode, flsm_Name_Asc);  // version 11
  EXPECT_TRUE(S.WorkOrdersGCodeFilesFolder.isEmpty());
  // The FTP values down to the user name are those of a new object. CheckV11 is the first check
  // that expects the server to be switched on.
  EXPECT_FALSE(S.FTPServerEnabled);
  EXPECT_EQ(S.FTPServerListenPort, 21);
  EXPECT_EQ(S.FTPServerUsername, "anonymous");
  EXPECT_EQ(S.APIServerListenPort, 8000);
}

void CheckV11(const TProgramSettings& S) {
  EXPECT_FALSE(S.GantryAxesVisible);  // version 12
  EXPECT_EQ(S.FileListSortMode, flsm_Date_Asc);
  EXPECT_EQ(S.GoToPositionPermittedAxesMask, 7);
  EXPECT_EQ(S.ToolPathMode, tpmd_ModelTool);  // version 12
  EXPECT_EQ(S.WorkOrdersGCodeFilesFolder, "/orders");
  EXPECT_EQ(S.APIServerListenPort, 8100);  // "service_servers", not "api_server"
  EXPECT_EQ(S.APIServerSecurityPolicy, cnsp_None);
  EXPECT_TRUE(S.FTPServerEnabled);
  EXPECT_EQ(S.FTPServerPassword, "plainftp");
}

void CheckV12(const TProgramSettings& S) {
  EXPECT_TRUE(S.GantryAxesVisible);
  EXPECT_FALSE(S.StartFromLineButtonVisible);
  EXPECT_EQ(S.ToolPathMode, tpmd_RealFeed);
  // The stored text is compared with the word true, not read as a number. So "1" counts as not
  // true, and the negation turns that into a disabled simulation.
  EXPECT_TRUE(S.DisableToolpathSimulationDataGeneration);  // "enable_simulator_data_creation" = "1"
  EXPECT_FALSE(S.DisableToolpathVisualizationDataGeneration);
  EXPECT_EQ(S.SceneShaderMode, scsm_Phong);
  EXPECT_EQ(S.BackgroundGradientLuminance, 250);
}

TEST(ProgramSettingsOlderVersions, EachVersionLoadsWhatItHolds) {
  const TVersionCase cases[] = {
      {"program_settings_legacy.xml", CheckLegacy}, {"program_settings_v1.xml", CheckV1},
      {"program_settings_v2.xml", CheckV2},         {"program_settings_v3.xml", CheckV3},
      {"program_settings_v4.xml", CheckV4},         {"program_settings_v5.xml", CheckV5},
      {"program_settings_v6.xml", CheckV6},         {"program_settings_v7.xml", CheckV7},
      {"program_settings_v8.xml", CheckV8},         {"program_settings_v9.xml", CheckV9},
      {"program_settings_v10.xml", CheckV10},       {"program_settings_v11.xml", CheckV11},
      {"program_settings_v12.xml", CheckV12},
  };
  for (const TVersionCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TProgramSettings settings;
    // Reaching a check function needs a successful load, since a failed one would leave defaults
    // that several of the expectations happen to match.
    ASSERT_TRUE(settings.LoadFromMemento(LoadFixture(c.Fixture)));
    // Old but valid elements must load silently. A warning here means that a key was read with the
    // wrong type or range for its version.
    EXPECT_TRUE(settings.LoadWarnings().isEmpty()) << settings.LoadWarnings().join('\n').toStdString();
    c.Check(settings);
  }
}

// The negated switch of the older versions: true gives false, anything else true, absent keeps the default.
TEST(ProgramSettingsOlderVersions, SimulatorSwitchIsStoredNegated) {
  struct TCase {
    int Version;
    const char* Attribute;
    bool Expected;
  };
  // The comparison ignores case, so "TRUE" gives false like "true" does. The word "yes" is not
  // true and gives true. Without the attribute the result is the default, false, and not the
  // negation of an empty text.
  const TCase cases[] = {
      {1, R"(enable_simulator_data_creation="true")", false},
      {5, R"(enable_simulator_data_creation="false")", true},
      {8, "", false},
      {12, R"(enable_simulator_data_creation="TRUE")", false},
      {12, R"(enable_simulator_data_creation="yes")", true},
      {10, "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Version) + " " + c.Attribute);
    TProgramSettings settings;
    ASSERT_TRUE(settings.LoadFromMemento(
        FromXml(QStringLiteral(R"(<r><program_settings version="%1"><compiler %2/></program_settings></r>)")
                    .arg(c.Version)
                    .arg(QLatin1String(c.Attribute)))));
    EXPECT_EQ(settings.DisableToolpathSimulationDataGeneration, c.Expected);
  }
}

// The readers of versions 5 to 8 take 262, 310, 311 and 327 attributes from 20, 21, 21 and 23 elements (the access
// levels and the four camera views counted as elements, each view with its seven attributes).
TEST(ProgramSettingsOlderVersions, Versions5To8ReadTheirAttributeCounts) {
  using namespace ProgramSettingsLayout;
  // Each row holds the version, its attribute count and its element count. The totals guard the
  // layout tables: a key dropped from one version or added to the wrong one changes a sum even if
  // no fixture uses that key.
  const int expected[][3] = {{5, 262, 20}, {6, 310, 21}, {7, 311, 21}, {8, 327, 23}};
  for (const auto& [version, attributes, elements] : expected) {
    int keys = 0;
    std::set<QStringList> paths;
    for (const TSection& section : LayoutOfVersion(version)) {
      // The views are a section kind of their own, so their 4 * 7 = 28 attributes are added by
      // hand on top of the listed keys.
      if (section.Kind == TSectionKind::CameraViews) keys += 4 * 7;
      // Each leading part of a path is an element too. A section at a/b adds a and a/b, and the
      // set keeps a shared parent such as a from being counted again for a/c.
      for (qsizetype depth = 1; depth <= section.Path.size(); ++depth) paths.insert(section.Path.first(depth));
      keys += static_cast<int>(section.Keys.size());
    }
    // The four view elements are added as a constant to the distinct paths. For version 5 that
    // means 16 paths + 4 views = 20 elements.
    const int views = 4;
    EXPECT_EQ(keys, attributes) << "version " << version;
    EXPECT_EQ(static_cast<int>(paths.size()) + views, elements) << "version " << version;
  }
}

// Every older reader: text that is no number, or an ordinal outside its enumeration, keeps only that setting's
// default (named in the warnings); the rest of the element loads.
TEST(ProgramSettingsOlderVersions, MalformedNumbersAndUnknownOrdinalsKeepOnlyTheirDefault) {
  struct TCase {
    const char* Xml;
    const char* BadKey;
  };
  // Each case pairs one unreadable number with a good units_mode of 1, which has to load as
  // unmdINCH. The bad texts include "80x" and "2x", so a number followed by other characters must
  // be rejected as a whole and not cut to 80 or 2. BadKey is the path of the setting below the
  // settings element, as the warning spells it.
  const TCase malformed[] = {
      {R"(<r><general units_mode="1"/><gcode_viewer><general grid_size="abc"/></gcode_viewer></r>)",
       "gcode_viewer/general/grid_size"},
      {R"(<r><program_settings version="2"><general units_mode="1"/>
            <gcode_viewer><general grid_z_position="abc"/></gcode_viewer></program_settings></r>)",
       "gcode_viewer/general/grid_z_position"},
      {R"(<r><program_settings version="5"><general units_mode="1"/>
            <custom_values custom_value_02_decimals="2x"/></program_settings></r>)",
       "custom_values/custom_value_02_decimals"},
      {R"(<r><program_settings version="8"><general units_mode="1"/>
            <gcode_view><colors grid="red"/></gcode_view></program_settings></r>)",
       "gcode_view/colors/grid"},
      {R"(<r><program_settings version="10"><general units_mode="1"/>
            <api_server api_server_listen_port="80x"/></program_settings></r>)",
       "api_server/api_server_listen_port"},
      {R"(<r><program_settings version="12"><general units_mode="1" file_list_sort_mode="x"/>
            </program_settings></r>)",
       "general/file_list_sort_mode"},
  };
  const TProgramSettings defaults;
  for (const TCase& c : malformed) {
    SCOPED_TRACE(c.BadKey);
    TProgramSettings settings;
    ASSERT_TRUE(settings.LoadFromMemento(FromXml(c.Xml)));
    EXPECT_FALSE(settings.LastLoadFailed());
    EXPECT_EQ(settings.UnitsMode, unmdINCH);
    // One bad value must give one warning, so settings that are simply absent from these short
    // elements do not count as faults.
    EXPECT_EQ(settings.LoadWarnings().size(), 1);
    EXPECT_TRUE(settings.LoadWarnings().join('\n').contains(c.BadKey))
        << settings.LoadWarnings().join('\n').toStdString();
    // The good value is the one permitted difference. Once it is put back, comparing the whole
    // block of fields shows that the bad text changed nothing else.
    settings.UnitsMode = defaults.UnitsMode;
    EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(settings) == defaults);
  }

  // These values are proper integers but lie outside their enumerations. 257 is 256 + 1, so
  // narrowing it to a byte before the range check would turn it into the valid ordinal 1. The -1
  // tests the lower bound, and the last two cases have several bad ordinals in one load.
  const char* const outOfRange[] = {
      R"(<r><general units_mode="257" enable_auto_connection="true"/></r>)",
      R"(<r><program_settings version="4"><general units_mode="2" enable_auto_connection="true"/>
            </program_settings></r>)",
      R"(<r><program_settings version="7"><general enable_auto_connection="true"/>
            <camera_viewer><ip camera_brand="15" video_format="-1"/></camera_viewer></program_settings></r>)",
      R"(<r><program_settings version="11"><general enable_auto_connection="true"/>
            <gcode_view><general initial_view="18" scene_anti_aliasing="13"/></gcode_view>
            <controls jog_space_stop_mode="2"/></program_settings></r>)",
  };
  for (const char* xml : outOfRange) {
    SCOPED_TRACE(xml);
    TProgramSettings settings;
    ASSERT_TRUE(settings.LoadFromMemento(FromXml(xml)));
    EXPECT_FALSE(settings.LastLoadFailed());
    EXPECT_TRUE(settings.EnableAutoConnection);
    // The number of warnings is left open because some of the elements hold more than one bad
    // ordinal.
    EXPECT_FALSE(settings.LoadWarnings().isEmpty());
    // As above, resetting the one good setting leaves an object that must equal a new one, so each
    // rejected ordinal has kept its default.
    settings.EnableAutoConnection = defaults.EnableAutoConnection;
    EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(settings) == defaults);
  }
}

// An older element is written back as version 13, its plain password protected.
TEST(ProgramSettingsOlderVersions, SavedAgainAsVersion13) {
  TProgramSettings settings;
  // The version 8 fixture holds the camera password as plain text, which CheckV8 reads as
  // "camplain8".
  ASSERT_TRUE(settings.LoadFromMemento(LoadFixture("program_settings_v8.xml")));
  IMementoPtr root = CreateXMLMemento("root");
  ASSERT_TRUE(settings.SaveToMemento(root));
  IMementoPtr element = root->GetChild("program_settings");
  int32_t version = 0;
  ASSERT_TRUE(element->GetInteger("version", version));
  EXPECT_EQ(version, 13);
  QString stored;
  // The password is read directly from the saved element, because loading it through the settings
  // object would return the plain text and hide how it was stored.
  ASSERT_TRUE(element->GetChild("camera_view")->GetChild("ip")->GetString("password", stored));
  EXPECT_TRUE(IsProtectedSecret(stored));
  EXPECT_FALSE(stored.contains("camplain8"));

  TProgramSettings again;
  // Loading the saved element with a second object closes the circle: the new version number, the
  // renamed keys and the protected password must lead back to the same fields.
  ASSERT_TRUE(again.LoadFromMemento(root));
  EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(again) == settings);
}

}  // namespace
