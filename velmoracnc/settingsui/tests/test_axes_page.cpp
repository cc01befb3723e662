// The Axes page: what the machine type and the kinematics model force, the derived motor values, and the page in the
// real settings window against the board emulator.
#include "SettingsWindowTestSupport.h"
#include "vxAxesPageRules.h"
#include "vxImageRepositories.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <map>

namespace {

using TValues = std::map<QString, int32_t>;

TAxesPageRefresh Refresh(const TValues& Values, bool DeveloperOptions = false) {
  return AxesPageRefresh(
      [Values](const QString& Item) {
        const auto it = Values.find(Item);
        return it == Values.end() ? 0 : it->second;
      },
      DeveloperOptions);
}

// The value an item has after the refresh's writes.
int32_t After(const TAxesPageRefresh& R, const TValues& Values, const QString& Item) {
  for (auto it = R.Writes.rbegin(); it != R.Writes.rend(); ++it)
    if (it->first == Item) return it->second;
  const auto it = Values.find(Item);
  return it == Values.end() ? 0 : it->second;
}

int Axis(char Letter) { return int(QByteArray("XYZABCUVW").indexOf(Letter)); }

const TValues kMill = {{"MachineType", 0}, {"XAxisType", 1}, {"YAxisType", 1}, {"ZAxisType", 1}};

}  // namespace

// Each model of a mill: the types it forces, the sets the combos offer and its picture.
TEST(AxesPageRules, KinematicsModelsForceTypesAndOfferTheirSets) {
  struct {
    int32_t Model;
    int32_t A, B, C;  // types after the refresh from all rotary axes disabled
    TAxisTypeSet SetA, SetB, SetC, SetU;
    const char* Picture;
  } const cases[] = {
      {0, 0, 0, 0, kAxisTypesOff, kAxisTypesOff, kAxisTypesOff, kAxisTypesOff, "kinematics-none"},
      {1, 0, 0, 0, kAxisTypesRotary, kAxisTypesRotary, kAxisTypesRotary, kAxisTypesSlaves, "kinematics-none"},
      {10, 4, 0, 0, kAxisTypesTable, kAxisTypesFree, kAxisTypesFree, kAxisTypesSlaves, "kinematics-t-a"},
      {21, 0, 3, 0, kAxisTypesFree, kAxisTypesHead, kAxisTypesFree, kAxisTypesSlaves, "kinematics-h-b"},
      {32, 4, 0, 4, kAxisTypesTable, kAxisTypesFree, kAxisTypesTable, kAxisTypesSlaves, "kinematics-tt-ac"},
      {40, 3, 3, 0, kAxisTypesHead, kAxisTypesHead, kAxisTypesFree, kAxisTypesSlaves, "kinematics-hh-ab"},
      {43, 0, 3, 3, kAxisTypesFree, kAxisTypesHead, kAxisTypesHead, kAxisTypesSlaves, "kinematics-hh-cb"},
      {52, 4, 3, 0, kAxisTypesTable, kAxisTypesHead, kAxisTypesFree, kAxisTypesSlaves, "kinematics-ht-ba"},
      {53, 0, 3, 4, kAxisTypesFree, kAxisTypesHead, kAxisTypesTable, kAxisTypesSlaves, "kinematics-ht-bc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Model);
    TValues values = kMill;
    values["KinematicsModel"] = c.Model;
    const TAxesPageRefresh r = Refresh(values);
    ASSERT_TRUE(r.AllowedTypes);
    EXPECT_EQ(After(r, values, "AAxisType"), c.A);
    EXPECT_EQ(After(r, values, "BAxisType"), c.B);
    EXPECT_EQ(After(r, values, "CAxisType"), c.C);
    EXPECT_EQ((*r.AllowedTypes)[size_t(Axis('A'))], c.SetA);
    EXPECT_EQ((*r.AllowedTypes)[size_t(Axis('B'))], c.SetB);
    EXPECT_EQ((*r.AllowedTypes)[size_t(Axis('C'))], c.SetC);
    EXPECT_EQ((*r.AllowedTypes)[size_t(Axis('U'))], c.SetU);
    EXPECT_EQ((*r.AllowedTypes)[size_t(Axis('X'))], c.Model < 2 ? kAxisTypesXYZ : kAxisTypesLin);
    EXPECT_EQ(r.Picture, c.Picture);
    EXPECT_EQ(*r.ModelShown, c.Model);
    EXPECT_EQ(r.ModelInfoText.isEmpty(), c.Model != 1);
    // The rotary axes the model fixes: continuous, parallel to their own axis.
    if (c.SetA == kAxisTypesTable || c.SetA == kAxisTypesHead) {
      EXPECT_EQ(After(r, values, "AMotionMode"), 0);
      EXPECT_EQ(After(r, values, "AParallelTo"), 0);
    }
    if (c.SetC == kAxisTypesTable || c.SetC == kAxisTypesHead) {
      EXPECT_EQ(After(r, values, "CParallelTo"), 2);
    }
  }
  // Head-Head AB: the Kinematics tab and the RTCP grid of its model show.
  TValues hh = kMill;
  hh["KinematicsModel"] = 40;
  const TAxesPageRefresh r = Refresh(hh);
  EXPECT_EQ(*r.Kinematics->KinematicsTabVisible, true);
  EXPECT_TRUE(r.Kinematics->RTCPEnabledAndVisible);
  EXPECT_EQ(r.Kinematics->RTCPModeInfoIndex, 8);
  EXPECT_EQ(AxisTypesOf((*r.AllowedTypes)[size_t(Axis('C'))]), (std::vector<int32_t>{0, 2, 5, 6}));
}

TEST(AxesPageRules, StoredValuesOutsideTheirSetsAreRewritten) {
  // Table A with A stored as a free rotary axis and X disabled: A becomes a table axis, X linear and shown.
  TValues values = kMill;
  values["KinematicsModel"] = 10;
  values["AAxisType"] = 2;
  values["XAxisType"] = 0;
  TAxesPageRefresh r = Refresh(values);
  EXPECT_EQ(After(r, values, "AAxisType"), 4);
  EXPECT_EQ(After(r, values, "XAxisType"), 1);
  EXPECT_TRUE(r.AxisTabVisible[size_t(Axis('X'))]);
  EXPECT_TRUE(r.AxisTabVisible[size_t(Axis('A'))]);

  // Model 1 without a free or table rotary axis: no Kinematics tab, rotary feed handling stored off.
  values = kMill;
  values["KinematicsModel"] = 1;
  values["AAxisType"] = 3;  // not in the Rotary set: the set's first entry
  values["EnableRotaryFeedHandling"] = 1;
  r = Refresh(values);
  EXPECT_EQ(After(r, values, "AAxisType"), 0);
  EXPECT_EQ(*r.Kinematics->KinematicsTabVisible, false);
  EXPECT_FALSE(r.Kinematics->RotaryFeedHandlingEnabled);
  EXPECT_EQ(After(r, values, "EnableRotaryFeedHandling"), 0);
  values["AAxisType"] = 4;
  r = Refresh(values);
  EXPECT_TRUE(*r.Kinematics->KinematicsTabVisible);
  EXPECT_TRUE(r.Kinematics->RotaryFeedHandlingEnabled);
  EXPECT_EQ(After(r, values, "EnableRotaryFeedHandling"), 1);

  // A model outside the list: back to the trivial model, rotary axes disabled and reset, X, Y, Z linear, Z of 7 off.
  values = {{"KinematicsModel", 100}, {"ZAxisType", 7},   {"AAxisType", 4},      {"UAxisType", 1},
            {"BMotionMode", 1},       {"BParallelTo", 2}, {"CAxisConvention", 1}};
  r = Refresh(values);
  for (const char* item :
       {"KinematicsModel", "AAxisType", "UAxisType", "BMotionMode", "CAxisConvention", "AParallelTo"})
    EXPECT_EQ(After(r, values, item), 0) << item;
  EXPECT_EQ(After(r, values, "BParallelTo"), 1);
  EXPECT_EQ(After(r, values, "CParallelTo"), 2);
  for (const char* item : {"XAxisType", "YAxisType", "ZAxisType"}) EXPECT_EQ(After(r, values, item), 1) << item;
  EXPECT_EQ(r.Picture, "kinematics-none");
  EXPECT_FALSE(*r.Kinematics->KinematicsTabVisible);
}

TEST(AxesPageRules, LatheAndOtherMachineTypes) {
  TValues values = {{"MachineType", 1}, {"KinematicsModel", 30}, {"YAxisType", 1}, {"AAxisType", 4}};
  TAxesPageRefresh r = Refresh(values, true);
  EXPECT_TRUE(r.MachineTypeEnabled);
  EXPECT_EQ(*r.ModelShown, 0);
  EXPECT_FALSE(*r.ModelComboEnabled);
  const int32_t types[] = {1, 0, 1, 0, 0, 0, 0, 0, 0};
  for (int axis = 0; axis < kAxesCount; ++axis) {
    const QString item = QLatin1String(kAxesPageAxisLetters[axis]) + QLatin1String("AxisType");
    EXPECT_EQ(After(r, values, item), types[axis]) << item.toStdString();
    EXPECT_EQ(r.AxisTabVisible[size_t(axis)], types[axis] != 0);
  }
  EXPECT_FALSE(*r.Kinematics->KinematicsTabVisible);
  EXPECT_FALSE(r.Kinematics->Rotary);  // the rotary controls are left as they are
  EXPECT_FALSE(r.Kinematics->ExtraOverrideEnabled);
  // Without the developer switch the type cannot change; another type leaves models and types alone.
  EXPECT_FALSE(Refresh(values).MachineTypeEnabled);
  values["MachineType"] = 2;
  r = Refresh(values);
  EXPECT_TRUE(r.Writes.empty());
  EXPECT_FALSE(r.AllowedTypes);
  EXPECT_FALSE(r.Kinematics);
}

TEST(AxesPageRules, RotaryAxisControlsByTypeAndModel) {
  struct {
    int32_t Model, Type;
    bool Label, Motion, Convention, Parallel, OriginMode, OriginEdits;
    std::optional<bool> OriginVisible;
  } const cases[] = {
      {0, 0, false, false, false, false, false, false, std::nullopt},   // disabled axis
      {10, 5, false, false, false, false, false, false, std::nullopt},  // gantry slave
      {1, 2, true, true, false, false, false, false, true},
      {1, 4, true, true, true, true, true, true, true},
      {30, 4, true, false, true, false, false, false, false},
      {32, 2, true, true, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Model << "/" << c.Type);
    TValues values = kMill;
    values["KinematicsModel"] = c.Model;
    // B carries the case (a free axis of every model above that is not forced).
    values["BAxisType"] = c.Type;
    const TAxesPageRefresh r = Refresh(values);
    ASSERT_EQ(After(r, values, "BAxisType"), c.Type);
    const TRotaryAxisState& b = (*r.Kinematics->Rotary)[1];
    EXPECT_EQ(b.LabelEnabled, c.Label);
    EXPECT_EQ(b.MotionMode.Enabled, c.Motion);
    EXPECT_EQ(b.Convention.Enabled, c.Convention);
    EXPECT_EQ(b.ParallelTo.Enabled, c.Parallel);
    EXPECT_EQ(b.OriginMode.Enabled, c.OriginMode);
    EXPECT_EQ(b.OriginEditsEnabled, c.OriginEdits);
    EXPECT_EQ(b.OriginVisible, c.OriginVisible);
    if (!c.Label) {
      EXPECT_EQ(b.MotionMode.ShowItem, false);  // no selection
      EXPECT_EQ(b.OriginEdits, oet_Empty);
    }
  }
}

TEST(AxesPageRules, DerivedMotorValues) {
  // The default X axis.
  TAxisDerivedTexts t = AxisDerivedTexts(400, 1000, 5000, 500000, 200, 100000);
  EXPECT_EQ(t.MinMovement, "0.003  ");
  EXPECT_EQ(t.MaxAccelerationTime, "0.16  ");
  EXPECT_EQ(t.HomingDecelerationSpace, "0.055  ");
  EXPECT_EQ(t.MaxStepFrequency, "33333.33  ");
  EXPECT_EQ(t.AccelerationG, "0.051  ");
  EXPECT_FALSE(t.AccelerationTimeRed || t.StepFrequencyRed || t.Failed);
  // Above 300 s and above 1 MHz: red.
  t = AxisDerivedTexts(400, 1000, 100000, 1000, 200, 100000);
  EXPECT_FALSE(t.Failed);
  EXPECT_TRUE(t.AccelerationTimeRed);
  t = AxisDerivedTexts(999999, 1, 999999, 500000, 200, 100000);
  EXPECT_TRUE(t.StepFrequencyRed);
  // A zero divisor or an acceleration time beyond range: "Error" in four fields, the minimum movement kept.
  for (const auto& [pulse, measure, velocity, acceleration, deceleration] :
       std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>>{{400, 1000, 5000, 0, 100000},
                                                                            {400, 1000, 5000, 500000, 0},
                                                                            {0, 1000, 5000, 500000, 100000},
                                                                            {400, 0, 5000, 500000, 100000},
                                                                            {400, 1000, 999999, 1, 100000}}) {
    t = AxisDerivedTexts(pulse, measure, velocity, acceleration, 200, deceleration);
    EXPECT_TRUE(t.Failed);
    EXPECT_TRUE(t.MinMovement.isNull());
    for (const QString& text : {t.MaxAccelerationTime, t.HomingDecelerationSpace, t.MaxStepFrequency, t.AccelerationG})
      EXPECT_EQ(text, "Error");
  }
}

TEST(AxesPageRules, HomeModesAndTabCaptions) {
  EXPECT_FALSE(HomeModeEnables(9));
  EXPECT_FALSE(HomeModeEnables(-1));
  EXPECT_FALSE(HomeModeEnables(0)->Offset);
  EXPECT_TRUE(HomeModeEnables(1)->Offset && !HomeModeEnables(1)->SequenceDirectionIndex);
  EXPECT_TRUE(HomeModeEnables(5)->PositionVelocityRamps && !HomeModeEnables(5)->Pushing);
  EXPECT_TRUE(HomeModeEnables(6)->Pushing);
  TValues values = {{"UAxisType", 5}, {"Gantry1Mode", 2}, {"Gantry1MasterAxis", 1},
                    {"VAxisType", 6}, {"Gantry2Mode", 1}, {"Gantry2MasterAxis", 2}};
  auto value = [&values](const QString& Item) { return values.count(Item) ? values[Item] : 0; };
  EXPECT_EQ(AxisTabCaption(7, value), "    U [ G1.X ]");
  EXPECT_EQ(AxisTabCaption(8, value), "    V");  // master motor control only
  EXPECT_EQ(AxisTabCaption(1, value), "    X");
  values["Gantry1MasterAxis"] = 0;  // no master: the plain caption
  EXPECT_EQ(AxisTabCaption(7, value), "    U");
  EXPECT_EQ(AxisTabCaption(12, value), "12");
}

// The page in the real window: a model chosen in its combo reaches the settings, the combos, the tabs and the grid;
// typed motor values show their derived values; everything survives Save and a reload.
TEST_F(SettingsWindow, AxesPageFollowsTheKinematicsModelAndRoundTrips) {
  TImageRepositoriesScope images;
  SetSetting("KinematicsModel", 0);
  SetSetting("AAxisType", 0);
  Open();
  Frame().SelectPage(sp_Axes);
  TControllerSettings& settings = View->Settings();
  auto* tabs = Control<QTabWidget>("AxesPageControl");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 12);
  EXPECT_FALSE(tabs->isTabVisible(10));  // Kinematics
  EXPECT_FALSE(tabs->isTabVisible(4));   // A
  EXPECT_EQ(Control<QLabel>("XMinMovement")->text(), "0.003  ");

  Choose("KinematicsModel", KinematicsModelToIndex(40));  // Head-Head AB
  EXPECT_EQ(settings.GetValueByName("AAxisType"), 3);
  EXPECT_EQ(settings.GetValueByName("BAxisType"), 3);
  EXPECT_TRUE(tabs->isTabVisible(4) && tabs->isTabVisible(5) && tabs->isTabVisible(10));
  EXPECT_FALSE(Control<QLabel>("KinematicsModelImage")->pixmap().isNull());
  auto* cType = Control<QComboBox>("CAxisType_IDX");
  ASSERT_EQ(cType->count(), 4);
  EXPECT_EQ(cType->itemText(1), "Free Rotary Axis");
  EXPECT_FALSE(Control<QComboBox>("AAxisType_IDX")->isEnabled());
  EXPECT_TRUE(Control<QWidget>("AAxisTypeLabel")->isEnabled());
  auto* rtcp = Control<QTableView>("RTCPParameters");
  EXPECT_FALSE(rtcp->isHidden());
  EXPECT_EQ(rtcp->model()->rowCount(), int(settings.RTCPParametersModeInfos()[8].size()));
  EXPECT_TRUE(Control<QComboBox>("AAxisConvention")->isEnabled());
  EXPECT_FALSE(Control<QComboBox>("AMotionMode")->isEnabled());
  EXPECT_FALSE(Control<QComboBox>("CMotionMode")->isEnabled());  // C disabled: no selection
  EXPECT_EQ(Control<QComboBox>("CMotionMode")->currentIndex(), -1);
  EXPECT_TRUE(Control<QWidget>("MotionModeLabel")->isEnabled());
  // C as a free rotary axis through its combo (entry data, not index).
  Choose("CAxisType_IDX", 1);
  EXPECT_EQ(settings.GetValueByName("CAxisType"), 2);
  EXPECT_TRUE(Control<QComboBox>("CMotionMode")->isEnabled());

  // Independent rotary axes: the note, then the origin of a table axis is editable.
  Choose("KinematicsModel", KinematicsModelToIndex(1));
  EXPECT_TRUE(Control<QLabel>("KinematicsModelInfoLabel")->text().contains("DEPRECATED"));
  Choose("AAxisType_IDX", 2);  // Rotary set {0, 2, 4, 5, 6}: entry 2 is the table
  EXPECT_EQ(settings.GetValueByName("AAxisType"), 4);
  EXPECT_TRUE(Control<QLineEdit>("AAxisOriginX")->isEnabled());
  Type("AAxisOriginX", "12.5");
  EXPECT_EQ(settings.GetValueByName("AAxisOriginX"), 12500);

  // Motor values of X and their derived values; an acceleration of 0 from the settings shows "Error".
  tabs->setCurrentIndex(1);
  Type("XPulse", "800");
  EXPECT_EQ(Control<QLabel>("XMaxStepFrequency")->text(), "66666.66  ");
  Type("XHomeVelocity", "300");
  Choose("XHomeMode", 0);
  EXPECT_FALSE(Control<QLineEdit>("XHomeVelocity")->isEnabled());
  Choose("XHomeMode", 6);
  EXPECT_TRUE(Control<QComboBox>("XHomingPushingOutNum")->isEnabled());
  settings.SetValueByName(u"YAcceleration", 0);
  Frame().SelectPage(sp_Axes);
  EXPECT_EQ(Control<QLabel>("YMaxAccelerationTime")->text(), "Error");
  EXPECT_EQ(Control<QLabel>("YMinMovement")->text(), "0.003  ");
  settings.SetValueByName(u"YAcceleration", 500000);

  M().ConnectionManager()->Disconnect();
  ASSERT_TRUE(View->Save());
  TControllerSettings reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile(SettingsFile()));
  for (const auto& [item, value] : std::vector<std::pair<const char*, int32_t>>{{"KinematicsModel", 1},
                                                                                {"AAxisType", 4},
                                                                                {"AAxisOriginX", 12500},
                                                                                {"XPulse", 800},
                                                                                {"XHomeVelocity", 300},
                                                                                {"XHomeMode", 6}})
    EXPECT_EQ(reloaded.GetValueByName(QString(item)), value) << item;
}
