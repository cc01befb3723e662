// The window's answers to its hosted components: the 3D-scan calculation (busy window unless a remote-API command
// runs it, focus back afterwards), the simulator oscilloscope made once, and the feature panels' minimum height.
#include "DesktopTestSupport.h"
#include "vxAPICommandRunning.h"
#include "vxGCodeEditor.h"

#include <QToolBar>

using namespace apptest;

namespace {

// Stands in for the scan page. The test plays the calculation by calling the callbacks inherited
// from the interface, which the window answers. The widget belongs to its Qt parent.
class FakeScanControls : public IScanControlsFrame {
 public:
  explicit FakeScanControls(QWidget* Parent) : FWidget(new QWidget(Parent)) {}
  QWidget* Widget() override { return FWidget; }

 private:
  QWidget* FWidget;
};

// Records what the window asks of the busy view. The counters tell a window that was never shown
// from one shown and hidden again, which Visible alone could not.
class FakeBusyView : public IBusyView {
 public:
  QString Title, Phase;
  bool Visible = false;
  int Shows = 0, Hides = 0;
  void SetTitle(const QString& Text) override { Title = Text; }
  void SetPhase(const QString& Text) override { Phase = Text; }
  void ShowBusy() override {
    Visible = true;
    ++Shows;
  }
  void HideBusy() override {
    Visible = false;
    ++Hides;
  }
  bool IsBusyVisible() override { return Visible; }
};

class FakeSimulatorControls : public ISimulatorControlsFrame {
 public:
  explicit FakeSimulatorControls(QWidget* Parent) : FWidget(new QWidget(Parent)) {}
  QWidget* Widget() override { return FWidget; }

 private:
  QWidget* FWidget;
};

class FakePlotView : public ISimulatorPlotView {
 public:
  // Qt::Window makes this a top-level window although it has a parent, so it is shown and hidden
  // on its own.
  explicit FakePlotView(QWidget* Parent) : FWidget(new QWidget(Parent, Qt::Window)) {}
  QWidget* Widget() override { return FWidget; }
  void UpdateData() override { ++DataLoads; }
  void SetCursorTrackAt(int64_t Index) override { Cursor = Index; }
  int DataLoads = 0;
  // No simulator index has arrived yet while this is -1.
  int64_t Cursor = -1;

 private:
  QWidget* FWidget;
};

// Its height follows the mask, which lets a test push the features panel above its minimum height
// or leave it below.
class FakeOverridesFrame : public IFeatureOverridesFrame {
 public:
  explicit FakeOverridesFrame(QWidget* Parent) : FWidget(new QWidget(Parent)) {}
  QWidget* Widget() override { return FWidget; }
  void SetOverridesVisibility(int32_t Mask) override {
    LastMask = Mask;
    // Each visible override takes 60 pixels.
    FWidget->setFixedHeight(60 * __builtin_popcount(unsigned(Mask)));
  }
  void UpdateObjects() override {
    ++Updates;
    // isVisibleTo ignores whether the top-level window itself is on screen, so this records
    // whether the page was switched on at the moment of the refresh.
    VisibleWhenUpdated = FWidget->isVisibleTo(FWidget->window());
  }
  // Starts at a value no case expects, so even the case with mask 0 proves that the window passed
  // a mask.
  int32_t LastMask = -1;
  int Updates = 0;
  bool VisibleWhenUpdated = false;

 private:
  QWidget* FWidget;
};

// The pointers are filled when the window calls the factories set in Create, so they stay null
// until then; tests assert them before use.
class DesktopHooks : public DesktopFixture {
 protected:
  FakeScanControls* Scan = nullptr;
  FakeBusyView* Busy = nullptr;
  FakeSimulatorControls* Simulator = nullptr;
  FakePlotView* Plot = nullptr;
  FakeOverridesFrame* Overrides = nullptr;
  int PlotViewsMade = 0;

  void Create() {
    StartMachine();
    CreateView(true, {}, [this](TDesktopComponents& c) {
      c.CreateScanControlsFrame = [this](QWidget* P) { return Scan = new FakeScanControls(P); };
      c.CreateBusyView = [this](QWidget*) -> std::unique_ptr<IBusyView> {
        auto b = std::make_unique<FakeBusyView>();
        // The raw pointer is kept before the unique_ptr is handed over. The window side then owns
        // the view, so Busy must not be used after that owner has gone.
        Busy = b.get();
        return b;
      };
      c.CreateSimulatorControlsFrame = [this](QWidget* P) { return Simulator = new FakeSimulatorControls(P); };
      c.CreateSimulatorPlotView = [this](QWidget* P) {
        // Counted here because a second view would simply replace Plot without being noticed.
        ++PlotViewsMade;
        return Plot = new FakePlotView(P);
      };
      c.CreateFeatureOverridesFrame = [this](QWidget* P) { return Overrides = new FakeOverridesFrame(P); };
    });
  }
};

}  // namespace

// Plays begin, message and end twice, first as a local calculation and then under a remote
// command. In both rounds the window is disabled and its timer stopped until the end; only the
// busy view differs.
TEST_F(DesktopHooks, AScanCalculationShowsTheBusyWindowUnlessARemoteCommandRunsIt) {
  Create();
  ASSERT_NE(Scan, nullptr);
  ASSERT_NE(Busy, nullptr);
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote);
    Busy->Shows = Busy->Hides = 0;
    // Without this the remote round would still find the phase text left by the local one.
    Busy->Phase.clear();
    APICommandRunning = remote;
    // The timer has to run beforehand, or its stop at the beginning and restart at the end could
    // not be seen.
    View->UpdateTimer().start();
    Scan->OnCalculateBegin();
    EXPECT_FALSE(View->isEnabled());
    EXPECT_FALSE(View->UpdateTimer().isActive());
    EXPECT_EQ(Busy->Shows, remote ? 0 : 1);
    // The title is not cleared between rounds, so it is checked only in the round that sets it.
    if (!remote) {
      EXPECT_EQ(Busy->Title, "Analyzing Scanned Data");
    }
    Scan->OnCalculateMessage("Phase 2");
    EXPECT_EQ(Busy->Phase, remote ? "" : "Phase 2");
    Scan->OnCalculateEnd(0, 0);
    EXPECT_TRUE(View->isEnabled());
    EXPECT_TRUE(View->UpdateTimer().isActive());
    EXPECT_EQ(Busy->Hides, remote ? 0 : 1);
    View->UpdateTimer().stop();
  }
  // The flag is global and would make later tests behave as if a remote command were running.
  APICommandRunning = false;
}

// Three requests in a row: the first makes the view, loads its data and shows it, the second hides
// it, and the third shows the same view again.
TEST_F(DesktopHooks, TheOscilloscopeIsMadeOnceThenShownOrHidden) {
  Create();
  ASSERT_NE(Simulator, nullptr);
  Simulator->OnSimulatorOscilloscopeRequest();
  ASSERT_NE(Plot, nullptr);
  EXPECT_TRUE(Plot->Widget()->isVisible());
  EXPECT_EQ(Plot->DataLoads, 1);
  M().OnSimulatorUpdate(nullptr, 42);
  EXPECT_EQ(Plot->Cursor, 42);
  Simulator->OnSimulatorOscilloscopeRequest();
  EXPECT_FALSE(Plot->Widget()->isVisible());
  M().OnSimulatorUpdate(nullptr, 43);  // a hidden oscilloscope does not follow
  EXPECT_EQ(Plot->Cursor, 42);
  Simulator->OnSimulatorOscilloscopeRequest();
  EXPECT_TRUE(Plot->Widget()->isVisible());
  EXPECT_EQ(PlotViewsMade, 1);
}

TEST_F(DesktopHooks, FeaturePanelsKeepTheirMinimumHeight) {
  Create();
  ASSERT_NE(Overrides, nullptr);
  // The toolbar's height depends on the style and fonts, so it is measured here and added to the
  // expected panel height.
  const int toolBar = View->Area("FeaturesToolBarPanel")->sizeHint().height();
  struct Case {
    std::vector<bool TProgramSettings::*> Visible;
    int32_t Mask;
    int Height;
  };
  // The fake takes 60 pixels for each bit: no bits give 0 and two give 120, both raised to the
  // minimum of 293, while six give 360, which is above it and stays.
  const Case cases[] = {
      {{}, 0, 293},
      {{&TProgramSettings::JogOverrideVisible, &TProgramSettings::FeedOverrideVisible}, 1 | 8, 293},
      {{&TProgramSettings::JogOverrideVisible, &TProgramSettings::SpindleOverrideVisible,
        &TProgramSettings::FastOverrideVisible, &TProgramSettings::FeedOverrideVisible,
        &TProgramSettings::XForwardOverrideVisible, &TProgramSettings::PlasmaVoltageOverrideVisible},
       1 | 2 | 4 | 8 | 16 | 128,
       360},
  };
  for (const Case& c : cases) {
    TProgramSettings& s = *M().ProgramSettings();
    // All eight flags are cleared first, so no case inherits an override from the one before.
    for (bool TProgramSettings::*v :
         {&TProgramSettings::JogOverrideVisible, &TProgramSettings::SpindleOverrideVisible,
          &TProgramSettings::FastOverrideVisible, &TProgramSettings::FeedOverrideVisible,
          &TProgramSettings::XForwardOverrideVisible, &TProgramSettings::XBackwardOverrideVisible,
          &TProgramSettings::PlasmaPowerOverrideVisible, &TProgramSettings::PlasmaVoltageOverrideVisible})
      s.*v = false;
    for (auto v : c.Visible) s.*v = true;
    // Turns the settings into the mask, passes it to the overrides frame and then fits the panels
    // to the height that results.
    View->UpdateOverridesLayout();
    EXPECT_EQ(Overrides->LastMask, c.Mask);
    EXPECT_EQ(View->Area("FeaturesPanel")->height(), c.Height + toolBar);
    EXPECT_EQ(View->Area("FeatureWorkPanel")->height(), c.Height);
  }
}

TEST_F(DesktopHooks, TheMachineAreaAndItsToolBar) {
  Create();
  EXPECT_TRUE(View->GetMachineAreaVisible());
  View->SetMachineAreaVisible(false);
  EXPECT_FALSE(View->GetMachineAreaVisible());
  // The area is shown again before its width is measured with and without the toolbar.
  View->SetMachineAreaVisible(true);
  View->ShowMachineToolBar(false);
  EXPECT_EQ(View->Area("LeftArea")->width(), TDesktopView::kLeftAreaWidthWithoutToolBar);
  View->ShowMachineToolBar(true);
  EXPECT_EQ(View->Area("LeftArea")->width(), TDesktopView::kLeftAreaWidth);
}

// The overrides page is refreshed by the window's tick only while its features mode shows it: the tick that turns to
// it refreshes it before showing it, so it never shows an old value.
TEST_F(DesktopHooks, TheOverridesPageIsRefreshedOnlyInItsFeaturesMode) {
  Create();
  ASSERT_NE(Overrides, nullptr);
  View->SetFeaturesMode(femdWork);
  // One tick in the work mode comes before the count is taken, so a refresh left over from the
  // window's creation is not mistaken for one of the three ticks below.
  View->UpdateView();
  const int updates = Overrides->Updates;
  for (int i = 0; i < 3; ++i) View->UpdateView();
  EXPECT_EQ(Overrides->Updates, updates);
  // Turning to the overrides page runs the tick at once.
  View->SetFeaturesMode(femdOverrides);
  // No UpdateView call stands between the mode change and this check, so the one extra refresh
  // comes from SetFeaturesMode itself.
  EXPECT_EQ(Overrides->Updates, updates + 1);
  EXPECT_FALSE(Overrides->VisibleWhenUpdated) << "refreshed before it was shown";
  EXPECT_TRUE(View->Area(QStringLiteral("FeatureOverridesPanel"))->isVisibleTo(View.get()));
  View->UpdateView();
  EXPECT_EQ(Overrides->Updates, updates + 2);
}
