#include "vxProgramSettingsFrame.h"

#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxCNCManager.h"
#include "vxConfiguratorView.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxUnitsUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Designed (untranslated) captions; ReTranslate starts from them.
constexpr const char* kCaptionProperty = "vxCaption";
constexpr const char* kUnitProperty = "vxUnit";
constexpr int kFrameWidth = 842;
constexpr int kFrameHeight = 533;
constexpr int kTreeWidth = 150;
constexpr int kRealDecimalsMM = 3;
constexpr int kRealDecimalsInch = 4;
constexpr int kChangeBoardIPFeature = 4;

QString Designed(const QObject* Object) { return Object->property(kCaptionProperty).toString(); }

// The two marks of the access levels grid: grey while the page is locked, green once unlocked.
QPixmap StateImage(const QColor& Color) {
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Color.darker(140));
  painter.setBrush(Color);
  painter.drawEllipse(1, 1, 10, 10);
  return pixmap;
}

QWidget* TitledPanel(QWidget* Panel, const char* Title) {
  auto* layout = new QVBoxLayout(Panel);
  auto* title = new QLabel(Panel);
  title->setObjectName(QStringLiteral("Title") + Panel->objectName().chopped(5) + QStringLiteral("Label"));
  title->setProperty(kCaptionProperty, QString::fromUtf8(Title));
  QFont font = title->font();
  font.setBold(true);
  font.setPointSize(font.pointSize() + 3);
  title->setFont(font);
  layout->addWidget(title);
  auto* rule = new QFrame(Panel);
  rule->setObjectName(QStringLiteral("Title") + Panel->objectName().chopped(5) + QStringLiteral("Shape"));
  rule->setFixedHeight(2);
  rule->setStyleSheet(QStringLiteral("background-color: #008080;"));
  layout->addWidget(rule);
  auto* body = new QWidget(Panel);
  layout->addWidget(body, 1);
  return body;
}

// A group's box: gradient heading over a plain body.
QGroupBox* GroupBox(const char* Caption, QWidget* Parent) {
  auto* box = new QGroupBox(Parent);
  box->setProperty(kCaptionProperty, QString::fromUtf8(Caption));
  return box;
}

}  // namespace

TProgramSettingsFrame::TProgramSettingsFrame(TCNCManager& Manager, TProgramSettings& Settings,
                                             TMessagesManager& Messages, QWidget* Parent)
    : QWidget(Parent),
      FManager(Manager),
      FSettings(Settings),
      FMessagesManager(Messages),
      FPages(ProgramSettingsPages(CmdLine().Dt)) {
  setObjectName(QStringLiteral("ProgramSettingsFrame"));
  resize(kFrameWidth, kFrameHeight);
  FStateImages[0] = StateImage(QColor(0x90, 0x90, 0x90));
  FStateImages[1] = StateImage(QColor(0x2E, 0xA0, 0x43));
  auto* layout = new QHBoxLayout(this);
  FPanelsView = new QTreeWidget(this);
  FPanelsView->setObjectName(QStringLiteral("PanelsView"));
  FPanelsView->setHeaderHidden(true);
  FPanelsView->setRootIsDecorated(false);
  FPanelsView->setFixedWidth(kTreeWidth);
  Register(FPanelsView);
  layout->addWidget(FPanelsView);
  auto* pages = new QWidget(this);
  auto* pagesLayout = new QVBoxLayout(pages);
  pagesLayout->setContentsMargins(0, 0, 0, 0);
  for (const TProgramSettingsPageInfo& info : FPages) {
    auto* panel = new QWidget(pages);
    panel->setObjectName(QLatin1String(info.PanelName));
    Register(panel);
    panel->hide();
    pagesLayout->addWidget(panel);
    FPanels.push_back(panel);
    QWidget* body = TitledPanel(panel, info.Title);
    switch (info.Page) {
      case psp_Language: BuildLanguagePage(body); break;
      case psp_Connection: BuildConnectionPage(body); break;
      case psp_AccessLevels: BuildAccessLevelsPage(body); break;
      case psp_CustomAlarms: BuildCustomAlarmsPage(body); break;
      case psp_CustomDescriptions: BuildCustomDescriptionsPage(body); break;
      default: BuildTablePage(body, ProgramSettingsPageTabs(info.Page)); break;
    }
  }
  // The Custom Alarms page's title differs from its node.
  if (QLabel* title = findChild<QLabel*>(QStringLiteral("TitleCustomAlarmsLabel")))
    title->setProperty(kCaptionProperty, QStringLiteral("Custom Alarms && Warnings"));
  layout->addWidget(pages, 1);
  connect(FPanelsView, &QTreeWidget::currentItemChanged, this, [this]() { PanelsViewChange(); });

  FCurrentLanguage = GNURetranslateManager().CurrentLocaleName();
  BuildLanguageInfos();
  UpdateNetworkAdapters();
  UpdateObjects();
  GNURetranslateManager().Add(this, [this](QObject*) { ReTranslate(); });
  ReTranslate();
  UpdateLanguageInfo();
}

TProgramSettingsFrame::~TProgramSettingsFrame() {
  GNURetranslateManager().Remove(this);
  FLanguageInfos.clear();
}

QString TProgramSettingsFrame::PasswordPlaceholder() { return QStringLiteral("********"); }

void TProgramSettingsFrame::Register(QWidget* Control) { FComponents.insert(Control->objectName(), Control); }

QLabel* TProgramSettingsFrame::Caption(const QString& Name, const char* Text, QWidget* Parent) {
  auto* label = new QLabel(Parent);
  label->setObjectName(Name);
  label->setProperty(kCaptionProperty, QString::fromUtf8(Text));
  Register(label);
  return label;
}

void TProgramSettingsFrame::BuildTablePage(QWidget* Panel, const std::vector<TProgramSettingsTab>& Tabs) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  QTabWidget* tabWidget = nullptr;
  if (Tabs.size() > 1) {
    tabWidget = new QTabWidget(Panel);
    tabWidget->setObjectName(Panel->parentWidget()->objectName().chopped(5) + QStringLiteral("PageControl"));
    Register(tabWidget);
    layout->addWidget(tabWidget);
  }
  for (const TProgramSettingsTab& tab : Tabs) {
    QWidget* sheet = Panel;
    QVBoxLayout* sheetLayout = layout;
    if (tabWidget) {
      sheet = new QWidget(tabWidget);
      sheetLayout = new QVBoxLayout(sheet);
      const int index = tabWidget->addTab(sheet, QString());
      tabWidget->tabBar()->setTabData(index, QString::fromUtf8(tab.Caption));
    }
    for (const TProgramSettingsGroup& group : tab.Groups) {
      QGroupBox* box = GroupBox(group.Caption, sheet);
      auto* grid = new QGridLayout(box);
      int line = 0;
      QGridLayout* checks = nullptr;  // the flowing check boxes of a group of several columns
      int checkCount = 0;
      for (const TProgramSettingsRow& row : group.Rows) {
        const QString name = QLatin1String(row.Name);
        QWidget* control = nullptr;
        switch (row.Kind) {
          case pck_CheckBox: {
            auto* check = new QCheckBox(box);
            check->setProperty(kCaptionProperty, QString::fromUtf8(row.Caption));
            connect(check, &QCheckBox::clicked, this, [this, check](bool on) { CheckBoxClick(check, on); });
            if (group.Columns > 1) {
              if (!checks) {
                checks = new QGridLayout();
                grid->addLayout(checks, line++, 0, 1, 3);
              }
              checks->addWidget(check, checkCount / group.Columns, checkCount % group.Columns);
              ++checkCount;
            } else {
              grid->addWidget(check, line++, 0, 1, 3);
            }
            control = check;
            break;
          }
          case pck_Combo: {
            auto* combo = new QComboBox(box);
            connect(combo, &QComboBox::activated, this, [this, combo](int index) { ComboBoxClick(combo, index); });
            grid->addWidget(Caption(RowLabelName(row.Name), row.Caption, box), line, 0);
            grid->addWidget(combo, line++, 1, 1, 2);
            control = combo;
            break;
          }
          case pck_Folder: {
            // Beside the edit of the line before.
            auto* button = new QPushButton(QStringLiteral("..."), box);
            button->setFixedWidth(32);
            connect(button, &QPushButton::clicked, this, [this, button]() { ButtonClick(button); });
            grid->addWidget(button, line - 1, 2);
            control = button;
            break;
          }
          default: {
            auto* edit = new QLineEdit(box);
            connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { EditExit(edit); });
            grid->addWidget(Caption(RowLabelName(row.Name), row.Caption, box), line, 0);
            grid->addWidget(edit, line, 1);
            if (row.Unit) {
              QLabel* unit = Caption(RowUnitName(row.Name), row.Unit, box);
              unit->setProperty(kUnitProperty, QString::fromUtf8(row.Unit));
              grid->addWidget(unit, line, 2);
            }
            ++line;
            control = edit;
            break;
          }
        }
        control->setObjectName(name);
        Register(control);
        FRows.insert(control, &row);
      }
      grid->setColumnStretch(1, 1);
      sheetLayout->addWidget(box);
    }
    sheetLayout->addStretch(1);
  }
  if (Tabs.empty()) layout->addStretch(1);
}

const TProgramSettingsRow* TProgramSettingsFrame::RowOf(const QObject* Control) const { return FRows.value(Control); }

void TProgramSettingsFrame::PanelsViewChange() {
  if (FPanelsViewInUpdate) return;
  QTreeWidgetItem* item = FPanelsView->currentItem();
  if (!item) return;
  FNodeIndex = FPanelsView->indexOfTopLevelItem(item);
  const QString panel = item->data(0, Qt::UserRole).toString();
  for (QWidget* p : FPanels) p->setVisible(p->objectName() == panel);
}

void TProgramSettingsFrame::SelectPage(int Node) {
  if (QTreeWidgetItem* item = FPanelsView->topLevelItem(Node)) FPanelsView->setCurrentItem(item);
}

void TProgramSettingsFrame::ReTranslate() {
  FPanelsViewInUpdate = true;
  FPanelsView->clear();
  for (const TProgramSettingsPageInfo& info : FPages) {
    auto* item = new QTreeWidgetItem(FPanelsView, {_(info.Title)});
    item->setData(0, Qt::UserRole, QLatin1String(info.PanelName));
  }
  FPanelsView->setCurrentItem(FPanelsView->topLevelItem(FNodeIndex < 0 ? 0 : FNodeIndex));
  FPanelsViewInUpdate = false;
  PanelsViewChange();
  // Captions, groups and tabs from their designed texts.
  for (QWidget* w : findChildren<QWidget*>()) {
    const QString caption = Designed(w);
    if (caption.isEmpty()) continue;
    if (auto* label = qobject_cast<QLabel*>(w))
      label->setText(_(caption).replace(QLatin1String("&&"), QLatin1String("&")));  // a designed "&&" is one "&"
    else if (auto* box = qobject_cast<QGroupBox*>(w))
      box->setTitle(_(caption));
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      button->setText(_(caption));
  }
  for (QTabWidget* tabs : findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, _(tabs->tabBar()->tabData(i).toString()));
  // Choice lists in their fixed order, selections kept.
  for (auto it = FRows.cbegin(); it != FRows.cend(); ++it) {
    if (it.value()->Kind != pck_Combo) continue;
    auto* combo = qobject_cast<QComboBox*>(const_cast<QObject*>(it.key()));
    const bool blocked = combo->blockSignals(true);
    const int index = combo->currentIndex();
    combo->clear();
    for (const QString& choice : it.value()->Choices) combo->addItem(_(choice));
    combo->setCurrentIndex(index);
    combo->blockSignals(blocked);
  }
  if (FLanguagesGrid) FLanguagesGrid->setHorizontalHeaderLabels({_("Locale"), _("Description")});
  if (FAccessLevelsGrid)
    FAccessLevelsGrid->setHorizontalHeaderLabels(
        {QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3"), _("Function Description")});
  for (const TCustomDescriptionGrid& g : CustomDescriptionGrids())
    if (auto* grid = qobject_cast<QTableWidget*>(FindComponent(QLatin1String(g.GridName))))
      grid->setHorizontalHeaderLabels({_("Nr"), _("Description")});
  UpdateObjects();
}

void TProgramSettingsFrame::UpdateObjects() {
  FInUpdate = true;
  try {
    UpdateTableRows();
    if (auto* ip = qobject_cast<QLineEdit*>(FindComponent(QStringLiteral("ResourceIPEdit"))))
      ip->setText(FSettings.ResourceIP);
    const bool changeIP =
        FSettings.AccessLevelManager && FSettings.AccessLevelManager->IsFeatureEnabled(kChangeBoardIPFeature);
    for (const char* name : {"ChangeCNCBoardIPLabelButton", "ChangeCNCBoardIPLabel"})
      if (QWidget* w = FindComponent(QLatin1String(name))) w->setEnabled(changeIP);
    UpdateAccessLevels();
    UpdateCustomTexts();
  } catch (const std::exception& e) {
    qWarning("program settings refresh failed: %s", e.what());
  }
  FInUpdate = false;
}

void TProgramSettingsFrame::UpdateTableRows() {
  const TUnitsMode mode = FSettings.UnitsMode;
  for (auto it = FRows.cbegin(); it != FRows.cend(); ++it) {
    const TProgramSettingsRow& row = *it.value();
    auto* control = qobject_cast<QWidget*>(const_cast<QObject*>(it.key()));
    const bool enabled = !row.EnabledWhen || row.EnabledWhen(FSettings);
    control->setEnabled(enabled);
    if (QWidget* label = FindComponent(RowLabelName(row.Name))) label->setEnabled(enabled);
    const QVariant value = row.Field.Get(FSettings);
    switch (row.Kind) {
      case pck_CheckBox: qobject_cast<QCheckBox*>(control)->setChecked(value.toBool()); break;
      case pck_Combo: qobject_cast<QComboBox*>(control)->setCurrentIndex(value.toInt()); break;
      case pck_Real:
        qobject_cast<QLineEdit*>(control)->setText(FormatUnitsValueEx(mode, value.toDouble(), row.Units, 3));
        if (auto* unit = qobject_cast<QLabel*>(FindComponent(RowUnitName(row.Name))))
          unit->setText(ConvertUnitsLabel(mode, QString::fromUtf8(row.Unit)));
        break;
      case pck_Integer: qobject_cast<QLineEdit*>(control)->setText(QString::number(value.toInt())); break;
      case pck_Text: qobject_cast<QLineEdit*>(control)->setText(value.toString().trimmed()); break;
      case pck_Folder: break;
    }
  }
}

void TProgramSettingsFrame::CheckBoxClick(QObject* Sender, bool Checked) {
  if (FInUpdate) return;
  if (const TProgramSettingsRow* row = RowOf(Sender)) row->Field.Set(FSettings, Checked);
  UpdateObjects();
}

void TProgramSettingsFrame::ComboBoxClick(QObject* Sender, int Index) {
  if (FInUpdate) return;
  const TProgramSettingsRow* row = RowOf(Sender);
  if (row && Index >= 0 && Index < row->Choices.size()) row->Field.Set(FSettings, Index);
  UpdateObjects();
}

void TProgramSettingsFrame::EditExit(QObject* Sender) {
  if (FInUpdate) return;
  auto* edit = qobject_cast<QLineEdit*>(Sender);
  if (!edit) return;
  const QString text = edit->text().trimmed();
  const QString name = edit->objectName();
  if (name == QLatin1String("ResourceIPEdit")) {
    QString normalised;
    if (ParseResourceIP(text, normalised)) FSettings.ResourceIP = normalised;
  } else if (const TProgramSettingsRow* row = RowOf(edit)) {
    switch (row->Kind) {
      case pck_Text: row->Field.Set(FSettings, text); break;
      case pck_Real: {
        double value = 0;
        const int decimals = FSettings.UnitsMode == unmdINCH ? kRealDecimalsInch : kRealDecimalsMM;
        if (ParseUnitsValueEx(FSettings.UnitsMode, text, row->Min, row->Max, row->Units, value, decimals))
          row->Field.Set(FSettings, value);
        break;
      }
      case pck_Integer: {
        int32_t value = 0;
        if (ParseScaledUnitsValue32(text, QLatin1Char('L'), QString::number(qint64(row->Min)),
                                    QString::number(qint64(row->Max)), 0, udtpDummy, value))
          row->Field.Set(FSettings, value);
        break;
      }
      default: break;
    }
  } else {
    // A custom alarm text: as typed, blanks kept, at most 255 characters.
    for (const TCustomAlarmEdit& alarm : CustomAlarmEdits())
      if (alarm.EditName == name) {
        FMessagesManager.SetValue(GNURetranslateManager().CurrentLocaleName(), alarm.MessageName,
                                  edit->text().left(kCustomAlarmTextMax));
        break;
      }
  }
  UpdateObjects();
  edit->selectAll();
}

void TProgramSettingsFrame::ButtonClick(QObject* Sender) {
  if (FInUpdate) return;
  const QString name = Sender->objectName();
  if (name == QLatin1String("UpdateNetworkAdaptersButton")) {
    UpdateNetworkAdapters();
  } else if (name == QLatin1String("ChangeCNCBoardIPLabelButton")) {
    ChangeIP();
  } else if (const TProgramSettingsRow* row = RowOf(Sender); row && row->Kind == pck_Folder) {
    const QString folder =
        QFileDialog::getExistingDirectory(this, _(row->Caption), row->Field.Get(FSettings).toString());
    if (!folder.isEmpty()) row->Field.Set(FSettings, folder.trimmed());
  }
  UpdateObjects();
}

void TProgramSettingsFrame::ChangeIP() {
  // The frame stays hidden while the discovery window is open, as in the board's own address change.
  hide();
  try {
    OpenChangeBoardIP(FManager, window());
  } catch (const std::exception& e) {
    qWarning("change board IP failed: %s", e.what());
  }
  show();
}
