// The settings object: its defaults, and Assign and Clone as deep copies.
#include "ProgramSettingsTestUtils.h"

namespace {

// Looks at a settings object as two parts: plain fields, which are compared as one block through
// their base class, and an access-level manager held by pointer, which has to be checked
// separately. Loading puts a new manager in place, whereas Assign keeps the target's manager and
// copies into it, and Clone creates another one. The logged-in level is not taken over by a load
// or a copy.
TEST(ProgramSettingsObject, NewObjectHoldsTheDefaults) {
  const TProgramSettings s;
  EXPECT_EQ(s.APIServerListenPort, 8000);
  EXPECT_EQ(s.FTPServerListenPort, 21);
  EXPECT_EQ(s.FTPServerUsername, "anonymous");
  EXPECT_EQ(s.OPCUAServerListenPort, 4840);
  EXPECT_EQ(s.EditorFontName, "Consolas");
  EXPECT_EQ(s.IPCameraIPPort, 88);
  EXPECT_EQ(s.IPCameraUsername, "admin");
  EXPECT_EQ(s.PathLineSize, 19);
  EXPECT_EQ(s.CutterCompensationOption, ccopNormal);
  EXPECT_EQ(s.GoToPositionPermittedAxesMask, 0xFFFF);
  EXPECT_EQ(s.EditorBackgroundInRunColor, 0xFF00000Fu);
  EXPECT_EQ(s.SceneAntiAliasing, aa16x);
  EXPECT_EQ(s.InitialView, gcvm_ISO_1);
  EXPECT_EQ(s.RZColorMode, rzcmGradient);
  EXPECT_EQ(s.ResourceIP, DefaultResourceIP);
  // Of the eight DRO quantities, programmed feed, reference feed, programmed and target speed are shown.
  const bool visible[] = {s.ProgrammedFeedVisible,  s.TargetFeedVisible,   s.ReferenceFeedVisible,
                          s.ProgrammedSpeedVisible, s.TargetSpeedVisible,  s.ActualSpeedVisible,
                          s.SpindleLoadVisible,     s.SpindleTorqueVisible};
  EXPECT_EQ(std::vector<bool>(std::begin(visible), std::end(visible)),
            std::vector<bool>({true, false, true, true, true, false, false, false}));
  for (const TGLSceneCameraViewInfo* v :
       {&s.SceneCameraViewInfo01, &s.SceneCameraViewInfo02, &s.SceneCameraViewInfo03, &s.SceneCameraViewInfo04})
    EXPECT_EQ(*v, TGLSceneCameraViewInfo());
  ASSERT_TRUE(s.AccessLevelManager);
  EXPECT_EQ(s.AccessLevelManager->Count(), 11);
  EXPECT_EQ(s.AccessLevelManager->Level(), alvl_EndUser);
}

TEST(ProgramSettingsObject, LoadReplacesTheAccessLevelManager) {
  TProgramSettings s;
  s.AccessLevelManager->ChangeMasterPassowrd("9999");
  s.AccessLevelManager->ChangeAccessLevel("3917");  // the factory level-2 password
  ASSERT_EQ(s.AccessLevelManager->Level(), alvl_Technical);
  s.AccessLevelManager->GetInfoFromID(3)->Level = alvl_Installer;
  // Kept for comparing addresses only. The load replaces the manager, so this pointer must not be
  // dereferenced afterwards.
  const TAccessLevelManager* before = s.AccessLevelManager.get();
  // An element without any settings still loads successfully, and the manager returns to its
  // factory state: item 3, the current level and the master password are all reset.
  ASSERT_TRUE(s.LoadFromMemento(FromXml("<r/>")));
  EXPECT_NE(s.AccessLevelManager.get(), before);
  EXPECT_EQ(s.AccessLevelManager->Count(), 11);
  EXPECT_EQ(s.AccessLevelManager->GetInfoFromID(3)->Level, alvl_EndUser);
  EXPECT_EQ(s.AccessLevelManager->Level(), alvl_EndUser);
  EXPECT_FALSE(s.AccessLevelManager->HasMasterPassword());
}

TEST(ProgramSettingsObject, AssignAndCloneShareNothing) {
  TProgramSettings source;
  source.UnitsMode = unmdINCH;
  source.MAPDAxisC = 12.5;
  source.Macro3FileName = "probe.ngc";
  source.EditorFontName = "Mono";
  source.SceneCameraViewInfo02 = {true, 1, 2, 3, 4, 5, 6};
  source.AccessLevelManager->GetInfoFromID(5)->Level = alvl_VEKStaff;
  source.AccessLevelManager->ChangeL2Password("2468");
  source.AccessLevelManager->ChangeMasterPassowrd("9999");

  TProgramSettings target;
  const TAccessLevelManager* own = target.AccessLevelManager.get();
  target.Assign(source);
  // The cast limits the comparison to the plain fields. The manager lies outside them, so the
  // lines below check its contents and its identity.
  EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(target) == source);
  EXPECT_EQ(target.AccessLevelManager.get(), own);
  EXPECT_EQ(target.AccessLevelManager->GetInfoFromID(5)->Level, alvl_VEKStaff);
  EXPECT_TRUE(target.AccessLevelManager->IsLevelPassword(alvl_Technical, "2468"));

  std::unique_ptr<TProgramSettings> clone = source.Clone();
  EXPECT_TRUE(static_cast<const TProgramSettingsFields&>(*clone) == source);
  EXPECT_NE(clone->AccessLevelManager.get(), source.AccessLevelManager.get());

  // Changing the source afterwards leaves both copies as they were.
  source.Macro3FileName.append("x");
  // The strings are edited in place instead of being assigned anew, so a copy that still used the
  // same buffer would change along with the source.
  source.EditorFontName[0] = 'X';
  source.AccessLevelManager->GetInfoFromID(5)->Level = alvl_EndUser;
  // The source logs in with its changed level-2 password after the copies were made. They know the
  // same password but must stay at alvl_EndUser.
  source.AccessLevelManager->ChangeAccessLevel("2468");
  ASSERT_EQ(source.AccessLevelManager->Level(), alvl_Technical);
  for (const TProgramSettings* copy : {&target, clone.get()}) {
    EXPECT_EQ(copy->Macro3FileName, "probe.ngc");
    EXPECT_EQ(copy->EditorFontName, "Mono");
    EXPECT_EQ(copy->AccessLevelManager->GetInfoFromID(5)->Level, alvl_VEKStaff);
    EXPECT_EQ(copy->AccessLevelManager->Level(), alvl_EndUser);
  }
  // And changing a copy leaves the source.
  clone->UserMacroPath = "/tmp/m";
  EXPECT_TRUE(source.UserMacroPath.isEmpty());
}

}  // namespace
