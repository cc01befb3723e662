/*
 * Shows board values for feed, speed, load and torque as rows of labels in two stacked sections,
 * driven by the table kFeedSpindleRows. The constructor makes the labels of all rows, hidden ones
 * included, then calls UpdateProperties, which applies the settings: LayoutRows packs the visible
 * rows and fixes the frame's height, RowTexts sets names and units. UpdateObjects reads the
 * visible rows from the data monitor and ShowRow formats them. A row label gets its vertical
 * position from LayoutRows and its horizontal one from resizeEvent, and each leaves the other's
 * coordinate as it finds it.
 */
#include "vxFeedSpindleFrame.h"

#include "vxAppUiLog.h"
#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxGradientArea.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineFrameUtils.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"
#include "vxUnitsLabels.h"
#include "vxUnitsUtils.h"

#include <QApplication>
#include <QLabel>
#include <QResizeEvent>

#include <cmath>

namespace {

enum TFeedSpindleFormat { fsfFeed, fsfInteger, fsfTenths };

// One row: its name (the settings' and the catalogue keys' stem), section (0 feed, 1 spindle), board value, default
// texts and format, and its five settings.
struct TFeedSpindleRowInfo {
  const char* Name;
  int Section;
  int32_t (*Read)(const TKyronDataMonitor&);
  const char* Description;
  const char* Unit;
  bool UnitTranslated;
  TFeedSpindleFormat Format;
  // Pointers to members let one loop serve all the rows: Settings.*info.Visible reads the setting
  // that belongs to the row in hand.
  bool TProgramSettingsFields::*Visible;
  bool TProgramSettingsFields::*Customized;
  double TProgramSettingsFields::*Factor;
  double TProgramSettingsFields::*Offset;
  int32_t TProgramSettingsFields::*Decimals;
};

// Gives the last five members of a row in the order the struct declares them. The settings fields
// must share the row's stem, as in SpindleLoadVisible and SpindleLoadFactor.
#define VX_FEED_SPINDLE_SETTINGS(Row)                                              \
  &TProgramSettingsFields::Row##Visible, &TProgramSettingsFields::Row##Customized, \
      &TProgramSettingsFields::Row##Factor, &TProgramSettingsFields::Row##Offset,  \
      &TProgramSettingsFields::Row##Decimals

// The order must match TFeedSpindleRow, whose values index FRows in the label accessors. Within a
// section it is also the order from top to bottom.
const TFeedSpindleRowInfo kFeedSpindleRows[kFeedSpindleRowCount] = {
    {"ProgrammedFeed", 0, [](const TKyronDataMonitor& m) { return m.FeedProgrammed(); }, "Programmed Feed", "mm/min",
     true, fsfFeed, VX_FEED_SPINDLE_SETTINGS(ProgrammedFeed)},
    {"TargetFeed", 0, [](const TKyronDataMonitor& m) { return m.FeedTarget(); }, "Target Feed", "mm/min", true, fsfFeed,
     VX_FEED_SPINDLE_SETTINGS(TargetFeed)},
    {"ReferenceFeed", 0, [](const TKyronDataMonitor& m) { return m.FeedReference(); }, "Reference Feed", "mm/min", true,
     fsfFeed, VX_FEED_SPINDLE_SETTINGS(ReferenceFeed)},
    {"ProgrammedSpeed", 1, [](const TKyronDataMonitor& m) { return m.SpeedProgrammed(); }, "Programmed Speed", "RPM",
     true, fsfInteger, VX_FEED_SPINDLE_SETTINGS(ProgrammedSpeed)},
    {"TargetSpeed", 1, [](const TKyronDataMonitor& m) { return m.SpeedTarget(); }, "Target Speed", "RPM", true,
     fsfInteger, VX_FEED_SPINDLE_SETTINGS(TargetSpeed)},
    {"ActualSpeed", 1, [](const TKyronDataMonitor& m) { return m.SpeedActual(); }, "Actual Speed", "RPM", true,
     fsfInteger, VX_FEED_SPINDLE_SETTINGS(ActualSpeed)},
    // Load (tenths of an ampere) and torque (tenths of a per cent) are signed 16-bit board values.
    {"SpindleLoad", 1, [](const TKyronDataMonitor& m) { return int32_t(m.SpindleMotorLoad()); }, "Spindle Load", "A",
     false, fsfTenths, VX_FEED_SPINDLE_SETTINGS(SpindleLoad)},
    {"SpindleTorque", 1, [](const TKyronDataMonitor& m) { return int32_t(m.SpindleMotorTorque()); }, "Spindle Torque",
     "%", false, fsfTenths, VX_FEED_SPINDLE_SETTINGS(SpindleTorque)},
};
#undef VX_FEED_SPINDLE_SETTINGS

constexpr int kFeedSpindleSeparatorLeft = 12;
constexpr int kFeedSpindleValueWidth = 123;
constexpr int kFeedSpindleUnitWidth = 52;
constexpr uint32_t kFeedSpindleTitleColor = 0xA1684A;

}  // namespace

// The offset is added in board units, before the decimal shift: 1234 with factor 1, offset 100 and
// 2 decimals becomes 1334 and shows as 13.34, so the offset counts for 1.00. Without decimals the
// fraction is cut towards zero: with factor 0.5 and no offset, 5 gives 2 and -5 gives -2.
QString FormatCustomizedValue(double Value, double Factor, double Offset, int32_t Decimals) {
  const double x = Value * Factor + Offset;
  if (Decimals <= 0) return QString::number(static_cast<int64_t>(std::trunc(x)));
  return FormatFloatDecimals(x / std::pow(10.0, Decimals), Decimals, 0);
}

TFeedSpindleFrame::TFeedSpindleFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                     QWidget* Parent)
    : QWidget(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("FeedSpindleFrame"));
  static const char* const names[2] = {"Feed", "Spindle"};
  const QColor face = QApplication::palette().color(QPalette::Button);
  for (int s = 0; s < 2; ++s) {
    TSection& section = FSections[size_t(s)];
    const QString name = QLatin1String(names[s]);
    section.Panel = new QWidget(this);
    section.Panel->setObjectName(name + QStringLiteral("Panel"));
    section.TitlePanel = new QWidget(section.Panel);
    section.TitlePanel->setObjectName(name + QStringLiteral("TitlePanel"));
    section.TitlePanel->setAutoFillBackground(true);
    SetFloatPanelBorderColor(section.TitlePanel, kFeedSpindleTitleColor);
    section.TitleLabel =
        MakeFrameLabel(section.TitlePanel, name + QStringLiteral("TitleLabel"), _(names[s]), 11, false, true);
    section.TitleLabel->setAlignment(Qt::AlignCenter);
    SetLabelColor(section.TitleLabel, Qt::white);
    section.Container = new QWidget(section.Panel);
    section.Container->setObjectName(name + QStringLiteral("Container"));
    section.Container->setAutoFillBackground(true);
    QPalette p = section.Container->palette();
    p.setColor(QPalette::Window, face);
    section.Container->setPalette(p);
    // One separator fewer than the section has rows: three for feed, five for spindle. The feed
    // section's last two slots stay null, which is why the loops over Separators test the pointer.
    const int separators = s == 0 ? 2 : 4;
    for (int k = 0; k < separators; ++k) {
      auto* area = new TGradientArea(section.Container);
      area->setObjectName(name + QStringLiteral("GradientArea%1").arg(k + 1, 2, 10, QLatin1Char('0')));
      area->SetSeparatorColors();
      // Separator k lies at the top of slot k + 1, at 35, 70 and so on. Visible rows are packed
      // into slots from the top, so these heights stay fixed and LayoutRows only shows or hides
      // the lines. The width is set again in resizeEvent.
      area->setGeometry(kFeedSpindleSeparatorLeft, kRowPitch * (k + 1), 100, 1);
      area->hide();
      section.Separators[size_t(k)] = area;
    }
  }
  for (int r = 0; r < kFeedSpindleRowCount; ++r) {
    const TFeedSpindleRowInfo& info = kFeedSpindleRows[r];
    QWidget* container = FSections[size_t(info.Section)].Container;
    const QString name = QLatin1String(info.Name);
    TRowLabels& row = FRows[size_t(r)];
    row.Description = MakeFrameLabel(container, name + QStringLiteral("Label"), QString(), 13, false);
    row.Value = MakeFrameLabel(container, name, QStringLiteral("0"), 27, true);
    row.Unit = MakeFrameLabel(container, name + QStringLiteral("Unit"), QString(), 12, false);
  }
  UpdateProperties();
}

TGradientArea* TFeedSpindleFrame::Separator(int Section, int Index) const {
  return FSections[size_t(Section)].Separators[size_t(Index)];
}

void TFeedSpindleFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  const int w = width();
  for (TSection& s : FSections) {
    s.Panel->resize(w, s.Panel->height());
    s.TitlePanel->setGeometry(0, 0, w, kTitleHeight);
    s.TitleLabel->setGeometry(0, 0, w, kTitleHeight);
    s.Container->setGeometry(0, kTitleHeight, w, s.Container->height());
    for (TGradientArea* a : s.Separators)
      if (a) a->resize(w - 2 * kFeedSpindleSeparatorLeft, 1);
  }
  // The value and its unit keep to the right edge.
  for (TRowLabels& row : FRows) {
    // Each label is placed from the one to its right, so the order matters. With a width of 300
    // the unit starts at 244, the value at 119, and the description gets the 111 pixels from 8 up
    // to the value.
    row.Unit->setGeometry(w - kFeedSpindleUnitWidth - 4, row.Unit->y(), kFeedSpindleUnitWidth, 12);
    row.Value->setGeometry(row.Unit->x() - kFeedSpindleValueWidth - 2, row.Value->y(), kFeedSpindleValueWidth, 27);
    row.Description->setGeometry(8, row.Description->y(), row.Value->x() - 8, 13);
  }
}

void TFeedSpindleFrame::UpdateProperties() {
  CallProtected(lcAppUi, Q_FUNC_INFO, [this]() {
    const TProgramSettings* settings = FMachineSettings.ProgramSettings();
    if (!settings) return false;
    LayoutRows(*settings);
    RowTexts(*settings);
    return true;
  });
  // Runs after the layout because UpdateObjects skips hidden rows: a row just made visible would
  // otherwise keep an old value until the next update.
  UpdateObjects();
}

void TFeedSpindleFrame::LayoutRows(const TProgramSettings& Settings) {
  // The loop below only shows the lines it needs, so those of rows hidden since the last layout
  // must be cleared first.
  for (TSection& s : FSections)
    for (TGradientArea* a : s.Separators)
      if (a) a->hide();
  int top = 0;
  for (int s = 0; s < 2; ++s) {
    TSection& section = FSections[size_t(s)];
    // Counts the section's visible rows and so gives each its slot: with the target feed hidden,
    // the reference feed moves up to slot 1, at y 35.
    int k = 0;
    for (int r = 0; r < kFeedSpindleRowCount; ++r) {
      const TFeedSpindleRowInfo& info = kFeedSpindleRows[r];
      if (info.Section != s) continue;
      TRowLabels& row = FRows[size_t(r)];
      const bool visible = Settings.*info.Visible;
      for (QLabel* l : {row.Description, row.Value, row.Unit}) l->setVisible(visible);
      if (!visible) continue;
      const int y = kRowPitch * k;
      row.Description->move(row.Description->x(), y + 14);
      row.Value->move(row.Value->x(), y + 4);
      row.Unit->move(row.Unit->x(), y + 15);
      if (k >= 1) section.Separators[size_t(k - 1)]->show();
      ++k;
    }
    // A section without visible rows takes no height, so the next one starts at the same top; with
    // both empty the frame's height is 0.
    if (k == 0) {
      section.Panel->hide();
      continue;
    }
    // One pixel less than the full pitches, as no separator follows the last row. Three rows give
    // 104 pixels and, with the title, a panel of 127; five give 174 and 197, so the frame is 324
    // high when every row is shown.
    const int containerHeight = kRowPitch * k - 1;
    section.Container->setGeometry(0, kTitleHeight, width(), containerHeight);
    section.Panel->setGeometry(0, top, width(), kTitleHeight + containerHeight);
    section.Panel->show();
    top += kTitleHeight + containerHeight;
  }
  setFixedHeight(top);
}

void TFeedSpindleFrame::RowTexts(const TProgramSettings& Settings) {
  const TMessagesManager* messages = FMachineSettings.MessagesManager();
  const QString language = GNURetranslateManager().CurrentLocaleName();
  for (int r = 0; r < kFeedSpindleRowCount; ++r) {
    const TFeedSpindleRowInfo& info = kFeedSpindleRows[r];
    TRowLabels& row = FRows[size_t(r)];
    // The catalogue keys are built from the row's name, as in DRO_TargetFeed_Description, and
    // looked up in the current language. Without a messages manager a customised row gets empty
    // texts, not the built-in ones.
    if (Settings.*info.Visible && Settings.*info.Customized) {
      const QString stem = QStringLiteral("DRO_") + QLatin1String(info.Name);
      row.Description->setText(messages ? messages->GetValue(language, stem + QStringLiteral("_Description"))
                                        : QString());
      row.Unit->setText(messages ? messages->GetValue(language, stem + QStringLiteral("_Units")) : QString());
    } else {
      row.Description->setText(_(info.Description));
      row.Unit->setText(info.UnitTranslated ? _(info.Unit) : QLatin1String(info.Unit));
    }
  }
}

void TFeedSpindleFrame::UpdateObjects() {
  const TProgramSettings* settings = FMachineSettings.ProgramSettings();
  if (!settings) return;
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  // A missing monitor counts as disconnected, which leaves the rows disabled, so Read is not
  // reached with a null monitor.
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  for (int r = 0; r < kFeedSpindleRowCount; ++r) {
    if (!(settings->*kFeedSpindleRows[r].Visible)) continue;
    // Without a board every row shows its disabled zero; the simulator has feeds but no spindle.
    const bool enabled =
        state != smDisconnected && monitor && (state != smSimulator || kFeedSpindleRows[r].Section == 0);
    CallProtected(lcAppUi, Q_FUNC_INFO, [&]() {
      ShowRow(r, *settings, enabled, enabled ? kFeedSpindleRows[r].Read(*monitor) : 0);
      return true;
    });
  }
}

void TFeedSpindleFrame::ShowRow(int Row, const TProgramSettings& Settings, bool Enabled, int32_t Value) {
  const TFeedSpindleRowInfo& info = kFeedSpindleRows[Row];
  TRowLabels& row = FRows[size_t(Row)];
  for (QLabel* l : {row.Description, row.Value, row.Unit}) SetEnabledIfChanged(l, Enabled);
  // A customised row ignores the table's format, and its unit keeps the catalogue text set by
  // RowTexts.
  if (Settings.*info.Customized) {
    SetTextIfChanged(
        row.Value, FormatCustomizedValue(Value, Settings.*info.Factor, Settings.*info.Offset, Settings.*info.Decimals));
    return;
  }
  switch (info.Format) {
    case fsfFeed: ShowFeedValue(Value, row.Value, row.Unit); break;
    case fsfInteger: SetTextIfChanged(row.Value, QString::number(Value)); break;
    // A board value of 123 shows as 12.3, and -5 as -0.5.
    case fsfTenths: SetTextIfChanged(row.Value, QString::asprintf("%.1f", Value / 10.0)); break;
  }
}
