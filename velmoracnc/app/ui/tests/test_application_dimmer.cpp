// The dimmer lays one black layer over each visible window while a modal dialog is open: hidden windows and the
// dialogs get none, nested dialogs add none, the first modal end removes them; switching the mode on while a dialog
// is open dims at once; a dialog opened with the dimmer saved and off stays undimmed.
#include <gtest/gtest.h>

#include "AppUiTestSupport.h"
#include "vxApplicationDimmer.h"

#include <QDialog>

#include <memory>

using apptest::Settle;

namespace {

class Dimmer : public ::testing::Test {
 protected:
  void SetUp() override {
    ApplicationDimmer().SetDimmerMode(apdm_None);
    Main.setObjectName("Main");
    Main.resize(400, 300);
    Main.show();
    Other.setObjectName("Other");
    Other.show();
    Hidden.setObjectName("Hidden");
    Settle();
  }
  void TearDown() override { ApplicationDimmer().SetDimmerMode(apdm_None); }

  // A window-modal dialog shown without blocking (as exec() would show it).
  std::unique_ptr<QDialog> OpenDialog(QWidget* Parent) {
    auto dialog = std::make_unique<QDialog>(Parent);
    dialog->setModal(true);
    dialog->show();
    Settle();
    return dialog;
  }
  QStringList Dimmed() {
    QStringList names;
    for (QWidget* w : ApplicationDimmer().DimmedWindows()) names << w->objectName();
    names.sort();
    return names;
  }

  QWidget Main, Other, Hidden;
};

}  // namespace

TEST_F(Dimmer, VisibleWindowsGetOneLayerEachForTheOutermostDialog) {
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  auto outer = OpenDialog(&Main);
  EXPECT_EQ(Dimmed(), QStringList({"Main", "Other"}));
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 2);
  for (QWidget* w : ApplicationDimmer().DimmedWindows()) {
    const QList<QWidget*> layers = w->findChildren<QWidget*>("ApplicationDimmerLayer");
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0]->geometry(), w->rect());
  }
  // A nested dialog adds nothing; the first modal end removes every layer.
  auto inner = OpenDialog(outer.get());
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 2);
  inner->hide();
  Settle();
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 0);
  outer->hide();
  Settle();
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 0);
  EXPECT_TRUE(Main.findChildren<QWidget*>("ApplicationDimmerLayer").isEmpty());
}

TEST_F(Dimmer, LayersFollowTheWindowsSize) {
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  auto dialog = OpenDialog(&Main);
  Main.resize(500, 320);
  Settle();
  const QList<QWidget*> layers = Main.findChildren<QWidget*>("ApplicationDimmerLayer");
  ASSERT_EQ(layers.size(), 1);
  EXPECT_EQ(layers[0]->geometry(), QRect(0, 0, 500, 320));
}

TEST_F(Dimmer, SwitchingOnDuringADialogDimsAtOnceAndOffRemovesTheLayers) {
  auto dialog = OpenDialog(&Main);
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 0);
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  EXPECT_EQ(Dimmed(), QStringList({"Main", "Other"}));
  ApplicationDimmer().SetDimmerMode(7);  // not a mode: ignored
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  ApplicationDimmer().SetDimmerMode(apdm_None);
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 0);
}

TEST_F(Dimmer, ADialogOpenedWithTheDimmerSavedAndOffStaysUndimmed) {
  ApplicationDimmer().SetDimmerMode(apdm_Form);
  {
    TApplicationDimmerModeScope off;
    auto dialog = OpenDialog(&Main);
    EXPECT_EQ(ApplicationDimmer().LayerCount(), 0);
    dialog->hide();
    Settle();
  }
  EXPECT_EQ(ApplicationDimmer().DimmerMode(), apdm_Form);
  auto later = OpenDialog(&Main);
  EXPECT_EQ(ApplicationDimmer().LayerCount(), 2);
}
