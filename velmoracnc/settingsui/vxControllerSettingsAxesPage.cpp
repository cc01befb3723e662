// The Axes page of the board settings frame: the controls its rows do not describe (the kinematics model with its
// picture and note, the RTCP grid) and its own refresh, which writes the settings the machine type and the kinematics
// model force before the page is filled.
#include "vxAxesPageRules.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsFrame.h"
#include "vxControllerSettingsGrids.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxImageRepositories.h"
#include "vxKinematicsModelCombo.h"
#include "vxModuleInfo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Tab 0 holds the machine's axis types and the kinematics model, and tabs 1 to kAxesCount hold one
// axis each, so the tab of the rotary axes comes next. BuildAxesPage puts the RTCP grid on this
// same index.
constexpr int kKinematicsTab = 1 + kAxesCount;
constexpr QSize kKinematicsPictureSize(128, 128);  // the collection's size

}  // namespace

// Looks the tabs up by the name BuildAxesPage gives them, so the result is null until the pages
// are built.
QWidget* TControllerSettingsFrame::AxesPageControl() const {
  return FPanels[sp_Axes]->findChild<QTabWidget*>(QStringLiteral("AxesPageControl"));
}

// UpdatePageControls calls this before it refreshes the rows, so that the rows already show the
// forced values. The computed state is kept in FAxesPageRefresh, where ShowAxesPage picks it up
// after the rows.
void TControllerSettingsFrame::ApplyAxesPageWrites() {
  FAxesPageRefresh = std::make_unique<TAxesPageRefresh>(
      AxesPageRefresh([this](const QString& Item) { return FSettings.GetValueByName(Item); }, CmdLine().Dt));
  // The refresh was computed from the values before these writes and is not computed again
  // afterwards.
  for (const auto& [item, value] : FAxesPageRefresh->Writes) FSettings.SetValueByName(item, value);
}

// Rebuilds the type list of one axis from its allowed set. An entry's position depends on that
// set, so the type itself goes along as the entry's data: with types 0 and 2 allowed, type 2 sits
// at index 1, and ComboBoxActivated reads the 2 back from the data of an "_IDX" box.
void TControllerSettingsFrame::FillAxisTypeChoices(const QString& Letter, TAxisTypeSet Allowed) {
  auto* combo = qobject_cast<QComboBox*>(FComponentsHashManager.Find(Letter + QLatin1String("AxisType_IDX")));
  if (!combo) return;
  const TAxisTypeComboEnables enables = AxisTypeComboEnables(Allowed);
  if (auto* label = qobject_cast<QWidget*>(FComponentsHashManager.Find(Letter + QLatin1String("AxisTypeLabel"))))
    label->setEnabled(enables.Label);
  combo->setEnabled(enables.Combo);
  combo->setUpdatesEnabled(false);
  combo->clear();
  for (const int32_t type : AxisTypesOf(Allowed)) combo->addItem(_(AxisTypeTexts()[type]), type);
  // The refresh's writes already put the stored type into the set.
  const int index = combo->findData(FSettings.GetValueByName(Letter + QLatin1String("AxisType")));
  // An empty set leaves the box without entries, and then index 0 selects nothing.
  combo->setCurrentIndex(index >= 0 ? index : 0);
  combo->setUpdatesEnabled(true);
}

// Computes the read-only figures of one axis from its stored pulse, measure, velocity and
// acceleration values. Text and palette are compared before they are set, so a refresh without
// changes causes no repaint.
void TControllerSettingsFrame::ShowAxisDerivedValues(const QString& Letter) {
  auto value = [this, &Letter](const char* Suffix) { return FSettings.GetValueByName(Letter + QLatin1String(Suffix)); };
  TAxisDerivedTexts texts = AxisDerivedTexts(value("Pulse"), value("Measure"), value("MaxVelocity"),
                                             value("Acceleration"), value("HomeVelocity"), value("HomingDeceleration"));
  // After a failed calculation four of the panels read "Error", while MinMovement keeps what the
  // calculation returned for it.
  if (texts.Failed)
    texts.MaxAccelerationTime = texts.HomingDecelerationSpace = texts.MaxStepFrequency = texts.AccelerationG =
        _("Error");
  // Text refers into the local texts and is not a copy, so this table must not outlive it.
  const struct {
    const char* Suffix;
    const QString& Text;
    bool Red;
  } fields[] = {{"MinMovement", texts.MinMovement, false},
                {"MaxAccelerationTime", texts.MaxAccelerationTime, texts.AccelerationTimeRed},
                {"MaxStepFrequency", texts.MaxStepFrequency, texts.StepFrequencyRed},
                {"AccelerationG", texts.AccelerationG, false},
                {"HomingDecelerationSpace", texts.HomingDecelerationSpace, false}};
  for (const auto& field : fields) {
    auto* panel = qobject_cast<QLabel*>(FComponentsHashManager.Find(Letter + QLatin1String(field.Suffix)));
    if (!panel) continue;
    // A null text means there is nothing new to show and leaves the panel as it is, whereas an
    // empty but non-null one clears it.
    if (!field.Text.isNull() && panel->text() != field.Text) panel->setText(field.Text);
    QPalette palette = panel->palette();
    // The normal colour comes from a default palette and not from the panel's own, which may still
    // hold the red of an earlier refresh.
    const QColor colour = field.Red ? QColor(Qt::red) : QPalette().color(QPalette::WindowText);
    if (palette.color(QPalette::WindowText) != colour) {
      palette.setColor(QPalette::WindowText, colour);
      panel->setPalette(palette);
    }
  }
}

// Applies the computed state of one rotary axis to its boxes and origin fields. Its optional parts
// have three cases: unset leaves the control alone, otherwise the value is applied.
void TControllerSettingsFrame::ShowRotaryAxis(const QString& Letter, const TRotaryAxisState& State) {
  auto widget = [this, &Letter](const char* Suffix) {
    return qobject_cast<QWidget*>(FComponentsHashManager.Find(Letter + QLatin1String(Suffix)));
  };
  if (QWidget* label = widget("RotaryAxisLabel")) label->setEnabled(State.LabelEnabled);
  const std::pair<const char*, const TRotaryComboState&> combos[] = {{"MotionMode", State.MotionMode},
                                                                     {"AxisConvention", State.Convention},
                                                                     {"ParallelTo", State.ParallelTo},
                                                                     {"AxisOriginMode", State.OriginMode}};
  for (const auto& [suffix, combo] : combos) {
    auto* box = qobject_cast<QComboBox*>(widget(suffix));
    if (!box) continue;
    box->setEnabled(combo.Enabled);
    // An unset ShowItem keeps the current selection, false empties the box, and true selects the
    // stored value. A stored 3 in a box of three entries lies outside 0 to 2 and also gives no
    // selection.
    if (combo.ShowItem) {
      const int32_t value = FSettings.GetValueByName(Letter + QLatin1String(suffix));
      box->setCurrentIndex(*combo.ShowItem && value >= 0 && value < box->count() ? value : -1);
    }
  }
  for (const char* axis : {"X", "Y", "Z"}) {
    const QString item = Letter + QLatin1String("AxisOrigin") + QLatin1String(axis);
    auto* edit = qobject_cast<QLineEdit*>(FComponentsHashManager.Find(item));
    auto* unit = qobject_cast<QWidget*>(FComponentsHashManager.Find(item + QLatin1String("Unit")));
    if (edit) {
      // Any other value of OriginEdits leaves the text alone. Clearing affects the field and not
      // the stored origin, which comes back with the next oet_Values.
      if (State.OriginEdits == oet_Values) edit->setText(FSettings.GetValueAsTextByName(item, FUnitsMode));
      if (State.OriginEdits == oet_Empty) edit->clear();
      edit->setEnabled(State.OriginEditsEnabled);
    }
    if (unit) unit->setEnabled(State.OriginEditsEnabled);
    if (State.OriginVisible) {
      if (edit) edit->setVisible(*State.OriginVisible);
      if (unit) unit->setVisible(*State.OriginVisible);
    }
  }
  if (State.OriginVisible)
    if (QWidget* mode = widget("AxisOriginMode")) mode->setVisible(*State.OriginVisible);
}

// Runs after the generic row refresh, so whatever it sets for a control is what stays on the
// screen. Without a preceding ApplyAxesPageWrites there is no state to show and it returns.
void TControllerSettingsFrame::ShowAxesPage() {
  if (!FAxesPageRefresh) return;
  const TAxesPageRefresh& r = *FAxesPageRefresh;
  auto* tabs = qobject_cast<QTabWidget*>(AxesPageControl());
  auto find = [this](const QString& Name) { return qobject_cast<QWidget*>(FComponentsHashManager.Find(Name)); };
  const TSettingsValueOf value = [this](const QString& Item) { return FSettings.GetValueByName(Item); };
  // When the set of allowed types was not computed, the lists keep their present entries.
  if (r.AllowedTypes)
    for (int axis = 0; axis < kAxesCount; ++axis)
      FillAxisTypeChoices(QLatin1String(kAxesPageAxisLetters[axis]), (*r.AllowedTypes)[size_t(axis)]);
  if (auto* model = qobject_cast<QComboBox*>(find(QStringLiteral("KinematicsModel")))) {
    if (r.ModelShown) model->setCurrentIndex(KinematicsModelToIndex(*r.ModelShown));
    if (r.ModelComboEnabled) model->setEnabled(*r.ModelComboEnabled);
  }
  // The name is remembered before the picture is loaded, so a picture that is not found empties
  // the label once and is not looked for again until the name changes.
  if (!r.Picture.isNull() && r.Picture != FKinematicsModelImageShown && FKinematicsModelImage) {
    FKinematicsModelImageShown = r.Picture;
    TImagesRepository* images = ImagesRepository();
    const QImage picture = images ? images->KinematicsModelImageCollection().Image(r.Picture) : QImage();
    FKinematicsModelImage->setPixmap(picture.isNull()
                                         ? QPixmap()
                                         : QPixmap::fromImage(picture.scaled(
                                               kKinematicsPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  if (FKinematicsModelInfoLabel) {
    const QString note = r.ModelInfoText.isEmpty() ? QString() : _(r.ModelInfoText);
    if (FKinematicsModelInfoLabel->text() != note) FKinematicsModelInfoLabel->setText(note);
  }
  for (int axis = 0; axis < kAxesCount; ++axis) {
    // Captions are renewed for every axis, hidden ones included, while the derived figures are
    // computed just for axes whose tab is visible.
    if (tabs) tabs->setTabText(1 + axis, AxisTabCaption(axis + 1, value));
    if (r.AxisTabVisible[size_t(axis)]) ShowAxisDerivedValues(QLatin1String(kAxesPageAxisLetters[axis]));
  }
  if (r.Kinematics) {
    const TAxesKinematicsState& k = *r.Kinematics;
    if (k.Rotary)
      for (int i = 0; i < kRotaryAxesCount; ++i)
        ShowRotaryAxis(QLatin1String(kAxesPageRotaryLetters[i]), (*k.Rotary)[size_t(i)]);
    if (k.RTCPRefreshed) {
      if (TSettingsGridModel* grid = GridModel(sgk_RTCP)) {
        const TRTCPParameterModeInfos& infos = FSettings.RTCPParametersModeInfos();
        // An index outside the known models hands the grid an empty description instead of reading
        // past the end of the list.
        grid->SetRTCPInfos(k.RTCPModeInfoIndex >= 0 && k.RTCPModeInfoIndex < int(infos.size())
                               ? infos[size_t(k.RTCPModeInfoIndex)]
                               : TRTCPParameterInfos{});
      }
      if (QWidget* view = find(QStringLiteral("RTCPParameters"))) {
        view->setEnabled(k.RTCPEnabledAndVisible);
        view->setVisible(k.RTCPEnabledAndVisible);
      }
    }
    const QString extra = QStringLiteral("ExtraOverrideWithKinematics");
    if (auto* edit = qobject_cast<QLineEdit*>(find(extra))) {
      // A disabled field is blank on the screen while the stored override stays in the settings.
      if (k.ExtraOverrideEnabled)
        edit->setText(FSettings.GetValueAsTextByName(extra, FUnitsMode));
      else
        edit->clear();
      for (QWidget* w :
           {static_cast<QWidget*>(edit), find(extra + QLatin1String("Label")), find(extra + QLatin1String("Unit"))})
        if (w) w->setEnabled(k.ExtraOverrideEnabled);
    }
    if (auto* feed = qobject_cast<QAbstractButton*>(find(QStringLiteral("EnableRotaryFeedHandling")))) {
      feed->setChecked(FSettings.GetValueByName(QStringLiteral("EnableRotaryFeedHandling")) != 0);
      feed->setEnabled(k.RotaryFeedHandlingEnabled);
    }
    if (tabs && k.KinematicsTabVisible) tabs->setTabVisible(kKinematicsTab, *k.KinematicsTabVisible);
  }
  // The column captions of the rotary axes follow the controls they head.
  auto anyEnabled = [&find](const char* Suffix) {
    // Reads the enabled state that ShowRotaryAxis has just set, so the captions must be handled
    // after the rotary axes. One enabled box among the rotary axes is enough.
    for (const char* letter : kAxesPageRotaryLetters)
      if (QWidget* w = find(QLatin1String(letter) + QLatin1String(Suffix)); w && w->isEnabled()) return true;
    return false;
  };
  // From model value 2 upwards these three captions stay enabled even when each box below them is
  // disabled. The origin captions further down have no such exception.
  const bool fiveAxes = FSettings.GetValueByName(QStringLiteral("KinematicsModel")) >= 2;
  const std::pair<const char*, const char*> headers[] = {
      {"MotionModeLabel", "MotionMode"}, {"ConventionLabel", "AxisConvention"}, {"ParallelToLabel", "ParallelTo"}};
  for (const auto& [label, combo] : headers)
    if (QWidget* w = find(QLatin1String(label))) w->setEnabled(fiveAxes || anyEnabled(combo));
  const bool origin = anyEnabled("AxisOriginMode");
  for (const char* label : {"AxisOriginModeLabel", "AxisOriginXLabel", "AxisOriginYLabel", "AxisOriginZLabel"})
    if (QWidget* w = find(QLatin1String(label))) w->setEnabled(origin);
  // A hidden or missing current tab gives way to the first shown one.
  if (tabs && (tabs->currentIndex() < 0 || !tabs->isTabVisible(tabs->currentIndex())))
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->isTabVisible(i)) {
        tabs->setCurrentIndex(i);
        break;
      }
}
