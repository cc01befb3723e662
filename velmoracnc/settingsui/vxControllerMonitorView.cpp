/*
 * Shows the live state of a CNC board in a dialog: a list of pages on the left, the chosen page on
 * the right. The constructor builds the pages from constant tables, then a timer drives the
 * refresh, first of the grid in view and then of the value panels and LEDs. Values arrive by two
 * paths: arrays of board symbols, registered while a page that needs them is selected, and single
 * values read from the data monitor. One page number indexes the page table, the list and the
 * widget stack, so all three must keep the same order. The destructor takes back the registrations
 * and the block D refresh that the window switched on.
 */
#include "vxControllerMonitorView.h"

#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"
#include "vxEditUtils.h"
#include "vxControllerMonitorInfo.h"
#include "vxAxisLetters.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"
#include "vxVelmoraCNCCompiler.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// With a tick this short the refresh runs almost continuously, which is why the grid and LED
// updates compare with what is already shown before they repaint.
constexpr int kUpdateIntervalMs = 1;
// The two trailing spaces match kValueEnd, so the placeholder and real values keep the same
// distance from the right edge of a right-aligned panel.
constexpr const char* kNoValue = "***  ";
constexpr const char* kValueEnd = "  ";
constexpr int kLedSize = 21;
// The values index FLedImageList, so their order must match the order in which the constructor
// creates the pictures.
enum TLedImage { led_Off = 0, led_On = 1, led_Red = 2 };
// The LED picture loaded last is kept as index + 100 in the image's tag; a fresh image has none.
constexpr const char* kLedTag = "LedTag";
// A label without the tag reads as 0 through toInt(). The offset keeps that apart from led_Off,
// which is stored as 100, so the first load of the grey picture is not skipped.
constexpr int kLedTagBase = 100;
const QColor kPanelColor(0xFF, 0xFB, 0xF0);  // cream
const QColor kRuleColor(0x00, 0x80, 0x80);   // teal

constexpr int32_t kJogControllerNone = 0;
// Highest known controller type, and also the number of text columns in kJogLeds: type t uses
// column t - 1.
constexpr int32_t kJogControllerTypes = 3;

// One row per page. Text is the untranslated title, Panel the object name of the page widget, and
// Symbols the symbol groups that must be registered while the page is selected.
struct TPageInfo {
  const char* Text;
  const char* Panel;
  TControllerMonitorSmartSymbols Symbols;
};
// Turns a group number into its bit, so groups can be combined with |. The result is cut to eight
// bits, which leaves room for group numbers 0 to 7.
constexpr TControllerMonitorSmartSymbols Group(TControllerMonitorSmartSymbol G) { return uint8_t(1u << G); }
// Indexed by TControllerMonitorPage, so a new page needs its row at the matching position. Pages
// with 0 register no symbols and live on data monitor values alone; the override page needs two
// groups because it shows analog and MPG inputs side by side.
const TPageInfo kPages[cmpg_Count] = {
    {"Info", "InfoPanel", 0},
    {"User Inputs", "UserInputsPanel", Group(cmss_DigitalInputs)},
    {"User Outputs", "UserOutputsPanel", Group(cmss_DigitalOutputs)},
    {"Analog Inputs", "AnalogInputsPanel", Group(cmss_AnalogInputs)},
    {"Analog Outputs", "AnalogOutputsPanel", Group(cmss_AnalogOutputs)},
    {"Override Inputs", "OverrideInputsPanel", uint8_t(Group(cmss_AnalogInputs) | Group(cmss_MPGInputs))},
    {"Jog Controller Inputs", "JogControllerInputsPanel", 0},
    {"Homing & Probe Inputs", "HomingAndProbeInputsPanel", 0},
    {"Homing Correction Space", "HomingCorrectionSpacePanel", 0},
};

// Board symbols of each group, as registered and fetched.
constexpr const char* kDigitalInputsState = "I_O.DigitalInputsState[1, 128]";
constexpr const char* kDigitalInputsForced = "I_O.DigitalInputsForcedState[1, 128]";
constexpr const char* kDigitalOutputsState = "I_O.DigitalOutputsState[1, 128]";
constexpr const char* kDigitalOutputsForced = "I_O.DigitalOutputsForcedState[1, 128]";
constexpr const char* kAnalogInputsValue = "I_O.AnalogInputsValue[1, 16]";
constexpr const char* kAnalogInputsForced = "I_O.AnalogInputsForced[1, 16]";
constexpr const char* kAnalogInputsForcedValue = "I_O.AnalogInputsForcedValue[1, 16]";
constexpr const char* kMPGInputsValue = "I_O.MPGInputsValue[1, 16]";
// Row g belongs to bit g of a symbol group set, so the rows must follow the order of
// TControllerMonitorSmartSymbol. Using the named constants here and in the Fetch calls keeps the
// registered and the requested text identical, index range included.
const std::vector<std::vector<const char*>> kGroupSymbols = {
    {kDigitalInputsState, kDigitalInputsForced},
    {kDigitalOutputsState, kDigitalOutputsForced},
    {kAnalogInputsValue, kAnalogInputsForced, kAnalogInputsForcedValue},
    {"I_O.AnalogOutputsValue[1, 16]", "I_O.AnalogOutputsForced[1, 16]", "I_O.AnalogOutputsForcedValue[1, 16]"},
    {kMPGInputsValue},
};

// The Info page: panel names and labels, top to bottom.
struct TInfoField {
  // Serves both as the widget's object name and as its key in FValuePanels, so the names passed to
  // SetPanel must be spelled the same way.
  const char* Panel;
  const char* Label;
};
constexpr TInfoField kInfoFields[] = {
    {"OrderCode", "Order Code"},
    {"CustomerID", "Customer ID"},
    {"SerialNumber", "Serial Number"},
    {"PartNumber", "Part Number"},
    {"OperativeSystem", "Operative System"},
    {"OperativeSystemCRC", "Operative System CRC"},
    {"PLDVersion", "PLD Version"},
    {"FirmwareVersion", "Firmware Version"},
    {"FirmwareInterfaceLevel", "Firmware Interface Level"},
    {"FirmwareVersionTag", "Firmware Version Tag"},
    {"CustomizationNumber", "Customization Number"},
    {"HardwareVersion", "Hardware Version"},
    {"CNCCoreVersion", "CNC Core Version"},
};
// The panels that show "***  " without a board; the version tag keeps the last board's.
constexpr const char* kInfoNoDataPanels[] = {
    "FirmwareVersion", "FirmwareInterfaceLevel", "CNCCoreVersion",     "OrderCode",
    "CustomerID",      "SerialNumber",           "PartNumber",         "CustomizationNumber",
    "HardwareVersion", "OperativeSystem",        "OperativeSystemCRC", "PLDVersion"};

// Jog-controller LEDs: code and text per controller type 1..3, and the image bit (from 1; 0 always off).
struct TJogLed {
  // Both arrays are indexed with the controller type minus 1, since type 0 means no controller and
  // has no column.
  const char* Code[kJogControllerTypes];
  const char* Text[kJogControllerTypes];
  // Types 1 and 2 share one bit layout and type 3 has its own. Bits count from 1, so bit 8 is
  // tested with the mask 1 << 7.
  int Bit12, Bit3;
};
// The row is the LED's position on the page, and the page code loops over exactly these 11 rows.
// The fifth row, for example, shows HSB or CSB from bit 8 for types 1 and 2, but JZP from bit 5
// for type 3.
const TJogLed kJogLeds[] = {
    {{"HSX", "CSX", "JXP"}, {"Handwheel Sel.Axis X", "Controller Sel.Axis X", "Jog X+"}, 1, 1},
    {{"HSY", "CSY", "JXM"}, {"Handwheel Sel.Axis Y", "Controller Sel.Axis Y", "Jog X-"}, 2, 2},
    {{"HSZ", "CSZ", "JYP"}, {"Handwheel Sel.Axis Z", "Controller Sel.Axis Z", "Jog Y+"}, 3, 3},
    {{"HSA", "CSA", "JYM"}, {"Handwheel Sel.Axis A", "Controller Sel.Axis A", "Jog Y-"}, 4, 4},
    {{"HSB", "CSB", "JZP"}, {"Handwheel Sel.Axis B", "Controller Sel.Axis B", "Jog Z+"}, 8, 5},
    {{"HSC", "CSC", "JZM"}, {"Handwheel Sel.Axis C", "Controller Sel.Axis C", "Jog Z-"}, 11, 6},
    {{"HMO", "ZERO", "JAP"}, {"Handwheel Multiplier x1", "Zero", "Jog A+"}, 5, 7},
    {{"HMT", "JP", "JAM"}, {"Handwheel Multiplier x10", "Jog +", "Jog A-"}, 6, 8},
    {{"HMH", "JM", "*"}, {"Handwheel Multiplier x100", "Jog -", "*"}, 7, 0},
    {{"HPA", "CPA", "CPA"},
     {"Controller PHA - [ MPG 1 ]", "Controller PHA - [ MPG 1 ]", "Controller PHA - [ MPG 1 ]"},
     9,
     9},
    {{"HPB", "CPB", "CPB"},
     {"Controller PHB - [ MPG 1 ]", "Controller PHB - [ MPG 1 ]", "Controller PHB - [ MPG 1 ]"},
     10,
     10},
};

QPixmap LedPicture(const QColor& Color) {
  QPixmap pixmap(kLedSize, kLedSize);
  // A new pixmap has undefined content, so it is cleared first; the corners around the circle then
  // stay see-through.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The centre lies up and left of the middle of the 21 pixel square, which gives the lamp its
  // highlight.
  QRadialGradient gradient(QPointF(8, 7), 11);
  gradient.setColorAt(0, Color.lighter(170));
  gradient.setColorAt(1, Color.darker(120));
  painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
  painter.setBrush(gradient);
  // The circle is 21 - 3 = 18 pixels wide and runs from 1.5 to 19.5, so the one pixel outline is
  // not cut off at the border.
  painter.drawEllipse(QRectF(1.5, 1.5, kLedSize - 3, kLedSize - 3));
  return pixmap;
}

// Fetches a cached array; it stays empty unless the cache holds a valid value of exactly Count elements.
template <typename T>
T Fetch(TTargetKyronAccess* Access, const char* Symbol, int Count) {
  T values;
  // A missing access object, an invalid state and a wrong length all end in the same empty array.
  // Callers therefore test only empty(), and may index up to Count - 1 when it is false.
  if (!Access || !IsValidValueState(Access->GetSymbolValues(Symbol, values)) || int(values.size()) != Count)
    values.clear();
  return values;
}

// Doubles compare as numbers, and a NaN equals nothing.
bool SameValues(const Kyrel_DOUBLE_DynArray& A, const Kyrel_DOUBLE_DynArray& B) {
  if (A.size() != B.size()) return false;
  // An array holding a NaN differs even from an identical copy, so such a column is stored and
  // repainted on every pass. Positive and negative zero count as equal.
  for (size_t i = 0; i < A.size(); ++i)
    if (!(A[i] == B[i])) return false;
  return true;
}

}  // namespace

// Expands a set of group bits into symbol names, in group order. The set of the override page
// gives three analog names and one MPG name; an empty set gives an empty list.
std::vector<std::string> ControllerMonitorSymbols(TControllerMonitorSmartSymbols Groups) {
  std::vector<std::string> out;
  for (size_t g = 0; g < kGroupSymbols.size(); ++g)
    if (Groups & (1u << g))
      for (const char* s : kGroupSymbols[g]) out.emplace_back(s);
  return out;
}

TControllerMonitorView::TControllerMonitorView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                               QWidget* Parent)
    : QDialog(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("ControllerMonitorView"));
  // ShowBoardMonitorDialog creates the window on the stack, so Qt must not delete it on close.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The page list does not exist yet, so this call sets the window title and nothing else.
  UpdateTexts();
  CompilerGetVersion(FCNCVersion);
  FCurrentLanguage = GNURetranslateManager().CurrentLocaleName();
  // Without program settings or an access level manager FCanForce keeps its initial value. It must
  // be settled before the pages are built, because each grid model receives it in its constructor.
  if (TProgramSettings* settings = MachineSettings.ProgramSettings(); settings && settings->AccessLevelManager)
    FCanForce = settings->AccessLevelManager->IsFeatureEnabled(alft_ForceBoardMonitorIO);
  // The feature labels are fixed for the life of the window.
  TApplicationInfo application;
  // The information is copied out while the target is locked, and the lock ends with this block,
  // before the slower work of building widgets. Without board access the default-constructed
  // information is used.
  if (TTargetKyronAccess* access = MachineState.TargetKyronAccess()) {
    TTargetKyronLock lock(*access);
    application = lock.Target().ApplicationInfo();
  }
  // Missing controller settings are replaced by default ones, so the feature lists are built in
  // either case and BuildGridPage can rely on them.
  if (const TControllerSettings* settings = MachineSettings.ControllerSettings())
    FFeatures = BuildControllerMonitorFeatures(*settings, application.KyronCPUID);
  else
    FFeatures = BuildControllerMonitorFeatures(TControllerSettings(), application.KyronCPUID);
  FTexts = {_("disabled"), _("enabled"), _("LOW"), _("HIGH")};
  // Grey, green and red follow the order of TLedImage. The pictures must exist before the pages
  // are built, because Led() loads the grey one at once and SetLedImage ignores an index outside
  // this list.
  FLedImageList = {LedPicture(QColor(0xA0, 0xA0, 0xA0)), LedPicture(QColor(0x00, 0xC0, 0x00)),
                   LedPicture(QColor(0xE0, 0x00, 0x00))};

  FPanelsView = new QTreeWidget(this);
  FPanelsView->setObjectName(QStringLiteral("PanelsView"));
  FPanelsView->setHeaderHidden(true);
  FPanelsView->setRootIsDecorated(false);
  FPanelsView->setFixedWidth(160);
  FPanels = new QStackedWidget(this);
  // The list entry and its page are added in the same pass, so entry p, stack page p and enum
  // value p belong together; SelectPage depends on this.
  for (int p = 0; p < cmpg_Count; ++p) {
    FPanelsView->addTopLevelItem(new QTreeWidgetItem(QStringList{_(kPages[p].Text)}));
    FPanels->addWidget(BuildPage(TControllerMonitorPage(p)));
  }
  FOk = new QPushButton(_("OK"), this);
  FOk->setObjectName(QStringLiteral("Ok"));
  FOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout();
  body->addWidget(FPanelsView);
  body->addWidget(FPanels, 1);
  layout->addLayout(body, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(FOk);
  layout->addLayout(buttons);
  resize(832, 461);

  connect(FOk, &QPushButton::clicked, this, &TControllerMonitorView::OkClick);
  connect(FPanelsView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Item) {
    // Item is null when the tree loses its current entry; the page shown then stays as it is.
    if (Item) SelectPage(TControllerMonitorPage(FPanelsView->indexOfTopLevelItem(Item)));
  });
  // Block D (identity and versions) joins the background refresh while the window lives.
  if (TKyronDataMonitor* monitor = MachineState.KyronDataMonitor()) monitor->SetEnabledBlockD(true);
  FUpdateTimer.setInterval(kUpdateIntervalMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TControllerMonitorView::UpdateTimerTimer);
  // Started last, because a tick uses the grid models, panels and LEDs created above.
  FUpdateTimer.start();
}

// Reverses what the window switched on. Passing 0 to SetSmartSymbols unregisters the symbols of
// the page selected last, which would otherwise stay registered with the board access after the
// window is gone.
TControllerMonitorView::~TControllerMonitorView() {
  FUpdateTimer.stop();
  SetSmartSymbols(0);
  if (TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor()) monitor->SetEnabledBlockD(false);
}

void TControllerMonitorView::UpdateTexts() {
  setWindowTitle(QLatin1Char(' ') + _("Board Monitor"));
  // The constructor calls this once before it creates the list, so a missing list is a normal case
  // here.
  if (!FPanelsView) return;
  for (int p = 0; p < cmpg_Count && p < FPanelsView->topLevelItemCount(); ++p)
    FPanelsView->topLevelItem(p)->setText(0, _(kPages[p].Text));
}

// ---- Pages ---------------------------------------------------------------------------------------------------------

QWidget* TControllerMonitorView::BuildPage(TControllerMonitorPage Page) {
  // Panel and content are created without a parent. The stacked widget takes over the panel, and
  // the panel's layout takes over the content.
  auto* panel = new QWidget();
  panel->setObjectName(QLatin1String(kPages[Page].Panel));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(8, 4, 8, 4);
  auto* title = new QLabel(_(kPages[Page].Text), panel);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  title->setFont(bold);
  layout->addWidget(title);
  auto* rule = new QFrame(panel);
  rule->setFixedHeight(2);
  rule->setStyleSheet(QStringLiteral("background-color: %1;").arg(kRuleColor.name()));
  layout->addWidget(rule);
  QWidget* content = nullptr;
  switch (Page) {
    case cmpg_Info: content = BuildInfoPage(); break;
    case cmpg_UserInputs: content = BuildGridPage(mgk_UserInputs); break;
    case cmpg_UserOutputs: content = BuildGridPage(mgk_UserOutputs); break;
    case cmpg_AnalogInputs: content = BuildGridPage(mgk_AnalogInputs); break;
    case cmpg_AnalogOutputs: content = BuildAnalogOutputsPage(); break;
    case cmpg_OverrideInputs: content = BuildOverrideInputsPage(); break;
    case cmpg_JogControllerInputs: content = BuildJogControllerPage(); break;
    case cmpg_HomingAndProbeInputs: content = BuildHomingAndProbePage(); break;
    case cmpg_HomingCorrectionSpace: content = BuildHomingCorrectionPage(); break;
    case cmpg_Count: break;
  }
  // The stretch of 1 gives the content all the height that title and rule leave free.
  if (content) layout->addWidget(content, 1);
  return panel;
}

QLabel* TControllerMonitorView::ValuePanel(const QString& Name, QWidget* Parent) {
  auto* panel = new QLabel(QLatin1String(kNoValue), Parent);
  panel->setObjectName(Name);
  panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  panel->setAutoFillBackground(true);
  panel->setFrameShape(QFrame::Box);
  panel->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid #B0B0B0; padding: 1px; }"
                                      "QLabel:disabled { color: #909090; }")
                           .arg(kPanelColor.name()));
  panel->setMinimumWidth(90);
  // Registers the panel for SetPanel. Names must be unique across all pages, because a second
  // insert under the same name replaces the first entry.
  FValuePanels.insert(Name, panel);
  return panel;
}

QLabel* TControllerMonitorView::Led(const QString& Name, QWidget* Parent) {
  auto* led = new QLabel(Parent);
  led->setObjectName(Name);
  led->setFixedSize(kLedSize, kLedSize);
  // The new label has no tag yet, so this call does load the grey picture and leaves the tag at
  // 100.
  SetLedImage(led, led_Off);
  return led;
}

void TControllerMonitorView::SetPanel(const char* Name, const QString& Text) {
  // A name that was never registered yields a null pointer, and the call then does nothing.
  if (QLabel* panel = FValuePanels.value(QLatin1String(Name))) panel->setText(Text);
}

QWidget* TControllerMonitorView::BuildInfoPage() {
  auto* page = new QWidget();
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(0, 4, 0, 0);
  auto* values = new QGridLayout();
  values->setVerticalSpacing(3);
  int row = 0;
  for (const TInfoField& f : kInfoFields) {
    auto* label = new QLabel(_(f.Label), page);
    label->setObjectName(QLatin1String(f.Panel) + "Label");
    values->addWidget(label, row, 0);
    values->addWidget(ValuePanel(QLatin1String(f.Panel), page), row, 1);
    ++row;
  }
  // The empty row below the last field takes the spare height, so the fields stay together at the
  // top.
  values->setRowStretch(row, 1);
  layout->addLayout(values);
  auto* features = new QVBoxLayout();
  features->addWidget(new QLabel(_("Features from Order Code:"), page));
  auto* featuresPanel = new QFrame(page);
  featuresPanel->setObjectName(QStringLiteral("FeaturesPanel"));
  featuresPanel->setFrameShape(QFrame::StyledPanel);
  auto* featuresLayout = new QVBoxLayout(featuresPanel);
  // Stays empty until UpdateInfoPage first runs with valid data.
  FFeaturesLabel = new THTMLStaticText(featuresPanel);
  FFeaturesLabel->setObjectName(QStringLiteral("FeaturesLabel"));
  FFeaturesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FFeaturesLabel->setWordWrap(true);
  featuresLayout->addWidget(FFeaturesLabel, 1);
  features->addWidget(featuresPanel, 1);
  layout->addLayout(features, 1);
  return page;
}

// Builds the table for one of three kinds. Kind also indexes the names, the widths, FGridModels
// and FGrids, so the enum must keep the order user inputs, user outputs, analog inputs, starting
// at 0.
QWidget* TControllerMonitorView::BuildGridPage(TMonitorGridKind Kind) {
  const QStringList& features = Kind == mgk_UserInputs    ? FFeatures.DigitalInputs
                                : Kind == mgk_UserOutputs ? FFeatures.DigitalOutputs
                                                          : FFeatures.AnalogInputs;
  // The window owns the model, since a view does not take ownership of the model it is given. The
  // refresh code and the override page reach it through FGridModels.
  auto* model = new TMonitorGridModel(Kind, features, FMachineSettings.MessagesManager(), FCurrentLanguage,
                                      FMachineState.TargetKyronAccess(), FCanForce, FTexts, this);
  connect(model, &TMonitorGridModel::ForcingFailed, this, &TControllerMonitorView::ReportForcingFailure);
  auto* grid = new QTableView();
  static const char* const names[] = {"UserInputs", "UserOutputs", "AnalogInputs"};
  grid->setObjectName(QLatin1String(names[Kind]));
  grid->setModel(model);
  // The view does not take ownership of a delegate either, so the grid is passed as its parent.
  grid->setItemDelegate(new TMonitorGridDelegate(grid));
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(23);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                        QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // One row per kind with one width per column. Both digital rows add up to 613 pixels, as the
  // last outputs column takes up the space of the column it has less.
  static const std::vector<int> widths[] = {
      {50, 200, 50, 50, 80, 183}, {50, 200, 50, 80, 233}, {50, 120, 60, 80, 90, 230}};
  // Runs after setModel, because the header has no sections to size before the model supplies its
  // columns.
  for (size_t c = 0; c < widths[Kind].size(); ++c) grid->setColumnWidth(int(c), widths[Kind][c]);
  grid->horizontalHeader()->setStretchLastSection(true);
  FGridModels[size_t(Kind)] = model;
  FGrids[size_t(Kind)] = grid;
  return grid;
}

QWidget* TControllerMonitorView::BuildAnalogOutputsPage() {
  auto* page = new QWidget();
  auto* layout = new QGridLayout(page);
  layout->addWidget(new QLabel(_("Spindle Voltage"), page), 0, 0);
  // This page has no grid: its single value comes from the data monitor and is written by
  // UpdateView.
  FSpindleVoltage = ValuePanel(QStringLiteral("SpindleVoltage"), page);
  layout->addWidget(FSpindleVoltage, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("v"), page), 0, 2);
  layout->setColumnStretch(3, 1);
  layout->setRowStretch(1, 1);
  return page;
}

QWidget* TControllerMonitorView::BuildOverrideInputsPage() {
  auto* page = new QWidget();
  auto* layout = new QHBoxLayout(page);
  // Fills one group box with 16 numbered panels and stores the pointers in the arrays passed in,
  // so that UpdateOverrideInputs can reach them by index.
  auto group = [&](const QString& Title, const char* Prefix, std::array<QLabel*, 16>& Panels,
                   std::array<QLabel*, 16>& Labels) {
    auto* box = new QGroupBox(Title, page);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < 16; ++i) {
      const QString name = QLatin1String(Prefix) + QString::number(i + 1);
      // Pads the number to two digits, so index 0 reads "[ 01 ]" and index 15 reads "[ 16 ]".
      Labels[size_t(i)] = new QLabel(QStringLiteral("[ %1 ]").arg(i + 1, 2, 10, QLatin1Char('0')), box);
      Labels[size_t(i)]->setObjectName(name + "Label");
      Panels[size_t(i)] = ValuePanel(name, box);
      // Two blocks of eight rows, each with a label and a value column. Index 10 goes to row 10 %
      // 8 = 2, with its label in column 2 and its panel in column 3.
      grid->addWidget(Labels[size_t(i)], i % 8, (i / 8) * 2);
      grid->addWidget(Panels[size_t(i)], i % 8, (i / 8) * 2 + 1);
    }
    layout->addWidget(box);
  };
  group(_(" MPG Inputs [ Pulses ] "), "MPGInput", FMPGInputs, FMPGInputLabels);
  group(_(" Analog Inputs [ % ] "), "AnalogInput", FAnalogInputs, FAnalogInputLabels);
  return page;
}

QWidget* TControllerMonitorView::BuildJogControllerPage() {
  auto* page = new QWidget();
  auto* layout = new QGridLayout(page);
  layout->setVerticalSpacing(3);
  // One pass per row of kJogLeds. The texts stay "*" until UpdateJogController fills them in,
  // because they depend on the configured controller type.
  for (int i = 0; i < 11; ++i) {
    const QString name = QStringLiteral("IJOL%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    FJogLeds[size_t(i)] = Led(name, page);
    FJogLabelsA[size_t(i)] = new QLabel(QStringLiteral("*"), page);
    FJogLabelsA[size_t(i)]->setObjectName(name + "LabelA");
    FJogLabelsA[size_t(i)]->setMinimumWidth(40);
    FJogLabelsB[size_t(i)] = new QLabel(QStringLiteral("*"), page);
    FJogLabelsB[size_t(i)]->setObjectName(name + "LabelB");
    layout->addWidget(FJogLeds[size_t(i)], i, 0);
    layout->addWidget(FJogLabelsA[size_t(i)], i, 1);
    layout->addWidget(FJogLabelsB[size_t(i)], i, 2);
  }
  FWheelPositLabel = new QLabel(_("Controller Pulses"), page);
  FWheelPositLabel->setObjectName(QStringLiteral("WheelPositLabel"));
  FWheelPosit = ValuePanel(QStringLiteral("WheelPosit"), page);
  layout->addWidget(FWheelPositLabel, 0, 4);
  layout->addWidget(FWheelPosit, 0, 5);
  layout->setColumnStretch(3, 1);
  layout->setColumnStretch(6, 1);
  layout->setRowStretch(11, 1);
  return page;
}

QWidget* TControllerMonitorView::BuildHomingAndProbePage() {
  auto* page = new QWidget();
  auto* layout = new QGridLayout(page);
  for (int a = 0; a < 6; ++a) {
    FHomingLeds[size_t(a)] = Led(QStringLiteral("HM") + AxisLetterChar(a), page);
    layout->addWidget(FHomingLeds[size_t(a)], a, 0);
    // The axis letter is put in after translation, so a single translatable text serves all six
    // axes.
    layout->addWidget(new QLabel(_("Homing %s").replace(QLatin1String("%s"), QString(AxisLetterChar(a))), page), a, 1);
  }
  FProbeLed = Led(QStringLiteral("PRB"), page);
  layout->addWidget(FProbeLed, 6, 0);
  layout->addWidget(new QLabel(_("Probe"), page), 6, 1);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(7, 1);
  return page;
}

QWidget* TControllerMonitorView::BuildHomingCorrectionPage() {
  auto* page = new QWidget();
  auto* layout = new QGridLayout(page);
  for (int a = 0; a < 6; ++a) {
    const QString L(AxisLetterChar(a));
    layout->addWidget(new QLabel(_("Axis %s").replace(QLatin1String("%s"), L), page), a, 0);
    FHomingCorr[size_t(a)] = ValuePanel(QStringLiteral("HomingCorr") + L, page);
    layout->addWidget(FHomingCorr[size_t(a)], a, 1);
    // The first three axes are shown in millimetres, the other three in degrees.
    layout->addWidget(new QLabel(a < 3 ? QStringLiteral("mm") : QStringLiteral("°"), page), a, 2);
  }
  layout->setColumnStretch(3, 1);
  layout->setRowStretch(6, 1);
  return page;
}

// ---- Selection and registration ------------------------------------------------------------------------------------

void TControllerMonitorView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FPanelsView->setFocus();
  FPanelsView->setCurrentItem(FPanelsView->topLevelItem(0));
  // Called directly as well, because the line before sends no signal when the first entry is
  // already current. A second call for the same page does little: the symbols and the first-pass
  // flags stay as they are.
  SelectPage(cmpg_Info);
}

void TControllerMonitorView::SelectPage(TControllerMonitorPage Page) {
  // Also catches the -1 that indexOfTopLevelItem returns for an entry it does not know.
  if (Page < 0 || Page >= cmpg_Count) return;
  if (Page != FNodeIndex) {
    FNodeIndex = Page;
    // Makes the next pass over a grid repaint the columns that do not follow the polled values.
    // Choosing the same page again does not set the flags.
    FUpdateDigitalInputsFirst = FUpdateDigitalOutputsFirst = FUpdateAnalogInputsFirst = true;
  }
  if (FPanelsView->currentItem() != FPanelsView->topLevelItem(Page)) {
    // Without the blocker, moving the current entry would send currentItemChanged and enter this
    // method a second time.
    const QSignalBlocker block(FPanelsView);
    FPanelsView->setCurrentItem(FPanelsView->topLevelItem(Page));
  }
  FPanels->setCurrentIndex(Page);
  // Comes before UpdateView, because the override page fetches its arrays there and needs them
  // registered first.
  SetSmartSymbols(kPages[Page].Symbols);
  UpdateView();
}

void TControllerMonitorView::SetSmartSymbols(TControllerMonitorSmartSymbols Value) {
  // A repeated page choice ends here, so nothing is registered twice for the same set.
  if (Value == FSmartSymbols) return;
  TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
  // Removes only the groups the new set lacks. Going from the override page to the analog inputs
  // page drops the MPG symbol, while the analog symbols stay registered without a gap.
  if (access)
    for (const std::string& s : ControllerMonitorSymbols(FSmartSymbols & ~Value)) access->RemoveSymbol(s);
  FSmartSymbols = Value;
  if (access)
    for (const std::string& s : ControllerMonitorSymbols(Value)) access->AddSymbol(s);
}

// ---- Refresh -------------------------------------------------------------------------------------------------------

void TControllerMonitorView::UpdateTimerTimer() {
  if (TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor()) monitor->UpdateBlockD(0);
  UpdateGrids();
  UpdateView();
}

void TControllerMonitorView::UpdateGrids() {
  // Refreshes just the grid in view, since the symbols of the other grids are not registered at
  // that time.
  switch (FNodeIndex) {
    case cmpg_UserInputs: UpdateDigitalGrid(mgk_UserInputs, kDigitalInputsState, kDigitalInputsForced); break;
    case cmpg_UserOutputs: UpdateDigitalGrid(mgk_UserOutputs, kDigitalOutputsState, kDigitalOutputsForced); break;
    case cmpg_AnalogInputs: UpdateAnalogGrid(); break;
    default: break;
  }
}

void TControllerMonitorView::UpdateDigitalGrid(TMonitorGridKind Kind, const char* StateSymbol,
                                               const char* ForcedSymbol) {
  TMonitorGridModel& m = *FGridModels[size_t(Kind)];
  TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
  auto s = Fetch<Kyrel_BYTE_DynArray>(access, StateSymbol, kMonitorDigitalCount);
  auto f = Fetch<Kyrel_BYTE_DynArray>(access, ForcedSymbol, kMonitorDigitalCount);
  const bool inputs = Kind == mgk_UserInputs;
  const int forcedColumn = m.ForcedColumn();
  // Taken when data is missing and also on the first good pass, when 128 fetched elements meet an
  // empty model. Both arrays are replaced together, and a failed fetch empties its array in the
  // model, so old values do not stay on screen.
  if (s.empty() || f.empty() || s.size() != m.State().size() || f.size() != m.Forced().size()) {
    m.SetState(std::move(s));
    m.SetForced(std::move(f));
    m.RepaintColumn(mic_State);
    m.RepaintColumn(forcedColumn);
  } else {
    if (s != m.State()) {
      m.SetState(std::move(s));
      m.RepaintColumn(mic_State);
    }
    // Checked separately from the state, so a pass without changes repaints nothing. A change in
    // forcing also repaints the State column, even if the state bytes are the same.
    if (f != m.Forced()) {
      m.SetForced(std::move(f));
      m.RepaintColumn(mic_State);
      m.RepaintColumn(forcedColumn);
    }
  }
  // A reference, so clearing it below resets the flag of the right grid.
  bool& first = inputs ? FUpdateDigitalInputsFirst : FUpdateDigitalOutputsFirst;
  if (first) {
    m.RepaintColumn(mic_Feature);
    if (inputs) m.RepaintColumn(mic_Type);
    first = false;
  }
}

void TControllerMonitorView::UpdateAnalogGrid() {
  TMonitorGridModel& m = *FGridModels[mgk_AnalogInputs];
  TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
  auto v = Fetch<Kyrel_DOUBLE_DynArray>(access, kAnalogInputsValue, kMonitorAnalogCount);
  auto k = Fetch<Kyrel_BYTE_DynArray>(access, kAnalogInputsForced, kMonitorAnalogCount);
  auto w = Fetch<Kyrel_DOUBLE_DynArray>(access, kAnalogInputsForcedValue, kMonitorAnalogCount);
  // A change in forcing touches all three columns, while a new measured value alone repaints just
  // the Value column.
  auto repaintForcing = [&m]() {
    for (int c : {mac_Value, mac_Forced, mac_ForcedValue}) m.RepaintColumn(c);
  };
  // The three arrays count as one set: if one is missing or has a new length, all three are
  // replaced and repainted.
  if (v.empty() || k.empty() || w.empty() || v.size() != m.Value().size() || k.size() != m.Forced().size() ||
      w.size() != m.ForcedValue().size()) {
    m.SetValue(std::move(v));
    m.SetForced(std::move(k));
    m.SetForcedValue(std::move(w));
    repaintForcing();
  } else {
    if (!SameValues(v, m.Value())) {
      m.SetValue(std::move(v));
      m.RepaintColumn(mac_Value);
    }
    if (k != m.Forced()) {
      m.SetForced(std::move(k));
      repaintForcing();
    }
    if (!SameValues(w, m.ForcedValue())) {
      m.SetForcedValue(std::move(w));
      repaintForcing();
    }
  }
  if (FUpdateAnalogInputsFirst) {
    repaintForcing();
    FUpdateAnalogInputsFirst = false;
  }
}

// Runs on each tick and each page change and updates the panels of all pages except the grids,
// whichever page is in view.
void TControllerMonitorView::UpdateView() {
  const bool connected = FMachineState.ConnectionState() == cncs_Connected;
  TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  const TSymbolValueState stateB = monitor ? monitor->ValueStateBlockB() : svstNotEvaluatedYet;
  // True only with a live connection, an existing monitor and usable block B data. Code that sees
  // valid as true may therefore use the monitor without a null check.
  const bool valid = connected && monitor && (stateB == svstOk || stateB == svstOkSame);
  UpdateInfoPage(valid);
  FSpindleVoltage->setText(valid ? ScaledIntToStr(monitor->SpindleVoltage(), 2, true) + kValueEnd : kNoValue);
  // Receives connected and not valid, because its numbers come from the symbol cache and do not
  // depend on the state of block B.
  UpdateOverrideInputs(connected);
  UpdateJogController(valid);
  for (int a = 0; a < 6; ++a) {
    SetLedImage(FHomingLeds[size_t(a)], valid && monitor->HomingInputStatus(a) ? led_On : led_Off);
    FHomingCorr[size_t(a)]->setText(valid ? ScaledIntToStr(monitor->HomingCorrection(a), 4, true) + kValueEnd
                                          : kNoValue);
  }
  SetLedImage(FProbeLed, valid && monitor->ProbeInputStatus() ? led_On : led_Off);
}

void TControllerMonitorView::UpdateInfoPage(bool Valid) {
  if (!Valid) {
    // The features text is not cleared here either, so it keeps the content of the last valid
    // pass.
    for (const char* name : kInfoNoDataPanels) SetPanel(name, kNoValue);
    return;
  }
  // Valid already implies that the monitor exists.
  const TKyronDataMonitor& m = *FMachineState.KyronDataMonitor();
  auto text = [](const QString& T) { return T + QLatin1String(kValueEnd); };
  SetPanel("FirmwareVersion",
           text(QStringLiteral("%1.%2").arg(m.CncApplicationVersion()).arg(m.CncApplicationRelease())));
  TApplicationInfo application;
  // Copies the information under the lock and releases it before any panel is written. Without
  // access, the tag and the CPU ID below come from the default-constructed information.
  if (TTargetKyronAccess* access = FMachineState.TargetKyronAccess()) {
    TTargetKyronLock lock(*access);
    application = lock.Target().ApplicationInfo();
  }
  SetPanel("FirmwareVersionTag", text(QString::fromStdString(application.Options)));
  SetPanel("FirmwareInterfaceLevel", text(QString::number(m.CncApplicationInterfaceLevel())));
  // Comes from CompilerGetVersion, read once in the constructor, and not from the board; it is
  // still hidden while there is no valid board data.
  SetPanel("CNCCoreVersion", text(FCNCVersion.Version));
  const uint32_t feature1 = uint32_t(m.FeatureInfo1()), feature2 = uint32_t(m.FeatureInfo2());
  SetPanel("OrderCode", text(ControllerOrderCodeText(feature1, feature2)));
  SetPanel("CustomerID", text(QString::number(m.CustomerID())));
  SetPanel("SerialNumber", text(QString::number(m.CncSerialNumber())));
  SetPanel("PartNumber", text(QString::number(m.CncPartNumber())));
  SetPanel("CustomizationNumber", text(QString::number(m.CncCustomizationNumber())));
  SetPanel("HardwareVersion", text(m.CncHardwareVersion()));
  SetPanel("OperativeSystem", text(QStringLiteral("%1-%2.%3.%4")
                                       .arg(m.CncFirmwareOSName())
                                       .arg(m.CncFirmwareOSVersion())
                                       .arg(m.CncFirmwareOSMajorRelease())
                                       .arg(m.CncFirmwareOSMinorRelease())));
  SetPanel("OperativeSystemCRC", text(m.CncFirmwareOSChecksum()));
  SetPanel("PLDVersion", text(QStringLiteral("%1.%2").arg(m.CncPldVersion()).arg(m.CncPldMajorRelease())));
  SetHTMLabelText(ControllerFeaturesText(feature1, application.KyronCPUID), FFeaturesLabel, false);
}

void TControllerMonitorView::UpdateOverrideInputs(bool Connected) {
  bool valid = false;
  // Fetches only while this page is selected, since its symbols are registered only then. On other
  // pages the analog model is left untouched, because the analog inputs grid uses the same one.
  if (Connected && FNodeIndex == cmpg_OverrideInputs) {
    TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
    FGridModels[mgk_AnalogInputs]->SetValue(Fetch<Kyrel_DOUBLE_DynArray>(access, kAnalogInputsValue, 16));
    FUpdateMPGInputsValue = Fetch<Kyrel_WORD_DynArray>(access, kMPGInputsValue, 16);
    // Both arrays must be present; if one is missing, all 32 values show the placeholder.
    valid = !FGridModels[mgk_AnalogInputs]->Value().empty() && !FUpdateMPGInputsValue.empty();
  }
  // The first MPG label stands for all 64 controls, which are switched together, so the loop runs
  // only when the validity changes.
  if (valid != FMPGInputLabels[0]->isEnabled())
    for (auto* list : {&FMPGInputs, &FMPGInputLabels, &FAnalogInputs, &FAnalogInputLabels})
      for (QLabel* control : *list) control->setEnabled(valid);
  // May be empty, so the loop below indexes it only when valid is true.
  const Kyrel_DOUBLE_DynArray& analog = FGridModels[mgk_AnalogInputs]->Value();
  for (size_t i = 0; i < 16; ++i) {
    FMPGInputs[i]->setText(valid ? QString::number(FUpdateMPGInputsValue[i]) + kValueEnd : kNoValue);
    FAnalogInputs[i]->setText(valid ? MonitorAnalogText(analog[i]) + kValueEnd : kNoValue);
  }
}

void TControllerMonitorView::UpdateJogController(bool Valid) {
  const TControllerSettings* settings = FMachineSettings.ControllerSettings();
  // Missing settings count as no controller, which blanks the labels and hides the pulse counter.
  const int32_t type = settings ? settings->GetValueByName(QStringLiteral("JogControllerType")) : kJogControllerNone;
  if (type < kJogControllerNone || type > kJogControllerTypes) return;  // an unknown type changes nothing
  if (type == kJogControllerNone) {
    for (size_t i = 0; i < 11; ++i) {
      FJogLabelsA[i]->setText(QStringLiteral("*"));
      FJogLabelsB[i]->setText(QStringLiteral("*"));
    }
    FWheelPosit->hide();
    FWheelPositLabel->hide();
  } else {
    for (size_t i = 0; i < 11; ++i) {
      FJogLabelsA[i]->setText(_(kJogLeds[i].Code[type - 1]));
      FJogLabelsB[i]->setText(_(kJogLeds[i].Text[type - 1]));
    }
    FWheelPositLabel->setText(_("Controller Pulses"));
    FWheelPosit->show();
    FWheelPositLabel->show();
  }
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  // The image is 0 without valid data or without a controller, so the loop below then switches
  // every LED off.
  const uint32_t image = Valid && type != kJogControllerNone ? uint32_t(monitor->JogControllerInputsImage()) : 0;
  for (size_t i = 0; i < 11; ++i) {
    const int bit = type == 3 ? kJogLeds[i].Bit3 : kJogLeds[i].Bit12;
    // The test for bit > 0 must come first, because a shift by -1 is undefined. For type 1 the HMO
    // row has bit 5 and tests 1 << 4 = 0x10; for type 3 the "*" row has bit 0 and stays off.
    SetLedImage(FJogLeds[i], bit > 0 && (image & (1u << (bit - 1))) ? led_On : led_Off);
  }
  FWheelPosit->setText(Valid ? QString::number(monitor->JogControllerHandwheelEncoder()) + kValueEnd : kNoValue);
}

void TControllerMonitorView::SetLedImage(QLabel* Image, int Index) {
  if (!Image || Index < 0 || Index >= int(FLedImageList.size())) return;
  // Leaves early when the wanted picture is already loaded, which is the usual case as this runs
  // for every LED on each tick.
  if (Image->property(kLedTag).toInt() == Index + kLedTagBase) return;
  Image->setProperty(kLedTag, Index + kLedTagBase);
  Image->setPixmap(FLedImageList[size_t(Index)]);
}

// Reads the state back from the tag: a lit LED holds 101 and gives 1, a grey one gives 0. An
// unknown name, or a label without a tag, gives -1.
int TControllerMonitorView::LedIndex(const QString& Name) const {
  auto* led = findChild<QLabel*>(Name);
  if (!led) return -1;
  const int tag = led->property(kLedTag).toInt();
  return tag >= kLedTagBase ? tag - kLedTagBase : -1;
}

// ---- Forcing failures, closing -------------------------------------------------------------------------------------

void TControllerMonitorView::ReportForcingFailure(const QString& Symbol, int Number, double Value) {
  // Connected to the ForcingFailed signal of all three grid models. The last argument spells out
  // the failed assignment: element 5 and value 1 give the symbol name followed by "[5, 1] := 1".
  ShowErrorMessage(_("Board Monitor"), _("Forcing not applied"),
                   _("The CNC Board did not accept the forcing of element %d.")
                       .replace(QLatin1String("%d"), QString::number(Number)),
                   QStringLiteral("%1[%2, 1] := %3").arg(Symbol).arg(Number).arg(Value));
}

void TControllerMonitorView::OkClick() {
  // Written before accept(), and on every OK, whether or not a message has changed. This is the
  // one way of closing the window that saves the messages.
  if (TMessagesManager* messages = FMachineSettings.MessagesManager())
    messages->SaveToFile(FMachineSettings.MachinePath() + QLatin1String(kMessagesFileName));
  accept();
}

// Closing the window by its title bar ends up here, and the messages file is then left as it is.
void TControllerMonitorView::reject() { QDialog::reject(); }

void TControllerMonitorView::keyPressEvent(QKeyEvent* Event) {
  // Esc is the window's cancel key, and it triggers OK.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    // QDialog would call reject() for this key; going through OkClick means Esc saves the messages
    // too. Esc with a modifier, and all other keys, keep the standard dialog behaviour.
    OkClick();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void ShowBoardMonitorDialog(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, QWidget* Parent) {
  TControllerMonitorView view(MachineState, MachineSettings, Parent);
  // Blocks until the window is closed. The view is destroyed right after, and its destructor ends
  // the symbol registrations.
  view.exec();
}
