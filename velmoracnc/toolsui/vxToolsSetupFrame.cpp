/*
 * Shows the tool changer's slots and the tool in the spindle, and turns the operator's commands
 * into macro calls sent to the machine as MDI text. Both grids' models share one FContext, which
 * leads them to the library, the slot check marks and the spindle state, so a change becomes
 * visible when the models are refreshed. A timer polls the machine, updates the labels and
 * refreshes the models when the spindle's tool or the machine state changes. Commands run through
 * named actions, whose enabled state UpdateActions works out from the same data. After the library
 * is changed elsewhere, UpdateObjects brings the frame up to date.
 */
#include "vxToolsSetupFrame.h"

#include "vxAlarmsWarningsManager.h"
#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxHTMLUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxNGCTools.h"
#include "vxUnitsLabels.h"
#include "vxToolsTableView.h"
#include "vxUnitsUtils.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcToolsSetup, "velmoracnc.toolsui.toolssetup")

constexpr int kFixedColumnWidth = 90;
constexpr int kSlotColumnWidth = 89;
constexpr int kPictureRowHeight = 240;
constexpr int kSetupRowHeight = 22;
const QColor kTitleColor(74, 104, 161);
// Selection of both grids: pale without the focus, blue with it, the inactive-caption gradient while disabled.
const QColor kGridSelection(225, 227, 232);
const QColor kGridFocusSelection(182, 202, 234);
const QColor kGridDisabledSelection(215, 228, 242);

// The macros of the machine's tool changer, by the name of the command that starts each.
const char* const kManualRelease = "atcm_manual_release";
const char* const kOpenCloseCart = "atcm_open_close_cart";
const char* const kPickPlaceTool = "atcm_pick_place_tool";
const char* const kPresetTools = "atcm_preset_tools";
const char* const kSetLoadedTool = "atcm_set_loaded_tool";

// Draws the tool-holder picture of a slot or of the spindle: 1 a tool in its slot, 2 the slot whose tool is in the
// spindle, 3 a spindle tool whose slot is beyond the changer; a check mark over a checked slot.
class TToolPictureDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The base class draws the cell's background and text first, so the picture lies on top of
    // them.
    QStyledItemDelegate::paint(Painter, Option, Index);
    if (Index.row() != tsrPicture) return;
    // A cell without this data yields 0 and gets no picture.
    const int kind = Index.data(Qt::UserRole).toInt();
    if (kind == 0) return;
    // The view uses one painter for its cells, so the pen, brush and antialiasing set here must be
    // undone before the next cell is drawn.
    Painter->save();
    Painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = Option.rect;
    const int cx = r.center().x();
    // The parts are stacked from here: cone 60, flange 14, collar 30, tool 70. With the 30 above
    // them they end at 204, inside the 240 of the picture row. The flange, 64 wide, is the widest
    // part and fits the 89 of a slot column.
    const int top = r.top() + 30;
    const QColor body = kind == 1 ? QColor(150, 150, 160) : kind == 2 ? QColor(60, 110, 200) : QColor(230, 140, 40);
    // Holder: a cone over a flange, then the tool below it.
    QPainterPath cone;
    cone.moveTo(cx - 14, top);
    cone.lineTo(cx + 14, top);
    cone.lineTo(cx + 24, top + 60);
    cone.lineTo(cx - 24, top + 60);
    cone.closeSubpath();
    Painter->setPen(QPen(Qt::black, 1));
    Painter->setBrush(body);
    Painter->drawPath(cone);
    Painter->drawRect(cx - 32, top + 60, 64, 14);
    Painter->setBrush(body.lighter(130));
    Painter->drawRect(cx - 18, top + 74, 36, 30);
    Painter->setBrush(QColor(200, 200, 205));
    Painter->drawRect(cx - 6, top + 104, 12, 70);
    // The check mark is drawn from the cell's top left corner, clear of the holder, so both stay
    // visible.
    if (Index.data(Qt::UserRole + 1).toBool()) {
      Painter->setPen(QPen(QColor(0, 160, 0), 3));
      Painter->drawLine(r.left() + 6, r.top() + 14, r.left() + 12, r.top() + 21);
      Painter->drawLine(r.left() + 12, r.top() + 21, r.left() + 23, r.top() + 6);
    }
    Painter->restore();
  }
};

// Builds the HTML of the spindle panel. The connection is tested before the status, so a status
// value left without a connection is not presented as the spindle's state.
QString SpindleStateText(bool Connected, int Status) {
  const QString headline = QStringLiteral("<p align=\"center\">") + HTMLFontTag(QString(), clNone, 12, fsBold);
  // Closes the bold and font tags opened by HTMLFontTag in the headline; a change to the style
  // there has to be matched here.
  const QString end = QStringLiteral("</B></FONT>");
  if (!Connected) return headline + _("Spindle Status not available") + end + QStringLiteral("</p>");
  switch (Status) {
    case 0:
      return headline + _("Collet OPEN") + end + QStringLiteral("<br><br>") + _("The tool-holder is released.") +
             QStringLiteral("</p>");
    case 1:
      return headline + _("Collet CLOSED but tool-holder absent") + end + QStringLiteral("<br><br>") +
             _("The tool-holder is not engaged correctly.") + QStringLiteral("<br>") +
             _("The electrospindle cannot run.") + QStringLiteral("<br>") + _("It is not allowed machining.") +
             QStringLiteral("</p>");
    case 2:
      return headline + _("Tool-Holder locked correctly") + end + QStringLiteral("<br><br>") +
             _("It is allowed machining.") + QStringLiteral("</p>");
    default:
      return QStringLiteral("<p align=\"center\">") + HTMLFontTag(QString(), 0x0000FF, 12, fsBold) +
             _("Unknown Spindle Status !") + end + QStringLiteral("</p>");
  }
}

// A template because the labels are of two classes, QLabel and THTMLStaticText.
template <class TLabel>
void SetLabelText(TLabel* Label, const QString& Text) {
  SetHTMLabelText(Text, Label, false);
}

}  // namespace

// Builds the grids, panels, actions and timer. The check marks, the macro calls and FContext come
// first, because the models are constructed on FContext and the first refresh at the end already
// needs them all.
TToolsSetupFrame::TToolsSetupFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                   IMachineJobLink& MachineJob, IMachineAlarmsLink& MachineAlarms, TNGCTools& Tools,
                                   QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FMachineJob(MachineJob),
      FMachineAlarms(MachineAlarms),
      FTools(Tools) {
  setObjectName(QStringLiteral("ToolsSetupFrame"));
  QString warning;
  // Without machine parameters the changer is taken to have one slot.
  const double slotsValue =
      FMachineSettings.NGCParameters() ? FMachineSettings.NGCParameters()->GetValue(nspATCMSlots) : 1.0;
  // One flag per slot, the flag of slot 1 at index 0. The vector gets its size here and FContext
  // keeps a pointer to it.
  FCheckedSlots.assign(ATCMSlotsFromParameter(slotsValue, &warning), false);
  if (!warning.isEmpty()) qCWarning(lcToolsSetup).noquote() << warning;
  for (const char* name : {kManualRelease, kOpenCloseCart, kPickPlaceTool, kPresetTools, kSetLoadedTool})
    FMacroCalls[QLatin1String(name)] = FMachineJob.GetMacroG65CallCode(QLatin1String(name));

  FContext.Tools = &FTools;
  FContext.Checked = &FCheckedSlots;
  // Passed as functions, not values, so that the models get the present spindle tool and
  // connection each time they ask.
  FContext.ToolInSpindle = [this]() { return ToolInSpindle(); };
  FContext.Connected = [this]() { return Connected(); };
  FContext.RequestAddNewTool = [this](int32_t ToolID, int32_t SlotID) {
    // Without a handler the request counts as declined.
    return FOnRequestAddNewTool && FOnRequestAddNewTool(ToolID, SlotID);
  };
  FContext.SetLoadedTool = [this](int32_t ToolID) { SendMDI(SetLoadedToolMDI(ToolID, MacroCall(kSetLoadedTool))); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  FSlotsModel = new TToolsSlotsModel(FContext, this);
  FSlotsGrid = new TToolsTableView(this);
  FSlotsGrid->setObjectName(QStringLiteral("ToolsSlotsGrid"));
  FSlotsGrid->setModel(FSlotsModel);
  // A view does not take ownership of its delegate, so the grid is given to it as the parent.
  FSlotsGrid->setItemDelegate(new TToolPictureDelegate(FSlotsGrid));
  FSlotsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FSlotsGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  FSlotsGrid->horizontalHeader()->setDefaultSectionSize(kSlotColumnWidth);
  FSlotsGrid->horizontalHeader()->setFixedHeight(kSetupRowHeight);
  FSlotsGrid->verticalHeader()->setFixedWidth(kFixedColumnWidth);
  FSlotsGrid->verticalHeader()->setDefaultSectionSize(kSetupRowHeight);
  FSlotsGrid->verticalHeader()->resizeSection(tsrPicture, kPictureRowHeight);
  FSlotsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FSlotsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FSlotsGrid->setCornerButtonEnabled(false);
  // Four text rows of 22, the picture row of 240 and 4 for the frame give 332. The minimum width
  // below covers 12 slots, so the height of a horizontal scroll bar is added only for a larger
  // changer, where the bar would otherwise cover the last row.
  FSlotsGrid->setFixedHeight(kSetupRowHeight * 4 + kPictureRowHeight + 4 +
                             (ATCMSlots() > 12 ? FSlotsGrid->horizontalScrollBar()->sizeHint().height() : 0));
  FSlotsGrid->setMinimumWidth(kFixedColumnWidth + 12 * kSlotColumnWidth + 4);
  // Mouse presses arrive at the viewport, not at the table itself, so the filter has to sit there.
  FSlotsGrid->viewport()->installEventFilter(this);
  FSlotsGrid->SetSelectionColours(kGridSelection, kGridFocusSelection, kGridDisabledSelection);
  layout->addWidget(FSlotsGrid);

  auto* lower = new QHBoxLayout;
  FLoadedModel = new TLoadedToolModel(FContext, this);
  FLoadedToolGrid = new TToolsTableView(this);
  FLoadedToolGrid->setObjectName(QStringLiteral("LoadedToolGrid"));
  FLoadedToolGrid->SetSelectionColours(kGridSelection, kGridFocusSelection, kGridDisabledSelection);
  FLoadedToolGrid->setModel(FLoadedModel);
  FLoadedToolGrid->setItemDelegate(new TToolPictureDelegate(FLoadedToolGrid));
  FLoadedToolGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FLoadedToolGrid->horizontalHeader()->setDefaultSectionSize(kSlotColumnWidth);
  FLoadedToolGrid->horizontalHeader()->setStretchLastSection(true);
  FLoadedToolGrid->horizontalHeader()->setFixedHeight(kSetupRowHeight);
  FLoadedToolGrid->verticalHeader()->setFixedWidth(kFixedColumnWidth);
  FLoadedToolGrid->verticalHeader()->setDefaultSectionSize(kSetupRowHeight);
  FLoadedToolGrid->verticalHeader()->resizeSection(tsrPicture, kPictureRowHeight);
  // The header column and two slot widths, 90 + 178 + 4 = 272, at the same height of 332 as the
  // slots grid without its scroll bar.
  FLoadedToolGrid->setFixedSize(kFixedColumnWidth + kSlotColumnWidth * 2 + 4,
                                kSetupRowHeight * 4 + kPictureRowHeight + 4);
  FLoadedToolGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FLoadedToolGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lower->addWidget(FLoadedToolGrid);

  // Machine positions.
  auto* positions = new QWidget(this);
  auto* posGrid = new QGridLayout(positions);
  const char* const letters[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    FAxisLabel[a] = new QLabel(QLatin1String(letters[a]), positions);
    FAxisValue[a] = new QLabel(positions);
    FAxisValue[a]->setObjectName(QStringLiteral("%1Position").arg(QLatin1String(letters[a])));
    FAxisValue[a]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FAxisValue[a]->setMinimumWidth(110);
    QFont f = FAxisValue[a]->font();
    f.setPointSize(16);
    f.setBold(true);
    FAxisValue[a]->setFont(f);
    FAxisLabel[a]->setFont(f);
    FAxisUnit[a] = new QLabel(GetUnitsLabel(QStringLiteral("mm")), positions);
    posGrid->addWidget(FAxisLabel[a], a, 0);
    posGrid->addWidget(FAxisValue[a], a, 1);
    posGrid->addWidget(FAxisUnit[a], a, 2);
  }
  // The empty fourth row takes the spare height and keeps the three axis rows together at the top.
  posGrid->setRowStretch(3, 1);
  lower->addWidget(TitledPanel(_("Machine Positions"), positions));

  FSpindleStateLabel = new THTMLStaticText(this);
  FSpindleStateLabel->setObjectName(QStringLiteral("SpindleStateLabel"));
  FSpindleStateLabel->setAlignment(Qt::AlignCenter);
  FSpindleStateLabel->setWordWrap(true);
  FSpindleStateLabel->setMinimumWidth(200);
  lower->addWidget(TitledPanel(_("Spindle State"), FSpindleStateLabel));

  // Commands.
  QAction* clearSlot =
      AddAction("ClearSlotAction", _("Clear Seletced Slot"), _("Clears the Selected Slot"), Qt::Key_F1);
  QAction* clearAll = AddAction("ClearAllSlotsAction", _("Clear All Slots"), _("Clears All Slots"), Qt::Key_F2);
  QAction* release = AddAction("ManualReleaseAction", _("Manual Release"),
                               _("Starts the Release of Loaded Tool Procedure"), Qt::Key_F4);
  QAction* cart = AddAction("OpenCloseCartAction", _("Open/Close Cart"),
                            _("Starts the Opening/Closing Tools Rack Cart Procedure"), Qt::Key_F5);
  QAction* pickPlace = AddAction("PickPlaceToolAction", _("Pick && Place Tool"),
                                 _("Starts the Tool Pick & Place Procedure"), Qt::Key_F9);
  QAction* preset = AddAction("PresetToolsAction", _("Preset Tools"),
                              _("Starts the Length Measurement of the Loaded Tool and Selected Slots"), Qt::Key_F10);
  QAction* stop = AddAction("StopAction", QString(), _("Stops the Active Procedure"), Qt::Key_F12);

  FStopItem = new QToolButton(this);
  FStopItem->setObjectName(QStringLiteral("StopItem"));
  FStopItem->setText(_("STOP"));
  FStopItem->setFixedSize(120, 120);
  FStopItem->setToolTip(stop->toolTip());
  // The button triggers the action instead of stopping the job itself, so the button and any other
  // trigger of StopAction share one handler.
  connect(FStopItem, &QToolButton::clicked, stop, &QAction::trigger);
  lower->addWidget(TitledPanel(_("User Commands"), FStopItem));

  auto* commands = new QWidget(this);
  auto* cmdGrid = new QGridLayout(commands);
  int n = 0;
  for (QAction* a : {clearSlot, clearAll, release, cart, pickPlace, preset}) {
    auto* b = new QToolButton(commands);
    // ClearSlotAction gives ClearSlotItem, and so on for the others.
    b->setObjectName(a->objectName().replace(QStringLiteral("Action"), QStringLiteral("Item")));
    const int key = a->data().toInt();
    // The caption keeps "&&", which the button shows as one ampersand.
    b->setText(a->text() + QStringLiteral("\n[ %1 ]").arg(QKeySequence(key).toString()));
    b->setToolTip(a->toolTip());
    b->setMinimumSize(150, 48);
    connect(b, &QToolButton::clicked, this, [this, a]() {
      // The enabled states date from the last update, so they are worked out again before the
      // command may run. The button itself is never disabled, which makes the test on the action
      // the one that counts. A tool button does not take the focus on a click, so the slots grid
      // keeps the focus that ClearSlotAction asks for.
      UpdateActions();
      if (a->isEnabled()) a->trigger();
    });
    FButtons[a->objectName()] = b;
    // Two buttons per row: the fifth, n = 4, goes to row 2, column 0.
    cmdGrid->addWidget(b, n / 2, n % 2);
    ++n;
  }
  lower->addWidget(TitledPanel(_("Tools Setup Commands"), commands));
  lower->addStretch();
  layout->addLayout(lower);

  auto* status = new QHBoxLayout;
  FStatusConnection = new QLabel(this);
  FStatusConnection->setObjectName(QStringLiteral("StatusConnection"));
  FStatusAlarm = new THTMLStaticText(this);
  FStatusAlarm->SetBlinkEnabled(true);
  FStatusAlarm->setObjectName(QStringLiteral("StatusAlarm"));
  FStatusAlarm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A label has no click signal; the press that resets the alarms is caught in eventFilter.
  FStatusAlarm->installEventFilter(this);
  status->addWidget(FStatusConnection, 1);
  status->addWidget(FStatusAlarm, 1);
  layout->addLayout(status);

  connect(clearSlot, &QAction::triggered, this, [this]() {
    // The column of the current cell names the slot. SlotTool turns it into a list index in the
    // library, negative when there is no tool to clear.
    const int32_t tool = FSlotsModel->SlotTool(FSlotsGrid->currentIndex().column());
    if (tool >= 0) FTools.SetSlotID(tool, 0);
    UpdateObjects();
  });
  connect(clearAll, &QAction::triggered, this, [this]() {
    const int32_t answer = ShowCustomMessage(
        _("User Confirmation Request"), _("Select desired option:"),
        _("This operation will clear all slots !") + QStringLiteral("\n\n") + _("Are you sure you want to continue ?"),
        QString(), {_("Continue"), _("Abort")}, tiQuestion);
    // Only the Continue button goes on; Abort or another answer leaves the slots as they are.
    if (answer != CustomButtonBase) return;
    // Goes through the tools and not through the shown slots, so a tool whose slot number lies
    // beyond the changer is cleared too.
    for (int32_t i = 0; i < FTools.Count(); ++i) FTools.SetSlotID(i, 0);
    UpdateObjects();
  });
  connect(release, &QAction::triggered, this, [this]() { SendMDI(MacroCall(kManualRelease)); });
  connect(cart, &QAction::triggered, this, [this]() { SendMDI(MacroCall(kOpenCloseCart)); });
  connect(pickPlace, &QAction::triggered, this, [this]() {
    // No text means that the checked slots and the spindle tool do not add up to a pick or place,
    // and nothing is sent.
    if (const auto text = PickPlaceMDI(FTools, FCheckedSlots, ToolInSpindle(), MacroCall(kPickPlaceTool)))
      SendMDI(*text);
  });
  connect(preset, &QAction::triggered, this, [this]() {
    if (const auto text = PresetToolsMDI(FTools, FCheckedSlots, ToolInSpindle(), MacroCall(kPresetTools)))
      SendMDI(*text);
  });
  connect(stop, &QAction::triggered, this, [this]() { FMachineJob.JobStop(); });

  FUpdateTimer = new QTimer(this);
  FUpdateTimer->setInterval(kUpdateIntervalMs);
  connect(FUpdateTimer, &QTimer::timeout, this, &TToolsSetupFrame::UpdateTimerTimer);
  // Has to follow the creation of the actions and labels, which it uses without testing for null.
  // Filling them once here spares the operator an empty frame until the first tick.
  UpdateTimerTimer();
  UpdateObjects();
  FUpdateTimer->start();
}

// Wraps Body in a titled box and returns the panel, to be placed by the caller. The fixed height
// of 332 lines the panels up with the loaded tool grid.
QWidget* TToolsSetupFrame::TitledPanel(const QString& Title, QWidget* Body) {
  auto* panel = new QWidget(this);
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* title = new QLabel(Title, panel);
  title->setAlignment(Qt::AlignCenter);
  title->setFixedHeight(kSetupRowHeight);
  title->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold;").arg(kTitleColor.name()));
  v->addWidget(title);
  auto* frame = new QFrame(panel);
  frame->setFrameShape(QFrame::Box);
  auto* inner = new QVBoxLayout(frame);
  // The alignment keeps Body at its preferred size in the middle of the box; without it the layout
  // would stretch it to fill the space.
  inner->addWidget(Body, 1, Qt::AlignCenter);
  v->addWidget(frame, 1);
  panel->setFixedHeight(kSetupRowHeight * 4 + kPictureRowHeight + 4);
  return panel;
}

// The name is both the object name and the key in FActions. UpdateActions looks the actions up by
// these names, so a renamed action must be renamed there as well.
QAction* TToolsSetupFrame::AddAction(const char* Name, const QString& Caption, const QString& Hint, int Key) {
  auto* a = new QAction(Caption, this);
  a->setObjectName(QLatin1String(Name));
  a->setToolTip(Hint);
  // The window looks the key up itself (per tab), so the action carries it as data, not as a live shortcut.
  a->setData(Key);
  FActions[QLatin1String(Name)] = a;
  return a;
}

QAction* TToolsSetupFrame::Action(const QString& Name) const {
  // Looked up with find, since the map's index operator would add an empty entry for an unknown
  // name.
  const auto it = FActions.find(Name);
  return it == FActions.end() ? nullptr : it->second;
}

// Returns an empty text for an unknown macro, the same answer as for one without a call code, so
// callers have a single case to test.
QString TToolsSetupFrame::MacroCall(const QString& Name) const {
  const auto it = FMacroCalls.find(Name);
  return it == FMacroCalls.end() ? QString() : it->second;
}

// Gives 0 while there is no connection, so an id the monitor may still hold from before is not
// used.
int32_t TToolsSetupFrame::ToolInSpindle() const {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  return monitor && Connected() ? monitor->ToolIDInUse() : 0;
}

// A missing monitor counts as disconnected. The simulator state counts as connected, since only
// smDisconnected is excluded.
bool TToolsSetupFrame::Connected() const {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  return monitor && monitor->StateMachine() != smDisconnected;
}

// Works from the same library, checks and spindle tool as the text built on Pick & Place, so the
// enabled state and the command go by the same facts.
TPickPlaceMode TToolsSetupFrame::CurrentPickPlaceMode() const {
  return PickPlaceMode(FTools, FCheckedSlots, ToolInSpindle());
}

// A refused text is only logged; it is not kept or sent again.
void TToolsSetupFrame::SendMDI(const QString& Text) {
  if (!FMachineJob.ExecuteMDI(Text)) qCInfo(lcToolsSetup) << "the machine did not take the tool changer's MDI text";
}

// Works out which commands are possible now. ClearAllSlotsAction is not touched here and stays
// enabled. The actions must exist before the first call, because a missing name would yield a null
// pointer.
void TToolsSetupFrame::UpdateActions() {
  const bool macros = FMachineJob.CanExecuteMacro();
  // A macro command needs both a machine that can take macros now and a call code for that macro.
  const auto macroReady = [&](const char* Name) { return macros && !MacroCall(QLatin1String(Name)).isEmpty(); };
  const QModelIndex current = FSlotsGrid->currentIndex();
  // The focus is required so that the command applies to a slot the operator is working on, not to
  // a current cell left from earlier.
  FActions[QStringLiteral("ClearSlotAction")]->setEnabled(FSlotsGrid->hasFocus() && current.isValid());
  FActions[QStringLiteral("ManualReleaseAction")]->setEnabled(macroReady(kManualRelease));
  FActions[QStringLiteral("OpenCloseCartAction")]->setEnabled(macroReady(kOpenCloseCart));
  FActions[QStringLiteral("PickPlaceToolAction")]->setEnabled(macroReady(kPickPlaceTool) &&
                                                              CurrentPickPlaceMode() != ppmNone);
  FActions[QStringLiteral("PresetToolsAction")]->setEnabled(macroReady(kPresetTools) &&
                                                            CheckedSlotsCount(FCheckedSlots) >= 1);
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  // Stopping makes sense only in these three states; without a monitor the state is smDisconnected
  // and the command is off.
  const bool stop = state == smRun || state == smPause || state == smRetract;
  FActions[QStringLiteral("StopAction")]->setEnabled(stop);
  FStopItem->setEnabled(stop);
  for (const auto& [name, button] : FButtons) {
    const bool enabled = FActions[name]->isEnabled();
    QFont f = button->font();
    // Availability is shown by the bold caption. The font is set only on a change, because this
    // runs on each tick and a new font makes the button lay itself out again.
    if (f.bold() != enabled) {
      f.setBold(enabled);
      button->setFont(f);
    }
  }
}

// The stale checks go first: when the tool of slot 3 has lost its slot, the mark on slot 3 must be
// gone before the models draw it and UpdateActions counts it.
void TToolsSetupFrame::UpdateObjects() {
  DropEmptySlotChecks(FTools, FCheckedSlots);
  FSlotsModel->Refresh();
  FLoadedModel->Refresh();
  UpdateActions();
}

// The actions are not updated here, so a caller that wants Pick & Place and Preset to follow at
// once calls UpdateActions afterwards.
void TToolsSetupFrame::ClearCheckedSlots() {
  std::fill(FCheckedSlots.begin(), FCheckedSlots.end(), false);
  FSlotsModel->Refresh();
}

void TToolsSetupFrame::ToggleSlotCheck(int32_t Slot) {
  // Slots are numbered from 1 and flags from 0, so slot 3 uses flag 2; the range test protects
  // that index. A slot without a tool cannot be checked, in line with DropEmptySlotChecks.
  if (Slot < 1 || Slot > ATCMSlots() || FTools.GetSlotIndex(Slot) < 0) return;
  FCheckedSlots[Slot - 1] = !FCheckedSlots[Slot - 1];
  FSlotsModel->Refresh();
  UpdateActions();
}

// One poll of the machine. It copes with a missing monitor, settings or alarms manager, and what
// it cannot read is shown as disconnected, not homed or without alarm.
void TToolsSetupFrame::UpdateTimerTimer() {
  try {
    const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
    const TControllerSettings* settings = FMachineSettings.ControllerSettings();
    const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
    const bool connected = state != smDisconnected;
    const char* const types[3] = {"XAxisType", "YAxisType", "ZAxisType"};
    // One bit per axis, X lowest. A value of 5, binary 101, shows X and Z in black and Y in red.
    const int homed = monitor ? monitor->HomingDone() : 0;
    for (int a = 0; a < 3; ++a) {
      // An axis of type 0 is hidden; without controller settings all three are shown.
      const bool shown = !settings || settings->GetValueByName(QLatin1String(types[a])) != 0;
      for (QLabel* l : {FAxisLabel[a], FAxisValue[a], FAxisUnit[a]}) {
        l->setVisible(shown);
        l->setEnabled(connected);
      }
      // Axes are numbered from 1 here, labels from 0.
      ShowAxisPosition(a + 1, FAxisValue[a], 1);
      // The simulator is tested first, so its blue wins whether or not the axis is homed.
      const QColor color = state == smSimulator ? Qt::blue : (homed >> a) & 1 ? Qt::black : Qt::red;
      FAxisValue[a]->setStyleSheet(QStringLiteral("color: %1").arg(color.name()));
    }
    FLoadedToolGrid->setEnabled(connected);
    // While a cell of the loaded tool grid is being edited the refresh waits, since a reset would
    // close the editor and lose the typed text. FToolIDInUse keeps its old value meanwhile, so the
    // change is still noticed at the first tick after the edit ends.
    if (!FLoadedToolGrid->IsEditing() && ToolInSpindle() != FToolIDInUse) {
      FToolIDInUse = ToolInSpindle();
      FLoadedModel->Refresh();
      FSlotsModel->Refresh();
    }
    SetLabelText(FSpindleStateLabel, SpindleStateText(connected, monitor ? monitor->SpindleStatus() : 0));

    QString link;
    switch (FMachineState.ConnectionState()) {
      case cncs_Disconnected: link = _("CNC Board is disconnected"); break;
      case cncs_Connecting: link = _("CNC Board is connecting"); break;
      case cncs_Connected: link = _("CNC Board is connected"); break;
      default:
        link = QStringLiteral("<span style=\"color:red; font-weight:bold\">%1</span>")
                   .arg(_("CNC Board in connection error"));
        break;
    }
    SetLabelText(FStatusConnection, QStringLiteral(" ") + link);
    // Stays empty without an active alarm, which also wipes the text of an alarm that has ended.
    QString alarm;
    if (const TAlarmsWarningsManager* alarms = FMachineAlarms.AlarmsWarningsManager()) {
      const TAlarmWarningInfo info = alarms->ActiveAlarmInfo();
      // The alarm text is escaped because it is placed inside markup. Both values go into one arg
      // call, so a %2 within the alarm text is not taken for a placeholder.
      if (info.Code != 0 && !info.Text.isEmpty())
        alarm = QStringLiteral("<P align=\"right\">") + HTMLFontTag(QString(), 0x0000FF, 8, fsBold) +
                QStringLiteral("%1 - [ <BLINK>%2</BLINK> ]</B></FONT></P>")
                    .arg(info.Text.toHtmlEscaped(), _("Click Here to Reset Alarms"));
    }
    SetLabelText(FStatusAlarm, alarm);
    // Called once per tick, so the timer's interval sets the pace of the blinking.
    FStatusAlarm->StepBlink();

    // The models ask for the connection through FContext, so a new machine state can change what
    // their cells show or allow.
    if (state != FStateMachine) {
      FStateMachine = state;
      FSlotsModel->Refresh();
      FLoadedModel->Refresh();
    }
    // Comes last, so the commands are judged by the tool and state just taken over.
    UpdateActions();
  } catch (const std::exception& e) {
    // The next tick tries again.
    qCDebug(lcToolsSetup) << "refresh skipped:" << e.what();
  }
}

// Handles the presses the widgets have no signal for: slot checks on the slots grid and the reset
// of alarms on the status text.
bool TToolsSetupFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FSlotsGrid->viewport() && Event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(Event);
    if (mouse->button() == Qt::RightButton) {
      // A right press anywhere in the grid clears the checks and ends here, so the grid does not
      // also move its current cell.
      ClearCheckedSlots();
      UpdateActions();
      return true;
    }
    const QModelIndex at = FSlotsGrid->indexAt(mouse->position().toPoint());
    // Only the picture row toggles a check, and column 0 is slot 1. The event then goes on to the
    // grid, so the pressed cell is selected as usual.
    if (mouse->button() == Qt::LeftButton && at.isValid() && at.row() == tsrPicture) ToggleSlotCheck(at.column() + 1);
  } else if (Watched == FStatusAlarm && Event->type() == QEvent::MouseButtonPress) {
    FMachineAlarms.ResetAlarms();
  }
  return QWidget::eventFilter(Watched, Event);
}
