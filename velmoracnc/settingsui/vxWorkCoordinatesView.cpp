/*
 * Shows and edits the work offsets of a CNC machine in a grid of ten rows by six axes. The table
 * model holds no data: it turns its indexes into dialog cells and asks the dialog, which maps a
 * cell to a numbered G-code parameter in its private copy. Typed values, resets and clicks on a
 * caption change that copy and then repaint the grid. A timer polls the machine state, which
 * decides whether Save is enabled and the active system may be chosen. Save writes to a connected
 * board first and hands the copy over last.
 */
#include "vxWorkCoordinatesView.h"

#include "vxCNCManagerRoles.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMachineUnits.h"
#include "vxNGCParameters.h"
#include "vxNGCSystemParameters.h"
#include "vxNGCValueLimits.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"
#include "vxUnitsUtils.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace {

constexpr int kWCSAxes = 6;
constexpr int kWCSRows = 10;  // G92 and the nine systems
constexpr int kWCSRefreshMs = 100;
constexpr int kWCSRetries = 3;
constexpr int kWCSDecimals = 6;
const QColor kActiveSystemColour(0xFF, 0x80, 0x00);
const char* const kRowCaptions[kWCSRows] = {"G92",          "G54      (1)", "G55      (2)", "G56      (3)",
                                            "G57      (4)", "G58      (5)", "G59      (6)", "G59.1   (7)",
                                            "G59.2   (8)",  "G59.3   (9)"};
// Indexed by grid row minus 2, as G92 in row 1 has no entry: row 8 gives index 6, which is 59.1.
constexpr std::array<double, 9> kSystemGCodes = {54, 55, 56, 57, 58, 59, 59.1, 59.2, 59.3};
const char* const kOffsetSymbols[kWCSAxes] = {"SYS_DATR.ActiveOriginOffsetX", "SYS_DATR.ActiveOriginOffsetY",
                                              "SYS_DATR.ActiveOriginOffsetZ", "SYS_DATR.ActiveOriginOffsetA",
                                              "SYS_DATR.ActiveOriginOffsetB", "SYS_DATR.ActiveOriginOffsetC"};
const char* const kActiveSystemSymbol = "SYS_DATR.ActiveOriginOffsetID";

}  // namespace

// The grid: model row r is the dialog's row r + 1, model column 0 the row captions, columns 1..6 the axes.
class TWorkCoordinatesModel final : public QAbstractTableModel {
 public:
  explicit TWorkCoordinatesModel(TWorkCoordinatesView& View) : QAbstractTableModel(&View), FView(View) {}
  void Changed() { emit dataChanged(index(0, 0), index(kWCSRows - 1, kWCSAxes)); }
  int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : kWCSRows; }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : kWCSAxes + 1; }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
    static const char* const axes[] = {"", "X", "Y", "Z", "A", "B", "C"};
    return QString::fromLatin1(axes[Section]);
  }
  Qt::ItemFlags flags(const QModelIndex& Index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Index.column() > 0) f |= Qt::ItemIsEditable;
    return f;
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    const int col = Index.column(), row = Index.row() + 1;
    switch (Role) {
      case Qt::DisplayRole: return col == 0 ? QString::fromLatin1(kRowCaptions[row - 1]) : FView.CellText(col, row);
      // The editor opens with the displayed text, so what the user edits is already in the units
      // that SetCellText parses.
      case Qt::EditRole: return col == 0 ? QVariant() : FView.CellText(col, row);
      case Qt::FontRole: {
        QFont font;
        font.setBold(col > 0 && FView.CellBold(col, row));
        return font;
      }
      case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
      case Qt::BackgroundRole:
        if (col != 0) return {};
        // The active number is one less than its row: G54 is system 1 in row 2. While the system
        // may not be chosen, no caption is highlighted.
        if (FView.WCSEditable() == flgsON && row == int(FView.Parameters().GetValue(nspActiveWCS)) + 1)
          return kActiveSystemColour;
        return QColor(0xF0, 0xF0, 0xF0);
      default: return {};
    }
  }
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override {
    if (Role != Qt::EditRole || Index.column() == 0) return false;
    const bool stored = FView.SetCellText(Index.column(), Index.row() + 1, Value.toString());
    // Emitted after a refusal too, so that the cell shows the stored value again.
    emit dataChanged(Index, Index);
    return stored;
  }

 private:
  TWorkCoordinatesView& FView;
};

// Copies the parameters first, then builds the grid and buttons, and starts the refresh last,
// since UpdateEditState uses both the model and the Save button.
TWorkCoordinatesView::TWorkCoordinatesView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                           QWidget* Parent)
    : QDialog(Parent, Qt::Tool),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FNGCParameters(std::make_unique<TNGCParameters>()) {
  setObjectName(QStringLiteral("WorkCoordinatesView"));
  setWindowTitle(QStringLiteral(" ") + _("Work Coordinates"));
  resize(615, 308);
  if (const TNGCParameters* parameters = FMachineSettings.NGCParameters()) FNGCParameters->Assign(*parameters);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  FModel = new TWorkCoordinatesModel(*this);
  FGrid = new QTableView(this);
  FGrid->setObjectName(QStringLiteral("CoordinateSystemsGrid"));
  FGrid->setModel(FModel);
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(23);
  FGrid->horizontalHeader()->setDefaultSectionSize(85);
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FGrid->horizontalHeader()->setFixedHeight(23);
  // The whole grid fits the dialog: no scroll bars, and no wheel.
  FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& I) { ClickCell(I.column(), I.row() + 1); });
  connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    const QModelIndex cell = FGrid->indexAt(At);
    QMenu menu(this);
    QAction* line = menu.addAction(_("Reset Line"), this, [this, cell]() { ResetLine(cell.row() + 1); });
    // Besides the caption column this rules out a click on the empty area of the grid, where the
    // index is invalid and its row() is -1.
    line->setEnabled(cell.isValid() && cell.column() >= 1);
    if (cell.isValid()) FGrid->setCurrentIndex(cell);
    menu.addSeparator();
    menu.addAction(_("Reset All"), this, [this]() { ResetAll(); });
    // For a scroll area the requested position is in viewport coordinates, so it is the viewport
    // that maps it to the screen.
    menu.exec(FGrid->viewport()->mapToGlobal(At));
  });
  layout->addWidget(FGrid, 1);
  auto* buttons = new QHBoxLayout;
  FResetAllButton = new QPushButton(_("Reset All"), this);
  FResetAllButton->setObjectName(QStringLiteral("ResetAllButton"));
  connect(FResetAllButton, &QPushButton::clicked, this, [this]() { ResetAll(); });
  buttons->addWidget(FResetAllButton);
  buttons->addStretch(1);
  FSaveButton = new QPushButton(_("Save"), this);
  FSaveButton->setObjectName(QStringLiteral("SaveButton"));
  connect(FSaveButton, &QPushButton::clicked, this, [this]() { Save(); });
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(FSaveButton);
  buttons->addWidget(FCancelButton);
  layout->addLayout(buttons);
  UpdateEditState();
  FUpdateTimer.setInterval(kWCSRefreshMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TWorkCoordinatesView::UpdateEditState);
  FUpdateTimer.start();
}

TWorkCoordinatesView::~TWorkCoordinatesView() { FWCSEditable = flgsUndefined; }

// Row 1 gives 5211 to 5216. From row 2 each system lies 20 numbers further on: row 2, column 1 is
// 5221 and row 10, column 6 is 5200 + 180 + 6 = 5386. Callers that may get a cell outside the grid
// must test for -1 before they touch a parameter.
int32_t TWorkCoordinatesView::GetParameterNumber(int Col, int Row) {
  if (Col < 1 || Col > kWCSAxes || Row < 1 || Row > kWCSRows) return -1;
  if (Row == 1) return 5210 + Col;
  return 5200 + 20 * (Row - 1) + Col;
}

QString TWorkCoordinatesView::CellText(int Col, int Row) const {
  const int32_t number = GetParameterNumber(Col, Row);
  if (number < 0) return {};
  // Millimetres are assumed when there are no program settings; SetCellText makes the same choice,
  // so shown and typed values agree.
  const TUnitsMode mode = FMachineSettings.ProgramSettings() ? FMachineSettings.ProgramSettings()->UnitsMode : unmdMM;
  return FormatUnitsValueEx(mode, FNGCParameters->GetValue(number), FNGCParameters->GetUnits(number), 1, kWCSDecimals);
}

bool TWorkCoordinatesView::CellBold(int Col, int Row) const {
  const int32_t number = GetParameterNumber(Col, Row);
  // Not 0: a NaN counts as set.
  return number >= 0 && !(FNGCParameters->GetValue(number) == 0.0);
}

bool TWorkCoordinatesView::SetCellText(int Col, int Row, const QString& Text) {
  const int32_t number = GetParameterNumber(Col, Row);
  if (number < 0) return false;
  const TUnitsMode mode = FMachineSettings.ProgramSettings() ? FMachineSettings.ProgramSettings()->UnitsMode : unmdMM;
  double value = 0;
  // Every compile hands the offsets to the board: one the machine cannot hold is refused with the range it can.
  if (!ParseUnitsValueEx(mode, Text, -NGCMaxEnteredLength, NGCMaxEnteredLength, FNGCParameters->GetUnits(number), value,
                         kWCSDecimals, true))
    return false;
  // Reached only with a parsed value within the limits; after a refusal the copy keeps its
  // previous value.
  FNGCParameters->SetValue(number, value);
  return true;
}

void TWorkCoordinatesView::ClickCell(int Col, int Row) {
  // Row 1 is excluded because G92 is an offset on top of a system and cannot be the active one.
  if (Col != 0 || Row < 2 || Row > kWCSRows || FWCSEditable != flgsON) return;
  // The choice is stored twice, as a number and as its G code: a click in row 8 sets 7 and 59.1.
  FNGCParameters->SetValue(nspActiveWCS, Row - 1);
  FNGCParameters->SetValue(nspCoordinateSystem, kSystemGCodes[size_t(Row - 2)]);
  FModel->Changed();
}

void TWorkCoordinatesView::ResetLine(int Row) {
  for (int col = 1; col <= kWCSAxes; ++col)
    if (const int32_t number = GetParameterNumber(col, Row); number >= 0) FNGCParameters->SetValue(number, 0);
  FModel->Changed();
}

// Clears the G92 row along with the nine systems but leaves the choice of the active system. The
// loops stay inside the grid, so each number is valid, and one repaint follows all 60 changes.
void TWorkCoordinatesView::ResetAll() {
  for (int row = 1; row <= kWCSRows; ++row)
    for (int col = 1; col <= kWCSAxes; ++col) FNGCParameters->SetValue(GetParameterNumber(col, row), 0);
  FModel->Changed();
}

void TWorkCoordinatesView::UpdateEditState() {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  const TStateMachine state = monitor ? monitor->StateMachine() : smDisconnected;
  const TFlagState before = FWCSEditable;
  switch (state) {
    case smDisconnected:
    case smInit:
    case smInitFieldBus:
    case smWaitMainPower:
      FSaveButton->setEnabled(true);
      FWCSEditable = flgsON;
      break;
    case smAlarm:
    case smIdle:
    case smLimit:
    case smSafetyIdle:
    case smSafety:
      // Entering this group: the board's active system, once.
      if (!FSaveButton->isEnabled() || FWCSEditable != flgsON) {
        // The condition holds on the first refresh, when the flag is still undefined, and after a
        // state that switched editing off. Later ticks skip the read, which would otherwise
        // overwrite a system the user has just clicked.
        int32_t id = 0;
        // A missing access, a failed read or a number outside 1 to 9 leaves the copy's active
        // system, and editing is enabled all the same.
        if (TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
            access && access->ReadValue(id, kActiveSystemSymbol, kWCSRetries) && id >= 1 && id <= 9)
          FNGCParameters->SetValue(nspActiveWCS, id);
        FWCSEditable = flgsON;
        FModel->Changed();
      }
      FSaveButton->setEnabled(true);
      break;
    default:
      FSaveButton->setEnabled(false);
      FWCSEditable = flgsOFF;
      break;
  }
  if (FWCSEditable != before) FModel->Changed();
}

bool TWorkCoordinatesView::Save() {
  if (FMachineState.ConnectionState() == cncs_Connected) {
    // Written from the copy; the CNC manager's parameters change only when the board took every value.
    TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
    const int32_t active = int32_t(FNGCParameters->GetValue(nspActiveWCS));
    // A null access counts as a failed write of this first symbol, and the loop below then never
    // runs, so access is not dereferenced.
    bool written = access && access->WriteValue(active, kActiveSystemSymbol, kWCSRetries);
    QString failed = written ? QString() : QString::fromLatin1(kActiveSystemSymbol);
    // Stops at the first failure, so the message names the symbol that could not be written. Axes
    // count from 1 and the symbol table from 0.
    for (int axis = 1; written && axis <= kWCSAxes; ++axis) {
      // The board takes one integer offset per axis: the work coordinate system and G92 are added
      // before the conversion.
      const int32_t value =
          ThousandthsFromValue(FNGCParameters->GetCoordSystem(axis) + FNGCParameters->GetG92Offset(axis));
      written = access->WriteValue(value, kOffsetSymbols[axis - 1], kWCSRetries);
      if (!written) failed = QString::fromLatin1(kOffsetSymbols[axis - 1]);
    }
    if (!written) {
      ShowErrorMessage(_("Work Coordinates"), _("Press OK button to continue"),
                       _("The work coordinates could not be written to the CNC board: nothing was changed."), failed);
      return false;
    }
  }
  // The dialog closes with OK even when the manager has no parameter set to receive the copy.
  if (TNGCParameters* parameters = FMachineSettings.NGCParameters()) parameters->Assign(*FNGCParameters);
  accept();
  return true;
}
