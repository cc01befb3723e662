/*
 * Shows a tool library as a table above a collapsible panel whose page follows the type of the
 * current tool. A cell edit arrives as the model's dataChanged and refreshes the panel; a panel
 * edit goes through EditExit into the tool list and is then announced to the table. Commands that
 * add, delete, sort or disable tools end in AfterListChange, which refreshes the model, restores a
 * selection and calls UpdateObjects, and that continues through ApplyPanelState to
 * RefreshParameters. These share FUpdateCount: while it is above zero, the handlers for selection,
 * data, type and edit signals do nothing.
 */
#include "vxToolsLibraryFrame.h"

#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxNGCTools.h"
#include "vxNGCValueLimits.h"
#include "vxToolsLibraryFields.h"
#include "vxToolsLibraryModel.h"
#include "vxToolsTableView.h"
#include "vxUnitsUtils.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kExpandedHeight = 184;
constexpr int kCollapsedHeight = 28;
constexpr int kRowHeight = 23;
constexpr int kTypeBoxTypes = 7;  // Generic .. Plasma; tools of the other types come only from library files
constexpr int kColumnWidths[] = {50, 80, 80, 100, 80, 80};
// The collapsed height is also that of the title bar, so the client area has 184 - 28 = 156
// pixels; the page margins of 8 above and below leave 140, enough for 136.
constexpr int kPictureHeight = 136;  // fits the expanded panel's client area with its margins

// Raises the refresh guard for a scope.
class TUpdateScope {
 public:
  // A count rather than a flag, because scopes nest: UpdateObjects, ApplyPanelState and
  // RefreshParameters raise it to 3, and the handlers act again only when the outermost scope has
  // ended.
  explicit TUpdateScope(int& Count) : FCount(Count) { ++FCount; }
  ~TUpdateScope() {
    if (FCount > 0) --FCount;
  }

 private:
  int& FCount;
};

// The text is inserted as HTML without escaping, which lets the <BR> in the captions break the
// line.
QString HtmlParagraph(const QString& Text) {
  return QStringLiteral(
             "<p align=\"center\"><span style=\"font-family:Tahoma; font-size:12pt; font-weight:bold\">%1"
             "</span></p>")
      .arg(Text);
}

// The tool's side view drawn at the panel's picture height; a null pixmap when the resource does not load.
QPixmap ToolPicture(const QString& Path) {
  QSvgRenderer renderer(Path);
  if (!renderer.isValid()) return QPixmap();
  // The box is four times as wide as high, so the height decides the size unless a drawing is
  // wider than 4:1. A default size of 100 x 200 becomes 68 x 136.
  const QSize size = renderer.defaultSize().scaled(QSize(4 * kPictureHeight, kPictureHeight), Qt::KeepAspectRatio);
  const qreal ratio = qApp->devicePixelRatio();
  // Allocated in device pixels to stay sharp on scaled screens: 68 x 136 at a ratio of 2 takes 136
  // x 272. Once the ratio is set on the pixmap, the painter works in logical units, which is why
  // the render target below is the unscaled size.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined content, so it must be cleared before the drawing goes on top.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

// Lengths are formatted as udtpSpace, the same kind EditExit parses them with, so a shown value
// reads back in the same units.
QString FieldText(double Value, bool Angle) { return FormatUnitsValue(Value, Angle ? udtpAngle : udtpSpace, 1, 4); }

}  // namespace

TToolsLibraryFrame::TToolsLibraryFrame(TNGCTools& Tools, const TControllerSettings* Settings, QWidget* Parent)
    : QWidget(Parent), FTools(Tools) {
  setObjectName(QStringLiteral("ToolsLibraryFrame"));
  setMinimumSize(kMinWidth, kMinHeight);
  // Settings may be null; the tool change type and the slot flag then keep their initial values.
  if (Settings) {
    FToolChangeType = Settings->GetValueByName(QStringLiteral("ToolChangeType"));
    // Slot IDs count only with a tool change type set: EnableSlotID = 1 with ToolChangeType = 0
    // still gives false.
    FUseSlotID = FToolChangeType != 0 && Settings->GetValueByName(QStringLiteral("EnableSlotID")) != 0;
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  // Buttons above the table's right edge.
  auto* top = new QHBoxLayout;
  top->addStretch();
  FPlusButton = new QToolButton(this);
  FPlusButton->setObjectName(QStringLiteral("ToolPlusButton"));
  FPlusButton->setText(QStringLiteral("+"));
  FPlusButton->setToolTip(_("Add Tool"));
  FMinusButton = new QToolButton(this);
  FMinusButton->setObjectName(QStringLiteral("ToolMinusButton"));
  FMinusButton->setText(QStringLiteral("-"));
  FMinusButton->setToolTip(_("Delete Tool"));
  top->addWidget(FPlusButton);
  top->addWidget(FMinusButton);
  layout->addLayout(top);

  // Created after FUseSlotID is settled, since the model receives the flag by value of the call
  // here.
  FModel = new TToolsLibraryModel(FTools, FUseSlotID, this);
  FGrid = new TToolsTableView(this);
  FGrid->setObjectName(QStringLiteral("ToolsLibraryGrid"));
  FGrid->setModel(FModel);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  for (int c = 0; c < int(std::size(kColumnWidths)); ++c) FGrid->setColumnWidth(c, kColumnWidths[c]);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->installEventFilter(this);
  layout->addWidget(FGrid, 1);

  // Shown instead of the table when the library is empty.
  FToolsNewPanel = new QWidget(this);
  FToolsNewPanel->setObjectName(QStringLiteral("ToolsNewPanel"));
  auto* newLayout = new QVBoxLayout(FToolsNewPanel);
  newLayout->addStretch();
  auto* topLabel = new QLabel(HtmlParagraph(_("No Tools in Library !<BR>Press Button")), FToolsNewPanel);
  topLabel->setObjectName(QStringLiteral("TopHTMLabel"));
  auto* plusLarge = new QToolButton(FToolsNewPanel);
  plusLarge->setObjectName(QStringLiteral("ToolPlusLargeButton"));
  plusLarge->setText(QStringLiteral("+"));
  plusLarge->setToolTip(_("Add Tool"));
  plusLarge->setFixedSize(32, 32);
  auto* bottomLabel = new QLabel(HtmlParagraph(_("to Add<BR>a New Tool")), FToolsNewPanel);
  bottomLabel->setObjectName(QStringLiteral("BottomHTMLabel"));
  newLayout->addWidget(topLabel);
  newLayout->addSpacing(16);
  newLayout->addWidget(plusLarge, 0, Qt::AlignHCenter);
  newLayout->addSpacing(16);
  newLayout->addWidget(bottomLabel);
  newLayout->addStretch();
  layout->addWidget(FToolsNewPanel, 1);

  // Must come before the connections below, because it creates FStateButton and FToolType.
  BuildParametersPanel();
  layout->addWidget(FParametersPanel);

  // Actions and the popup menu of the table.
  QAction* add = AddAction("AddToolAction", _("Add Tool"));
  QAction* insert = AddAction("InsertToolAction", _("Insert Tool"));
  QAction* del = AddAction("DeleteToolAction", _("Delete Tool"));
  QAction* disableTools = AddAction("DisableAllToolsAction", _("Disable All Tools"));
  QAction* disableSlots = AddAction("DisableAllSlotsAction", _("Disable All Slots"));
  FPopupMenu = new QMenu(this);
  FPopupMenu->setObjectName(QStringLiteral("ToolsLibraryGridPopupMenu"));
  FPopupMenu->addAction(add);
  FPopupMenu->addAction(insert);
  FPopupMenu->addAction(del);
  FPopupMenu->addSeparator();
  QMenu* sort = FPopupMenu->addMenu(_("Sort..."));
  // The submenu's own action is registered by name like the others, so UpdateActions can disable
  // sorting as a whole.
  FActions[QStringLiteral("SortAction")] = sort->menuAction();
  sort->menuAction()->setObjectName(QStringLiteral("SortAction"));
  const std::pair<const char*, std::pair<const char*, TNGCToolSortMode>> sorts[] = {
      {"SortToolIDAction", {"Tool ID", ngctsm_ToolID}},       {"SortSlotIDAction", {"Slot ID", ngctsm_SlotID}},
      {"SortToolTypeAction", {"Tool Type", ngctsm_ToolType}}, {"SortDiameterAction", {"Diameter", ngctsm_Diameter}},
      {"SortLengthAction", {"Length", ngctsm_OffsetZ}},
  };
  for (const auto& [name, caption] : sorts) {
    QAction* a = AddAction(name, _(caption.first));
    // Copied out of the pair so that the lambda holds the value itself; the array is gone when the
    // constructor returns.
    const TNGCToolSortMode mode = caption.second;
    connect(a, &QAction::triggered, this, [this, mode]() {
      FTools.Sort(mode);
      // The selection stays on its row and does not follow the tool: if the tool in row 2 moves to
      // row 5, row 2 remains selected with whichever tool is there now.
      AfterListChange(SelectedIndex());
    });
    sort->addAction(a);
  }
  FPopupMenu->addSeparator();
  FPopupMenu->addAction(disableTools);
  FPopupMenu->addSeparator();
  FPopupMenu->addAction(disableSlots);

  connect(add, &QAction::triggered, this, [this]() { AddTool(false); });
  connect(insert, &QAction::triggered, this, [this]() { AddTool(true); });
  connect(del, &QAction::triggered, this, [this]() {
    const int32_t index = SelectedIndex();
    if (index < 0) return;
    FTools.Delete(index);
    // Selects the tool that moved up into the freed row, or the new last one: deleting row 4 of 5
    // gives min(4, 3) = 3. Deleting the only tool gives -1, which selects nothing.
    AfterListChange(std::min(index, FTools.Count() - 1));
  });
  connect(disableTools, &QAction::triggered, this, [this]() {
    // Disabling means ID 0; the tools stay in the library with their sizes.
    for (int32_t i = 0; i < FTools.Count(); ++i) FTools.SetToolID(i, 0);
    AfterListChange(SelectedIndex());
  });
  connect(disableSlots, &QAction::triggered, this, [this]() {
    for (int32_t i = 0; i < FTools.Count(); ++i) FTools.SetSlotID(i, 0);
    AfterListChange(SelectedIndex());
  });
  connect(FPlusButton, &QToolButton::clicked, add, &QAction::trigger);
  connect(plusLarge, &QToolButton::clicked, add, &QAction::trigger);
  connect(FMinusButton, &QToolButton::clicked, del, &QAction::trigger);
  connect(FStateButton, &QToolButton::clicked, this, &TToolsLibraryFrame::ToggleToolParametersPanel);
  // Moving to another tool has to change the panel's page and values. Inside an update scope this
  // is skipped, as the code holding the scope refreshes once at its end.
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this]() {
    if (FUpdateCount == 0) UpdateObjects();
  });
  connect(FModel, &QAbstractItemModel::dataChanged, this, [this]() {
    if (FUpdateCount == 0) RefreshParameters();
  });
  // The signal comes only from a choice by the user, not from the setCurrentIndex in
  // RefreshParameters. The box index is used directly as the tool type, which holds because the
  // items were added in enum order from 0.
  connect(FToolType, &QComboBox::activated, this, [this](int Type) {
    if (FUpdateCount > 0) return;
    const int32_t index = SelectedIndex();
    if (index < 0) return;
    FTools.SetToolType(index, static_cast<TNGCToolType>(Type));
    UpdateObjects();
  });

  // Needs the actions and the panel in place. Selecting the first tool afterwards raises
  // currentChanged, which fills the panel for it.
  UpdateObjects();
  if (FTools.Count() > 0) SelectTool(0);
}

// The name serves both as object name and as key in FActions, so the lookups in UpdateActions must
// spell it the same way. The frame owns the action.
QAction* TToolsLibraryFrame::AddAction(const char* Name, const QString& Caption) {
  auto* a = new QAction(Caption, this);
  a->setObjectName(QLatin1String(Name));
  FActions[QLatin1String(Name)] = a;
  return a;
}

// Builds the title bar, which stays visible when collapsed, and a stack with one page per panel.
// The edits come from ToolParameterEdits, and FPageOfType records which page each type shows.
// Values are not set here; RefreshParameters does that.
void TToolsLibraryFrame::BuildParametersPanel() {
  FParametersPanel = new QFrame(this);
  FParametersPanel->setObjectName(QStringLiteral("ToolParametersPanel"));
  auto* layout = new QVBoxLayout(FParametersPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* topArea = new QWidget(FParametersPanel);
  topArea->setObjectName(QStringLiteral("ToolParametersTopArea"));
  topArea->setAutoFillBackground(true);
  topArea->setStyleSheet(QStringLiteral("#ToolParametersTopArea { background: rgb(166, 202, 240); }"));
  topArea->setFixedHeight(kCollapsedHeight);
  auto* topLayout = new QHBoxLayout(topArea);
  topLayout->setContentsMargins(6, 2, 6, 2);
  auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(_("Tool Parameters")), topArea);
  topLayout->addWidget(title);
  FToolType = new QComboBox(topArea);
  FToolType->setObjectName(QStringLiteral("ToolType"));
  for (int t = 0; t < kTypeBoxTypes; ++t) FToolType->addItem(TNGCTools::GetToolTypeEnumName(TNGCToolType(t)));
  topLayout->addWidget(FToolType);
  FTopShape = new QFrame(topArea);
  FTopShape->setObjectName(QStringLiteral("ToolParametersTopShape"));
  static_cast<QFrame*>(FTopShape)->setFrameShape(QFrame::HLine);
  topLayout->addWidget(FTopShape, 1);
  topLayout->addStretch();
  FStateButton = new QToolButton(topArea);
  FStateButton->setObjectName(QStringLiteral("ToolParametersStateButton"));
  topLayout->addWidget(FStateButton);
  layout->addWidget(topArea);

  FClientArea = new QStackedWidget(FParametersPanel);
  FClientArea->setObjectName(QStringLiteral("ToolParametersClientArea"));
  const bool inch = GetCurrentUnitsMode() == unmdINCH;
  const QString mm = inch ? GetUnitsLabel(QStringLiteral("mm")) : QStringLiteral("mm");
  // One panel per type, but one for the drag knife and the lathe tool; a panel's edits are its first type's.
  static const std::pair<const char*, std::vector<TNGCToolType>> kPanels[] = {
      {"ToolGenericlPanel", {ngctty_Generic}},
      {"ToolFlatEndMillPanel", {ngctty_FlatEndMill}},
      {"ToolBallNoseEndMillPanel", {ngctty_BallNoseEndMill}},
      {"ToolDrillPanel", {ngctty_Drill}},
      {"ToolProbePanel", {ngctty_Probe}},
      {"ToolSawPanel", {ngctty_Saw}},
      {"ToolPlasmaPanel", {ngctty_Plasma}},
      {"ToolLathePanel", {ngctty_DragKnife, ngctty_Lathe}},
      {"ToolLaserPanel", {ngctty_Laser}},
      {"ToolWaterjetPanel", {ngctty_Waterjet}},
  };
  for (const auto& [name, types] : kPanels) {
    auto* page = new QWidget(FClientArea);
    page->setObjectName(QLatin1String(name));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    int n = 0;
    for (const TToolParameterEdit& e : ToolParameterEdits()) {
      // Only the first type's rows create edits. The lathe tool therefore uses the edits made from
      // the drag knife rows, found through their equal names.
      if (e.Type != types.front()) continue;
      // Four rows per column of fields.
      const int row = n % 4, col = (n / 4) * 3;
      grid->addWidget(new QLabel(_(e.Label) + QLatin1String(e.Suffix), page), row, col);
      auto* edit = new QLineEdit(page);
      edit->setObjectName(QLatin1String(e.Name));
      edit->setAlignment(Qt::AlignRight);
      edit->setFixedWidth(100);
      grid->addWidget(edit, row, col + 1);
      grid->addWidget(new QLabel(e.Angle ? QStringLiteral("°") : mm, page), row, col + 2);
      // Emitted on Return as well as when the edit loses the focus, so a typed value is taken
      // without an extra confirmation.
      connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { EditExit(edit); });
      ++n;
    }
    // The first column after the fields, 9 for the probe, takes the spare width and pushes the
    // picture in the next one to the right edge. Row 4, below the four field rows, takes the spare
    // height.
    const int stretchColumn = grid->columnCount();
    grid->setColumnStretch(stretchColumn, 1);
    grid->setRowStretch(4, 1);
    if (const QString path = QLatin1String(ToolTypePicture(types.front())); !path.isEmpty()) {
      auto* picture = new QLabel(page);
      picture->setObjectName(QString::fromLatin1(name).replace(QLatin1String("Panel"), QLatin1String("Picture")));
      picture->setPixmap(ToolPicture(path));
      grid->addWidget(picture, 0, stretchColumn + 1, 5, 1, Qt::AlignRight | Qt::AlignVCenter);
    }
    const int p = FClientArea->addWidget(page);
    for (TNGCToolType t : types) FPageOfType[t] = p;
  }
  layout->addWidget(FClientArea, 1);
}

// Searches all pages, not only the visible one; null when no edit has the name.
QLineEdit* TToolsLibraryFrame::ParameterEdit(const QString& Name) const {
  return FClientArea->findChild<QLineEdit*>(Name);
}

// Gives -1 when no cell is current, and also when the current row lies past the end of the list,
// as can happen between a change of the list and the refresh of the model.
int32_t TToolsLibraryFrame::SelectedIndex() const {
  const QModelIndex current = FGrid->currentIndex();
  return current.isValid() && current.row() < FTools.Count() ? current.row() : -1;
}

void TToolsLibraryFrame::SelectTool(int32_t Index, int Column) {
  if (Index < 0 || Index >= FTools.Count()) return;
  FGrid->setCurrentIndex(FModel->index(Index, Column));
}

// Looks actions up with operator[], which would insert a null entry for an unknown name, so every
// name used here must have been registered by the constructor.
void TToolsLibraryFrame::UpdateActions() {
  const int32_t count = FTools.Count();
  const bool hasRoom = count < TNGCTools::MaxTools;
  FActions[QStringLiteral("AddToolAction")]->setEnabled(hasRoom);
  FActions[QStringLiteral("InsertToolAction")]->setEnabled(hasRoom);
  FActions[QStringLiteral("DeleteToolAction")]->setEnabled(count > 0);
  FActions[QStringLiteral("DisableAllToolsAction")]->setEnabled(count > 0);
  FActions[QStringLiteral("DisableAllSlotsAction")]->setEnabled(count > 0 && FUseSlotID);
  FActions[QStringLiteral("SortAction")]->setEnabled(count > 0);
  FActions[QStringLiteral("SortSlotIDAction")]->setEnabled(FUseSlotID);
}

// Brings the enabled states up to date first, so that a caller sees what is possible now; null for
// an unknown name.
QAction* TToolsLibraryFrame::Action(const QString& Name) {
  UpdateActions();
  const auto it = FActions.find(Name);
  return it == FActions.end() ? nullptr : it->second;
}

// Brings the whole frame in line with the tool list: table or empty notice, buttons, actions, then
// the panel. While a cell is being edited, the plus and minus buttons are off so that the list
// does not change under the editor.
void TToolsLibraryFrame::UpdateObjects() {
  TUpdateScope scope(FUpdateCount);
  const bool editing = FGrid->IsEditing();
  if (FTools.Count() > 0) {
    FToolsNewPanel->hide();
    FPlusButton->setEnabled(!editing);
    FMinusButton->setEnabled(!editing);
    FGrid->show();
  } else {
    FToolsNewPanel->setVisible(!editing);
    FPlusButton->setEnabled(!editing);
    FMinusButton->setEnabled(false);
    FGrid->hide();
    // Without tools there is nothing to expand. The state is kept, so the panel is still collapsed
    // after the first tool is added.
    FPanelState = tppsCollapsed;
  }
  FGrid->viewport()->update();
  UpdateActions();
  ApplyPanelState();
}

void TToolsLibraryFrame::SetToolParametersPanelState(TToolParametersPanelState Value) {
  if (Value == FPanelState) return;
  FPanelState = Value;
  ApplyPanelState();
}

void TToolsLibraryFrame::ToggleToolParametersPanel() {
  SetToolParametersPanelState(FPanelState == tppsExpanded ? tppsCollapsed : tppsExpanded);
}

// Applies FPanelState without comparing it to the former one, so code that sets the field
// directly, such as ShowToolInField, must get here through UpdateObjects.
void TToolsLibraryFrame::ApplyPanelState() {
  TUpdateScope scope(FUpdateCount);
  const bool expanded = FPanelState == tppsExpanded;
  FParametersPanel->setFixedHeight(expanded ? kExpandedHeight : kCollapsedHeight);
  FStateButton->setToolTip((expanded ? _("Collapse") : _("Expand")) + QStringLiteral(" (F1)"));
  FStateButton->setArrowType(expanded ? Qt::DownArrow : Qt::UpArrow);
  FStateButton->setEnabled(FTools.Count() > 0);
  // The edits are about to be hidden, so the focus goes to the table. The scope above makes
  // EditExit ignore an editingFinished raised by this move.
  if (!expanded && FTools.Count() > 0 && isVisible()) FGrid->setFocus();
  RefreshParameters();
}

void TToolsLibraryFrame::RefreshParameters() {
  TUpdateScope scope(FUpdateCount);
  if (FTools.Count() == 0) {
    FParametersPanel->hide();
    return;
  }
  const int32_t index = SelectedIndex();
  if (FPanelState == tppsExpanded && index >= 0) {
    const TNGCToolType type = FTools.GetToolType(index);
    // Fills the edits of the current type only; the other pages keep old texts until a tool of
    // their type is selected.
    for (const TToolParameterEdit& e : ToolParameterEdits()) {
      if (e.Type != type) continue;
      if (QLineEdit* edit = ParameterEdit(QLatin1String(e.Name)))
        edit->setText(FieldText(GetToolField(FTools, index, e.Field), e.Angle));
    }
    const auto page = FPageOfType.find(type);
    if (page != FPageOfType.end()) FClientArea->setCurrentIndex(page->second);
    // Types past the first seven have no item in the box, and -1 leaves it blank instead of
    // showing a wrong type.
    FToolType->setCurrentIndex(type < kTypeBoxTypes ? int(type) : -1);
    FToolType->show();
    FTopShape->hide();
    FClientArea->setEnabled(true);
    FClientArea->show();
    // The expanded panel takes height from the table, which could leave the current row out of
    // view.
    FGrid->scrollTo(FGrid->currentIndex());
  } else {
    FToolType->hide();
    FTopShape->show();
    FClientArea->setEnabled(false);
    FClientArea->hide();
  }
  FParametersPanel->show();
}

// Stores the edit's text in the current tool. When the text does not parse or is out of range, the
// tool keeps its value, and the refresh below puts that value back in place of the text.
void TToolsLibraryFrame::EditExit(QLineEdit* Edit) {
  if (FUpdateCount > 0 || !Edit) return;
  const int32_t index = SelectedIndex();
  if (index >= 0) {
    const TNGCToolType type = FTools.GetToolType(index);
    for (const TToolParameterEdit& e : ToolParameterEdits()) {
      // The name alone is not enough: the drag knife and lathe rows share names, and the tool's
      // type picks the right one.
      if (e.Type != type || Edit->objectName() != QLatin1String(e.Name)) continue;
      double value = 0;
      // Sizes the machine cannot hold are refused with the range it can.
      if (ParseUnitsValue(Edit->text().trimmed(), -NGCMaxEnteredLength, NGCMaxEnteredLength,
                          e.Angle ? udtpDummy : udtpSpace, value, -1, true))
        SetToolField(FTools, index, e.Field, value);
      break;
    }
  }
  // Announces the whole table as changed, so no mapping from a field to its column is needed.
  FModel->dataChanged(FModel->index(0, 0), FModel->index(FModel->rowCount() - 1, TToolsLibraryModel::colCount - 1));
  UpdateObjects();
  Edit->selectAll();
}

// Adds at the end, or with Insert before the selected tool; with none selected, max(-1, 0) puts it
// at the top. The new tool becomes the selected one.
void TToolsLibraryFrame::AddTool(bool Insert) {
  if (FGrid->IsEditing()) return;
  const int32_t at = Insert ? std::max(SelectedIndex(), 0) : FTools.Count();
  const int32_t index = FTools.Insert(at);
  if (index < 0) return;  // the library is full
  AfterListChange(index);
}

// For when the list was replaced from outside. The selected row is kept as far as it exists: row 7
// with 3 tools left becomes min(7, 2) = 2. With nothing selected, the first tool is taken, or -1
// for an empty list.
void TToolsLibraryFrame::ReloadLibrary() {
  const int32_t selected = SelectedIndex();
  AfterListChange(selected >= 0 ? std::min(selected, FTools.Count() - 1) : (FTools.Count() > 0 ? 0 : -1));
}

// The model is refreshed before the selection, since SelectTool asks it for the index. The scope
// ends before UpdateObjects, so the signals of both steps are swallowed and one full update
// follows. The current column is kept but never column 0; without a current cell the column is -1,
// which becomes 1.
void TToolsLibraryFrame::AfterListChange(int32_t Select) {
  {
    TUpdateScope scope(FUpdateCount);
    FModel->Refresh();
    if (Select >= 0) SelectTool(Select, std::max(FGrid->currentIndex().column(), 1));
  }
  UpdateObjects();
}

// Refuses a size below the minimum and leaves the frame as it was, rather than enlarging the
// request.
bool TToolsLibraryFrame::ResizeFrame(int Width, int Height) {
  if (Width < kMinWidth || Height < kMinHeight) return false;
  resize(Width, Height);
  return true;
}

// Selects the tool with this ID, with ToolField as the table column, and opens the panel on it. An
// unknown ID returns false and leaves selection and panel state alone, apart from the general
// update on entry.
bool TToolsLibraryFrame::ShowToolInField(int32_t ToolID, int ToolField) {
  UpdateObjects();
  const int32_t index = FTools.GetToolIndex(ToolID);
  if (index < 0) return false;
  {
    TUpdateScope scope(FUpdateCount);
    FModel->Refresh();
    SelectTool(index, ToolField);
  }
  FPanelState = tppsExpanded;
  UpdateObjects();
  FToolType->setFocus();
  return true;
}

bool TToolsLibraryFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FGrid && Event->type() == QEvent::ContextMenu) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(Event);
    // A right press on a cell selects it first, so the menu acts on the tool under the mouse.
    const QModelIndex at = FGrid->indexAt(FGrid->viewport()->mapFrom(FGrid, menuEvent->pos()));
    // A press on column 0 or beside the cells leaves the selection alone, and the menu then acts
    // on the tool selected before.
    if (at.isValid() && at.column() > 0) FGrid->setCurrentIndex(at);
    UpdateActions();
    FPopupMenu->popup(menuEvent->globalPos());
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}
