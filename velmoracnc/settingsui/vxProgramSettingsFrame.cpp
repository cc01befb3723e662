/*
 * Builds a settings window from a list of pages, most of their controls coming from tables of rows
 * that give a control's kind, limits and the functions reading and writing its field. FRows leads
 * from a control to its row and FComponents from an object name to a control, so one handler per
 * kind of control is enough. A handler stores the accepted value and then calls UpdateObjects,
 * which shows the stored settings again, so a refused entry disappears. FInUpdate keeps that
 * refresh from being handled as user input. Captions stay untranslated on the controls, and
 * ReTranslate derives the visible texts from them.
 */
#include "vxProgramSettingsFrame.h"

#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxCNCManagerRoles.h"
#include "vxColorSwatch.h"
#include "vxConfiguratorView.h"
#include "vxGNUGetTextUtils.h"
#include "vxMessagesManager.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"
#include "vxQtColor.h"
#include "vxUnitsUtils.h"

#include <QCheckBox>
#include <QColorDialog>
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
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The untranslated captions, kept on each control; ReTranslate starts from them.
constexpr const char* kCaptionProperty = "vxCaption";
constexpr const char* kUnitProperty = "vxUnit";
constexpr int kFrameWidth = 842;
constexpr int kFrameHeight = 533;
constexpr int kTreeWidth = 150;
constexpr int kComboMinimumWidth = 120;
constexpr int kRealDecimalsMM = 3;
constexpr int kRealDecimalsInch = 4;
constexpr int kChangeBoardIPFeature = 4;
// Plain numbers (the DRO factors and offsets) are shown with up to this many decimals.
constexpr int kPlainNumberDecimals = 12;
// A double holds 15 significant digits: the bounds in a refusal get no more, so that 99999.999 does not read
// 99999.998999999996.
constexpr int kDoubleDigits = 15;

// Shares the 15 digits between both sides of the decimal point. A largest bound of 99999.999 has 5
// integer digits, which leaves 10 decimals; a largest bound of 1 would leave 14 and is cut to 12.
// Bounds below 1 count as one integer digit, which also keeps log10 away from zero.
int BoundDecimals(double Min, double Max) {
  const double largest = std::max(std::fabs(Min), std::fabs(Max));
  const int integerDigits = largest < 1 ? 1 : int(std::floor(std::log10(largest))) + 1;
  return std::clamp(kDoubleDigits - integerDigits, 0, kPlainNumberDecimals);
}

QString UntranslatedCaption(const QObject* Object) { return Object->property(kCaptionProperty).toString(); }

// The two marks of the access levels grid: grey while the page is locked, green once unlocked.
QPixmap StateImage(const QColor& Color) {
  // A new pixmap has undefined contents, hence the transparent fill. The circle leaves one pixel
  // free on each side for its smoothed outline.
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Color.darker(140));
  painter.setBrush(Color);
  painter.drawEllipse(1, 1, 10, 10);
  return pixmap;
}

// Puts a heading and a rule on the page and returns the empty body for the page's builder. The
// names come from the panel's own name less its last five characters: CustomAlarmsPanel gives
// TitleCustomAlarmsLabel, which the constructor looks up. The panel must therefore be named before
// this call.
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

// Builds every page at once and keeps them hidden until the tree selects one. Controls are created
// without visible captions, so the closing calls matter: the values are filled in, ReTranslate
// supplies the texts, and only then can FitToPages measure the pages.
TProgramSettingsFrame::TProgramSettingsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                             IMachineConnectionLink& MachineConnection, TProgramSettings& Settings,
                                             TMessagesManager& Messages, TServiceServersManager* Servers,
                                             QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FMachineConnection(MachineConnection),
      FSettings(Settings),
      FMessagesManager(Messages),
      FServers(Servers),
      FPages(ProgramSettingsPages(CmdLine().Dt)) {
  setObjectName(QStringLiteral("ProgramSettingsFrame"));
  // The two dialogs sit behind replaceable functions. A cancelled colour dialog returns false and
  // leaves Color as it was; a cancelled file dialog returns an empty name.
  OnChooseColor = [](QWidget* Parent, QColor& Color) {
    const QColor chosen = QColorDialog::getColor(Color, Parent);
    if (!chosen.isValid()) return false;
    Color = chosen;
    return true;
  };
  OnChooseFile = [](QWidget* Parent, const QString& Title, const QString& Folder, const QString& Filter, bool Save) {
    return Save ? QFileDialog::getSaveFileName(Parent, Title, Folder, Filter)
                : QFileDialog::getOpenFileName(Parent, Title, Folder, Filter);
  };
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
    // The name has to be set before Register, which files the panel under it, and the tree items
    // find their page by the same name.
    panel->setObjectName(QLatin1String(info.PanelName));
    Register(panel);
    panel->hide();
    pagesLayout->addWidget(panel);
    FPanels.push_back(panel);
    QWidget* body = TitledPanel(panel, info.Title);
    // Pages with a builder of their own are listed; the others are made entirely from their row
    // tables.
    switch (info.Page) {
      case psp_Language: BuildLanguagePage(body); break;
      case psp_ServiceServers: BuildServiceServersPage(body); break;
      case psp_GCodeView: BuildGCodeViewPage(body); break;
      case psp_Connection: BuildConnectionPage(body); break;
      case psp_AccessLevels: BuildAccessLevelsPage(body); break;
      case psp_CustomAlarms: BuildCustomAlarmsPage(body); break;
      case psp_CustomDescriptions: BuildCustomDescriptionsPage(body); break;
      case psp_DevelopTeamOptions: BuildDevelopTeamOptionsPage(body); break;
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
  // The manager calls back on each language change until the destructor removes this frame, so the
  // two calls belong together.
  GNURetranslateManager().Add(this, [this](QObject*) { ReTranslate(); });
  ReTranslate();
  UpdateLanguageInfo();
  FitToPages();
}

void TProgramSettingsFrame::FitToPages() {
  // A check box or radio button never gets less room than its caption: the layout would cut the text off.
  for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
    // Only buttons that still have the Preferred policy are changed; one given another width
    // policy keeps it.
    const QSizePolicy policy = button->sizePolicy();
    if ((qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) &&
        policy.horizontalPolicy() == QSizePolicy::Preferred)
      button->setSizePolicy(QSizePolicy::Minimum, policy.verticalPolicy());
  }
  // A choice list may be narrower than its longest item (the open list shows it whole), so it alone never widens
  // the window.
  for (QComboBox* combo : findChildren<QComboBox*>())
    if (combo->minimumWidth() == 0) combo->setMinimumWidth(kComboMinimumWidth);
  // The frame's own size, or more where a page needs it (the system's fonts may be wider than those it was laid out
  // for).
  QSize page;
  // Collects the largest width and the largest height over all pages, hidden ones included, so
  // changing the page does not call for a new size.
  for (QWidget* panel : FPanels) page = page.expandedTo(panel->minimumSizeHint());
  const QMargins margins = layout()->contentsMargins();
  // The tree and the pages stand side by side with one spacing between them. With margins of 9 and
  // a spacing of 6, a page 900 wide needs 9 + 150 + 6 + 900 + 9 = 1074, so a frame of 842 grows to
  // 1074. The frame is only ever enlarged here.
  const QSize needed(margins.left() + kTreeWidth + layout()->spacing() + page.width() + margins.right(),
                     margins.top() + page.height() + margins.bottom());
  resize(size().expandedTo(needed));
}

TProgramSettingsFrame::~TProgramSettingsFrame() {
  GNURetranslateManager().Remove(this);
  FLanguageInfos.clear();
}

QString TProgramSettingsFrame::PasswordPlaceholder() { return QStringLiteral("********"); }

// Files the control under its current object name, so the name must be set first and not changed
// afterwards.
void TProgramSettingsFrame::Register(QWidget* Control) { FComponents.insert(Control->objectName(), Control); }

// The label stays empty until ReTranslate reads the stored text. Being registered, it can be found
// by name and greyed together with the control it belongs to.
QLabel* TProgramSettingsFrame::Caption(const QString& Name, const char* Text, QWidget* Parent) {
  auto* label = new QLabel(Parent);
  label->setObjectName(Name);
  label->setProperty(kCaptionProperty, QString::fromUtf8(Text));
  Register(label);
  return label;
}

// Lays out tabs, columns, groups and rows from the tables. AddRow keeps the address of each row in
// FRows, so the tables must live as long as the frame.
void TProgramSettingsFrame::BuildTablePage(QWidget* Panel, const std::vector<TProgramSettingsTab>& Tabs) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  QTabWidget* tabWidget = nullptr;
  // A page of one tab without a caption has no page control.
  if (Tabs.size() > 1 || (Tabs.size() == 1 && *Tabs[0].Caption)) {
    tabWidget = new QTabWidget(Panel);
    // Panel is the unnamed body made by TitledPanel; the page's name is on its parent.
    tabWidget->setObjectName(Panel->parentWidget()->objectName().chopped(5) + QStringLiteral("PageControl"));
    Register(tabWidget);
    layout->addWidget(tabWidget);
  }
  for (const TProgramSettingsTab& tab : Tabs) {
    QWidget* sheet = Panel;
    QVBoxLayout* sheetLayout = layout;
    if (tabWidget) {
      sheet = new QWidget(tabWidget);
      if (tab.Name) {
        sheet->setObjectName(QLatin1String(tab.Name));
        Register(sheet);
      }
      sheetLayout = new QVBoxLayout(sheet);
      // A tab is not a widget and cannot carry the caption property, so its untranslated text goes
      // into the tab data, where ReTranslate picks it up.
      const int index = tabWidget->addTab(sheet, QString());
      tabWidget->tabBar()->setTabData(index, QString::fromUtf8(tab.Caption));
    }
    auto* columns = new QHBoxLayout();
    sheetLayout->addLayout(columns, 1);
    auto* column = new QVBoxLayout();
    columns->addLayout(column, 1);
    for (const TProgramSettingsGroup& group : tab.Groups) {
      if (group.NewColumn) {
        // The stretch closes the finished column, so its groups stay at the top instead of
        // spreading over the height.
        column->addStretch(1);
        column = new QVBoxLayout();
        columns->addLayout(column, 1);
      }
      QGroupBox* box = GroupBox(group.Caption, sheet);
      if (group.Name) {
        box->setObjectName(QLatin1String(group.Name));
        Register(box);
      }
      auto* grid = new QGridLayout(box);
      // These three are passed to AddRow by reference and carry the position from one row to the
      // next; each group starts anew.
      int line = 0;
      QGridLayout* flow = nullptr;  // the flowing check boxes of a group of several columns
      int flowCount = 0;
      for (const TProgramSettingsRow& row : group.Rows) AddRow(row, box, grid, line, group.Columns, flow, flowCount);
      // Column 0 holds captions, column 1 the controls and column 2 units, values or browse
      // buttons; spare width goes to the controls.
      grid->setColumnStretch(1, 1);
      column->addWidget(box);
    }
    column->addStretch(1);
    if (tab.Note) {
      auto* note = new QLabel(sheet);
      note->setProperty(kCaptionProperty, QString::fromUtf8(tab.Note));
      note->setWordWrap(true);
      sheetLayout->addWidget(note);
    }
  }
  if (Tabs.empty()) layout->addStretch(1);
}

// Makes the control for one row, places it in the group's grid and moves Line on. The kind decides
// the widget, its signal and how many of the three columns it takes. The common end names,
// registers and ties the control to its row, which the handlers and the refresh rely on.
QWidget* TProgramSettingsFrame::AddRow(const TProgramSettingsRow& Row, QWidget* Box, QGridLayout* Grid, int& Line,
                                       int FlowColumns, QGridLayout*& Flow, int& FlowCount) {
  const QString name = QLatin1String(Row.Name);
  // Check boxes and swatches of a group of several columns flow in a grid of their own.
  const auto flowCell = [&]() -> std::pair<int, int> {
    // The flow grid is made at the group's first flowing row and takes one line of the outer grid
    // across its three columns. Later flowing rows go into the same grid even if other rows came
    // in between.
    if (!Flow) {
      Flow = new QGridLayout();
      Grid->addLayout(Flow, Line++, 0, 1, 3);
    }
    const int n = FlowCount++;
    // Fills row by row: with 3 columns the fifth item has n = 4 and lands in row 1, column 1.
    return {n / FlowColumns, n % FlowColumns};
  };
  QWidget* control = nullptr;
  switch (Row.Kind) {
    case pck_CheckBox:
    case pck_Radio: {
      QAbstractButton* button = nullptr;
      if (Row.Kind == pck_CheckBox) {
        auto* check = new QCheckBox(Box);
        // clicked comes from the user, not from setChecked, so a refresh does not come back as a
        // change. The radio buttons below use it for the same reason.
        connect(check, &QCheckBox::clicked, this, [this, check](bool on) { CheckBoxClick(check, on); });
        button = check;
      } else {
        auto* radio = new QRadioButton(Box);
        connect(radio, &QRadioButton::clicked, this, [this, radio]() { RadioButtonClick(radio); });
        button = radio;
      }
      button->setProperty(kCaptionProperty, QString::fromUtf8(Row.Caption));
      if (FlowColumns > 1) {
        const auto [r, c] = flowCell();
        Flow->addWidget(button, r, c);
      } else {
        Grid->addWidget(button, Line++, 0, 1, 3);
      }
      control = button;
      break;
    }
    case pck_Combo:
    case pck_ComboText: {
      auto* combo = new QComboBox(Box);
      // Only literal choices are added here. The items of a pck_Combo need translating, so
      // ReTranslate fills them in.
      if (Row.Kind == pck_ComboText) combo->addItems(Row.Choices);
      // Long lists (views, anti-aliasing modes, camera brands) drop down whole.
      combo->setMaxVisibleItems(std::max(combo->maxVisibleItems(), int(Row.Choices.size())));
      connect(combo, &QComboBox::activated, this, [this, combo](int index) { ComboBoxClick(combo, index); });
      Grid->addWidget(Caption(RowLabelName(Row.Name), Row.Caption, Box), Line, 0);
      Grid->addWidget(combo, Line++, 1, 1, 2);
      control = combo;
      break;
    }
    case pck_Folder:
    case pck_File: {
      // Beside the edit of the line before.
      auto* button = new QPushButton(QStringLiteral("..."), Box);
      button->setFixedWidth(32);
      connect(button, &QPushButton::clicked, this, [this, button]() { ButtonClick(button); });
      // Line was already moved on by the row before, hence the minus one. A folder or file row
      // must directly follow an edit row without a unit, because a unit label would take the same
      // cell.
      Grid->addWidget(button, Line - 1, 2);
      control = button;
      break;
    }
    case pck_Color: {
      auto* swatch = new TColorSwatch(Box);
      swatch->OnMouseDown = [this, swatch]() { ColorMouseDown(swatch); };
      auto* cell = new QWidget(Box);
      auto* cellLayout = new QHBoxLayout(cell);
      cellLayout->setContentsMargins(0, 0, 0, 0);
      cellLayout->addWidget(swatch);
      cellLayout->addWidget(Caption(RowLabelName(Row.Name), Row.Caption, cell), 1);
      if (FlowColumns > 1) {
        const auto [r, c] = flowCell();
        Flow->addWidget(cell, r, c);
      } else {
        Grid->addWidget(cell, Line++, 0, 1, 3);
      }
      control = swatch;
      break;
    }
    case pck_TrackBar:
    case pck_TrackBarTenths: {
      auto* bar = new QSlider(Qt::Horizontal, Box);
      // The range is set before connecting, since moving the slider into it can already emit
      // valueChanged.
      bar->setRange(int(Row.Min), int(Row.Max));
      bar->setSingleStep(1);
      bar->setPageStep(1);
      connect(bar, &QSlider::valueChanged, this, [this, bar](int position) { TrackBarChange(bar, position); });
      Grid->addWidget(Caption(RowLabelName(Row.Name), Row.Caption, Box), Line, 0);
      Grid->addWidget(bar, Line, 1);
      auto* value = new QLabel(Box);
      value->setObjectName(RowValueName(Row.Name));
      value->setMinimumWidth(56);
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      Register(value);
      Grid->addWidget(value, Line++, 2);
      control = bar;
      break;
    }
    default: {
      auto* edit = new QLineEdit(Box);
      if (Row.Kind == pck_Password) edit->setEchoMode(QLineEdit::Password);
      // This branch serves the text, password, message, real, number and integer rows.
      // editingFinished comes on Enter and on leaving the field, so EditExit can run without any
      // change to the text.
      connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { EditExit(edit); });
      Grid->addWidget(Caption(RowLabelName(Row.Name), Row.Caption, Box), Line, 0);
      Grid->addWidget(edit, Line, 1);
      if (Row.Unit) {
        QLabel* unit = Caption(RowUnitName(Row.Name), Row.Unit, Box);
        unit->setProperty(kUnitProperty, QString::fromUtf8(Row.Unit));
        Grid->addWidget(unit, Line, 2);
      }
      ++Line;
      control = edit;
      break;
    }
  }
  // The name comes before Register, which uses it as the key.
  control->setObjectName(name);
  Register(control);
  FRows.insert(control, &Row);
  return control;
}

// Null for a control that was not made from a row table; CheckBoxClick and EditExit use that to
// choose another way of storing the value.
const TProgramSettingsRow* TProgramSettingsFrame::RowOf(const QObject* Control) const { return FRows.value(Control); }

// Shows the panel whose name the tree item carries and hides the rest. FNodeIndex remembers the
// choice, because ReTranslate throws the tree items away and has to select the same page again.
void TProgramSettingsFrame::PanelsViewChange() {
  if (FPanelsViewInUpdate) return;
  QTreeWidgetItem* item = FPanelsView->currentItem();
  if (!item) return;
  FNodeIndex = FPanelsView->indexOfTopLevelItem(item);
  const QString panel = item->data(0, Qt::UserRole).toString();
  for (QWidget* p : FPanels) p->setVisible(p->objectName() == panel);
}

// A node number outside the tree finds no item and changes nothing.
void TProgramSettingsFrame::SelectPage(int Node) {
  if (QTreeWidgetItem* item = FPanelsView->topLevelItem(Node)) FPanelsView->setCurrentItem(item);
}

// Rebuilds every visible text in the current language. The tree is cleared and refilled under its
// guard, as the selection changes on the way would otherwise overwrite FNodeIndex;
// PanelsViewChange is then called once by hand. A negative index, with no page chosen yet, selects
// the first page.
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
  // Captions, groups and tabs from their untranslated texts.
  for (QWidget* w : findChildren<QWidget*>()) {
    // Widgets without a stored caption, such as edits, are passed over and keep their text.
    const QString caption = UntranslatedCaption(w);
    if (caption.isEmpty()) continue;
    if (auto* label = qobject_cast<QLabel*>(w))
      label->setText(_(caption).replace(QLatin1String("&&"), QLatin1String("&")));  // "&&" shows as one "&"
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
    // clear() drops the selection, so the index is saved first and set again after refilling.
    // Signals are blocked because neither step is a choice by the user.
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
  // Has to come last: the loop above has put the plain unit texts back on the unit labels, and the
  // refresh converts them for the units mode again. On the first run it also selects the entries
  // of the combo boxes, which were still empty before.
  UpdateObjects();
}

// Shows the stored settings in all controls, with the handlers silenced by FInUpdate. A standard
// exception from one of the steps is logged and caught here; if it got out, FInUpdate would stay
// set and the handlers would ignore the user from then on.
void TProgramSettingsFrame::UpdateObjects() {
  FInUpdate = true;
  try {
    UpdateTableRows();
    if (auto* ip = qobject_cast<QLineEdit*>(FindComponent(QStringLiteral("ResourceIPEdit"))))
      ip->setText(FSettings.ResourceIP);
    // Without an access level manager the address change stays disabled.
    const bool changeIP =
        FSettings.AccessLevelManager && FSettings.AccessLevelManager->IsFeatureEnabled(kChangeBoardIPFeature);
    for (const char* name : {"ChangeCNCBoardIPLabelButton", "ChangeCNCBoardIPLabel"})
      if (QWidget* w = FindComponent(QLatin1String(name))) w->setEnabled(changeIP);
    UpdateAccessLevels();
    UpdateCustomTexts();
    UpdateServiceServers();
    UpdateGCodeView();
    UpdateDevelopTeamOptions();
  } catch (const std::exception& e) {
    qWarning("program settings refresh failed: %s", e.what());
  }
  FInUpdate = false;
}

// Goes through the rows once and sets, for each control, first whether it is enabled and then its
// value according to its kind. Caption, unit and value labels are greyed with their control.
void TProgramSettingsFrame::UpdateTableRows() {
  const TUnitsMode mode = FSettings.UnitsMode;
  const QString locale = GNURetranslateManager().CurrentLocaleName();
  for (auto it = FRows.cbegin(); it != FRows.cend(); ++it) {
    const TProgramSettingsRow& row = *it.value();
    auto* control = qobject_cast<QWidget*>(const_cast<QObject*>(it.key()));
    // A row without a condition is always enabled. The conditions are evaluated anew on each
    // refresh, so one setting can switch the controls of another.
    const bool enabled = !row.EnabledWhen || row.EnabledWhen(FSettings);
    control->setEnabled(enabled);
    for (const QString& companion : {RowLabelName(row.Name), RowUnitName(row.Name), RowValueName(row.Name)})
      if (QWidget* w = FindComponent(companion)) w->setEnabled(enabled);
    // Rows without a Get function get an empty value. A message row does not use it and takes its
    // text from the messages manager below.
    const QVariant value = row.Field.Get ? row.Field.Get(FSettings) : QVariant();
    switch (row.Kind) {
      case pck_CheckBox: qobject_cast<QCheckBox*>(control)->setChecked(value.toBool()); break;
      // Min of a radio row is the value its button stands for: a button with Min 2 is marked when
      // the field holds 2, and RadioButtonClick stores that 2.
      case pck_Radio: qobject_cast<QRadioButton*>(control)->setChecked(value.toInt() == int(row.Min)); break;
      case pck_Combo: qobject_cast<QComboBox*>(control)->setCurrentIndex(value.toInt()); break;
      case pck_ComboText: {
        auto* combo = qobject_cast<QComboBox*>(control);
        // A stored text that is not among the choices gives -1, which shows the list with nothing
        // selected.
        combo->setCurrentIndex(combo->findText(value.toString(), Qt::MatchExactly));
        break;
      }
      case pck_Real:
        qobject_cast<QLineEdit*>(control)->setText(FormatUnitsValueEx(mode, value.toDouble(), row.Units, 3));
        if (auto* unit = qobject_cast<QLabel*>(FindComponent(RowUnitName(row.Name))))
          unit->setText(ConvertUnitsLabel(mode, QString::fromUtf8(row.Unit)));
        break;
      case pck_Number:
        qobject_cast<QLineEdit*>(control)->setText(FormatFloatDecimals(value.toDouble(), kPlainNumberDecimals, 1));
        break;
      case pck_Integer: qobject_cast<QLineEdit*>(control)->setText(QString::number(value.toInt())); break;
      case pck_Text:
      case pck_Password: qobject_cast<QLineEdit*>(control)->setText(value.toString().trimmed()); break;
      case pck_Message:
        qobject_cast<QLineEdit*>(control)->setText(FMessagesManager.GetValue(locale, QLatin1String(row.Message)));
        break;
      case pck_Color: static_cast<TColorSwatch*>(control)->SetColor(TColorToQColor(value.toUInt())); break;
      case pck_TrackBar:
      case pck_TrackBarTenths: {
        // setValue emits valueChanged when the position differs; TrackBarChange ignores it because
        // FInUpdate is set.
        qobject_cast<QSlider*>(control)->setValue(value.toInt());
        // A tenths slider stores whole steps, so position 25 reads as 2.5, followed by the unit.
        const QString number = row.Kind == pck_TrackBar ? QString::number(value.toInt())
                                                        : QString::asprintf("%1.1f", value.toInt() / 10.0);
        if (auto* label = qobject_cast<QLabel*>(FindComponent(RowValueName(row.Name))))
          label->setText(number + QLatin1Char(' ') + QString::fromUtf8(row.Unit));
        break;
      }
      case pck_Folder:
      case pck_File: break;
    }
  }
}

// A box without a row belongs to the develop page and changes a command line switch instead of a
// setting. The refresh also brings controls that depend on this box up to date.
void TProgramSettingsFrame::CheckBoxClick(QObject* Sender, bool Checked) {
  if (FInUpdate) return;
  if (const TProgramSettingsRow* row = RowOf(Sender))
    row->Field.Set(FSettings, Checked);
  else
    DevelopTeamOptionClick(Sender, Checked);
  UpdateObjects();
}

// A literal choice is stored as its text, any other as its position, so the order of a pck_Combo's
// choices must match the stored numbers.
void TProgramSettingsFrame::ComboBoxClick(QObject* Sender, int Index) {
  if (FInUpdate) return;
  const TProgramSettingsRow* row = RowOf(Sender);
  if (row && Index >= 0 && Index < row->Choices.size())
    row->Field.Set(FSettings, row->Kind == pck_ComboText ? QVariant(row->Choices[Index]) : QVariant(Index));
  UpdateObjects();
}

// Stores one finished entry, by fixed name, by its row's kind or as a custom alarm text. Numbers
// are written only if parsing within Min and Max succeeds. After a refusal the field keeps its old
// value, and UpdateObjects puts that back in the edit.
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
      case pck_Text:
      case pck_Password: {
        QString stored = text;
        // Without a Check function any text is stored; otherwise a refused one leaves the field
        // unchanged.
        if (!row->Check || row->Check(stored)) row->Field.Set(FSettings, stored);
        break;
      }
      case pck_Message:
        FMessagesManager.SetValue(GNURetranslateManager().CurrentLocaleName(), QLatin1String(row->Message), text);
        break;
      case pck_Number: {
        double value = 0;
        if (ParseUnitsValueEx(FSettings.UnitsMode, text, row->Min, row->Max, udtpDummy, value,
                              BoundDecimals(row->Min, row->Max)))
          row->Field.Set(FSettings, value);
        break;
      }
      case pck_Real: {
        double value = 0;
        // The number of decimals passed on follows the display units: 4 for inches, 3 otherwise.
        const int decimals = FSettings.UnitsMode == unmdINCH ? kRealDecimalsInch : kRealDecimalsMM;
        if (ParseUnitsValueEx(FSettings.UnitsMode, text, row->Min, row->Max, row->Units, value, decimals))
          row->Field.Set(FSettings, value);
        break;
      }
      case pck_Integer: {
        int32_t value = 0;
        // The limits are kept as doubles and are cut to whole numbers for this check.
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
  // After the refresh, because setting the text clears a selection; the next typing then replaces
  // the whole entry.
  edit->selectAll();
}

// Two buttons are known by name; the others are browse buttons and are told apart by their row's
// kind. The row found in the folder test stays in scope for the file test and may be null there.
void TProgramSettingsFrame::ButtonClick(QObject* Sender) {
  if (FInUpdate) return;
  const QString name = Sender->objectName();
  if (name == QLatin1String("UpdateNetworkAdaptersButton")) {
    UpdateNetworkAdapters();
  } else if (name == QLatin1String("ChangeCNCBoardIPLabelButton")) {
    ChangeIP();
  } else if (const TProgramSettingsRow* row = RowOf(Sender); row && row->Kind == pck_Folder) {
    QString folder = QFileDialog::getExistingDirectory(this, _(row->Caption), row->Field.Get(FSettings).toString());
    // A cancelled dialog gives an empty folder, and the setting stays as it was.
    if (!folder.isEmpty()) {
      folder = folder.trimmed();
      if (!row->Check || row->Check(folder)) row->Field.Set(FSettings, folder);
    }
  } else if (row && row->Kind == pck_File) {
    // The chosen name as it comes, not trimmed.
    const QString file = OnChooseFile(this, QString(), FMachineSettings.MachineCustomizePath(),
                                      _(row->Caption) + QStringLiteral(" (*.png *.PNG)"), false);
    if (!file.isEmpty()) row->Field.Set(FSettings, file);
  }
  UpdateObjects();
}

// Stores the value the button stands for. A row that cannot write is skipped, and the refresh sets
// the marks from the stored value again.
void TProgramSettingsFrame::RadioButtonClick(QObject* Sender) {
  if (FInUpdate) return;
  if (const TProgramSettingsRow* row = RowOf(Sender); row && row->Field.Set) row->Field.Set(FSettings, int(row->Min));
  UpdateObjects();
}

// Unlike clicked, valueChanged also comes from setValue, so the guard is needed here: the refresh
// below moves sliders itself and would otherwise be stored as new input. While the user drags,
// each new position is written at once.
void TProgramSettingsFrame::TrackBarChange(QObject* Sender, int Position) {
  if (FInUpdate) return;
  if (const TProgramSettingsRow* row = RowOf(Sender)) row->Field.Set(FSettings, Position);
  UpdateObjects();
}

void TProgramSettingsFrame::ChangeIP() {
  // The frame stays hidden while the discovery window is open, as in the board's own address change.
  hide();
  try {
    // The top-level window is the parent, as the frame itself is hidden. Standard exceptions are
    // caught so that show() is still reached and the frame comes back.
    OpenChangeBoardIP(FMachineState, FMachineSettings, FMachineConnection, window());
  } catch (const std::exception& e) {
    qWarning("change board IP failed: %s", e.what());
  }
  show();
}
