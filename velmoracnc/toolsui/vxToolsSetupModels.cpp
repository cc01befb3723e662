/*
 * Two table models present the same rows, picture, ID, diameter and length: one has a column per
 * changer slot, the other a single column for the spindle's tool. Both read the library and the
 * spindle through the shared context on each request and cache no tool values. An accepted edit of
 * a length goes into the library; an ID reassigns a slot in the first table and calls
 * SetLoadedTool in the second. Each handled edit ends in Refresh, which makes the views read
 * everything again.
 */
#include "vxToolsSetupModels.h"

#include "vxDialogUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxNGCTools.h"
#include "vxUnitsUtils.h"

#include <QColor>
#include <QCoreApplication>

namespace {

QString SetupLengthText(double Value) { return FormatUnitsValue(Value, udtpSpace, 1, 4); }

// Diameter and length cells take a plain decimal number with "." (no expressions) in display units.
bool ParsePlainLength(const QString& Text, double& Value) {
  // Value is written only on success, so callers leave the library alone after text that is no
  // number, empty text included. In inch mode a typed 0.5 becomes 12.7 mm.
  bool ok = false;
  const double v = Text.trimmed().toDouble(&ok);
  if (!ok) return false;
  Value = GetCurrentUnitsMode() == unmdINCH ? v * MillimetresPerInch : v;
  return true;
}

void ShowOutOfBounds(const QString& Typed) {
  // Pending events run before the message opens. Both callers only return or refresh afterwards
  // and use no library index found earlier.
  QCoreApplication::processEvents();
  ShowCustomMessage(_("Entered value out of bounds"), _("Press OK button to continue"),
                    Format(_("The entered value ' %s ' is out of bounds !"), {Typed}),
                    Format(_("Valid data range is from %d to %d."), {1, TNGCTools::MaxTools}), {_("OK")}, tiQuestion);
}

// Any row other than the diameter is taken as the length, so callers pass only rows from
// tsrDiameter on, with an index of 0 or more and a value in millimetres.
void SetLengthField(TNGCTools& Tools, int32_t Index, int Row, double Value) {
  if (Row == tsrDiameter)
    Tools.SetDiameter(Index, Value);
  else
    Tools.SetOffsetZ(Index, Value);
}

}  // namespace

QColor EmptySlotColor() { return QColor(192, 220, 192); }
QColor CheckedSlotColor() { return QColor(0, 128, 128); }

// ---- slots ----

TToolsSlotsModel::TToolsSlotsModel(const TToolsSetupContext& Context, QObject* Parent)
    : QAbstractTableModel(Parent), FContext(Context) {}

void TToolsSlotsModel::Refresh() {
  // The whole table is announced because one edit can change two columns: moving a tool from slot
  // 5 to slot 2 also empties slot 5. A changed number of columns is not announced by these
  // signals.
  emit dataChanged(index(0, 0), index(tsrCount - 1, columnCount() - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TToolsSlotsModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : tsrCount; }

int TToolsSlotsModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FContext.Checked->size());
}

// Gives the library index of the tool in the column's slot, negative when the slot is empty. It is
// a position in the library, not a tool ID.
int32_t TToolsSlotsModel::SlotTool(int Column) const { return FContext.Tools->GetSlotIndex(Column + 1); }

QVariant TToolsSlotsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) return _("Slot") + QStringLiteral(" %1").arg(Section + 1);
  switch (Section) {
    case tsrPicture: return _("Tool Type");
    case tsrID: return QStringLiteral("ID");
    case tsrDiameter: return _("Diameter");
    case tsrLength: return _("Length");
    default: return {};
  }
}

QVariant TToolsSlotsModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const TNGCTools& tools = *FContext.Tools;
  const int32_t tool = SlotTool(Index.column());
  // The column is a valid element because columnCount takes its size from this same vector.
  const bool checked = (*FContext.Checked)[Index.column()];
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (tool < 0) return QString();
      switch (Index.row()) {
        case tsrID: return tools.GetToolID(tool) == 0 ? QString() : QString::number(tools.GetToolID(tool));
        case tsrDiameter: return SetupLengthText(tools.GetDiameter(tool));
        case tsrLength: return SetupLengthText(tools.GetOffsetZ(tool));
        default: return QString();
      }
    case Qt::BackgroundRole:
      // The ID row keeps its normal background even for an empty slot, as it stays editable there.
      // The empty colour is tested before the checked one, so a check mark colours only a slot
      // with a tool.
      if (Index.row() == tsrID) return {};
      if (tool < 0) return EmptySlotColor();
      if (Index.row() == tsrPicture && checked) return CheckedSlotColor();
      return {};
    case Qt::TextAlignmentRole:
      // This comparison, like those in flags and setData, relies on the diameter and length rows
      // coming after the picture and ID rows.
      return Index.row() >= tsrDiameter ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignCenter);
    // The picture cell: whether the slot holds a tool, is the spindle tool's slot, is checked.
    case Qt::UserRole: {
      if (tool < 0) return 0;
      const int32_t spindle = FContext.ToolInSpindle();
      // Without the test for 0, a library entry with ID 0 would count as the spindle's tool while
      // the spindle is empty.
      return spindle != 0 && tools.GetToolID(tool) == spindle ? 2 : 1;
    }
    case Qt::UserRole + 1: return checked;
    default: return {};
  }
}

Qt::ItemFlags TToolsSlotsModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  const bool holds = SlotTool(Index.column()) >= 0;
  if (Index.row() == tsrID || holds) f |= Qt::ItemIsSelectable;
  // An empty slot accepts an ID, since that is how it gets a tool; its diameter and length have no
  // library entry to write to.
  if (Index.row() == tsrID || (holds && Index.row() >= tsrDiameter)) f |= Qt::ItemIsEditable;
  return f;
}

bool TToolsSlotsModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid()) return false;
  const QString typed = Value.toString().trimmed();
  const int32_t slot = Index.column() + 1;
  if (Index.row() == tsrID) {
    EnterToolID(slot, typed);
  } else if (Index.row() >= tsrDiameter) {
    const int32_t tool = SlotTool(Index.column());
    double v = 0;
    if (tool >= 0 && ParsePlainLength(typed, v)) SetLengthField(*FContext.Tools, tool, Index.row(), v);
  }
  // Runs after a refused entry too, so that the cell shows the library's value again instead of
  // the typed text. The result is true either way.
  Refresh();
  return true;
}

// Assigns a library tool to the slot, releases the slot for 0 or empty text, or offers to create
// an unknown tool. Text that is no whole number changes nothing.
void TToolsSlotsModel::EnterToolID(int32_t Slot, const QString& Typed) {
  TNGCTools& tools = *FContext.Tools;
  bool ok = false;
  const int id = (Typed.isEmpty() ? QStringLiteral("0") : Typed).toInt(&ok);
  if (!ok) return;
  const int32_t current = tools.GetSlotIndex(Slot);
  if (id == 0) {
    if (current >= 0) tools.SetSlotID(current, 0);
    return;
  }
  if (id < 1 || id > TNGCTools::MaxTools) {
    ShowOutOfBounds(Typed);
    return;
  }
  const int32_t wanted = tools.GetToolIndex(id);
  if (wanted >= 0) {
    if (tools.GetSlotID(wanted) == Slot) return;
    // The slot's present tool is released first so that two tools never share it. If slot 2 holds
    // tool 4 and tool 9 sits in slot 5, typing 9 in slot 2 leaves tool 4 without a slot, tool 9 in
    // slot 2 and slot 5 empty.
    if (current >= 0) tools.SetSlotID(current, 0);
    tools.SetSlotID(wanted, Slot);
    return;
  }
  // "\n" stays the two characters the stored text holds.
  const int32_t answer =
      ShowCustomMessage(_("Entered Tool ID is not available"), _("Select desired option:"),
                        Format(_("The entered Tool ID ' %s ' is not present in Tools Library !"), {Typed}),
                        _("Add Tool: Add new tool in Tools Library.\\nCancel: Cancel set Tool ID procedure."),
                        {_("Add Tool"), _("Cancel")}, tiQuestion);
  if (answer != CustomButtonBase) return;
  if (current >= 0) tools.SetSlotID(current, 0);
  // The handler gets both the ID and the slot the new tool is meant for. An unset handler counts
  // as a failure, just like one that returns false.
  const bool done = FContext.RequestAddNewTool && FContext.RequestAddNewTool(id, Slot);
  if (!done)
    ShowErrorMessage(_("Error in tool creation"), _("Press OK button to continue"),
                     _("Found and error during new tool creation !"), QString());
}

// ---- loaded tool ----

TLoadedToolModel::TLoadedToolModel(const TToolsSetupContext& Context, QObject* Parent)
    : QAbstractTableModel(Parent), FContext(Context) {}

void TLoadedToolModel::Refresh() {
  emit dataChanged(index(0, 0), index(tsrCount - 1, 0));
  // The column header is announced as well because its text depends on the tool in the spindle.
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int TLoadedToolModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : tsrCount; }

int TLoadedToolModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 1; }

// Negative for an empty spindle and for a tool the library doesn't know. The tool's slot plays no
// part here, so a library tool without a slot is still found and its lengths can be shown and
// edited.
int32_t TLoadedToolModel::LoadedIndex() const {
  const int32_t spindle = FContext.ToolInSpindle();
  return spindle == 0 ? -1 : FContext.Tools->GetToolIndex(spindle);
}

QVariant TLoadedToolModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (Role != Qt::DisplayRole) return {};
  if (Orientation == Qt::Horizontal) {
    if (FContext.ToolInSpindle() == 0) return _("None Loaded Tool");
    return LoadedIndex() >= 0 ? _("Loaded Tool") : _("Loaded Tool not in Library");
  }
  switch (Section) {
    case tsrPicture: return _("Tool Type");
    case tsrID: return QStringLiteral("ID");
    case tsrDiameter: return _("Diameter");
    case tsrLength: return _("Length");
    default: return {};
  }
}

QVariant TLoadedToolModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return {};
  const bool enabled = FContext.Connected();
  const int32_t spindle = FContext.ToolInSpindle();
  const int32_t index = LoadedIndex();
  switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (!enabled) return QString();
      switch (Index.row()) {
        // The ID comes from the spindle, not the library, so an unknown tool still shows its
        // number. "None" is also the edit text; entered unchanged it fails the number conversion
        // and changes nothing.
        case tsrID: return spindle == 0 ? QStringLiteral("None") : QString::number(spindle);
        case tsrDiameter: return index < 0 ? QString() : SetupLengthText(FContext.Tools->GetDiameter(index));
        case tsrLength: return index < 0 ? QString() : SetupLengthText(FContext.Tools->GetOffsetZ(index));
        default: return QString();
      }
    case Qt::BackgroundRole:
      // Marks the cells that have nothing to show: the whole column while disconnected, otherwise
      // the rows besides the ID when the tool is not in the library.
      if (!enabled || (Index.row() != tsrID && index < 0)) return QColor(215, 228, 242);
      return {};
    case Qt::TextAlignmentRole:
      return Index.row() >= tsrDiameter ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignCenter);
    case Qt::UserRole: {
      // 1: the tool sits in a slot of the changer, 2: its slot is beyond the changer.
      if (!enabled || index < 0) return 0;
      return FContext.Tools->GetSlotID(index) <= static_cast<int32_t>(FContext.Checked->size()) ? 2 : 3;
    }
    default: return {};
  }
}

Qt::ItemFlags TLoadedToolModel::flags(const QModelIndex& Index) const {
  if (!FContext.Connected()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The ID can be edited even with an empty spindle, so that a tool can be declared as loaded.
  if (Index.row() == tsrID || (LoadedIndex() >= 0 && Index.row() >= tsrDiameter)) f |= Qt::ItemIsEditable;
  return f;
}

bool TLoadedToolModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (Role != Qt::EditRole || !Index.isValid() || !FContext.Connected()) return false;
  const QString typed = Value.toString().trimmed();
  TNGCTools& tools = *FContext.Tools;
  if (Index.row() >= tsrDiameter) {
    double v = 0;
    const int32_t index = LoadedIndex();
    if (index >= 0 && ParsePlainLength(typed, v)) SetLengthField(tools, index, Index.row(), v);
  } else if (Index.row() == tsrID) {
    bool ok = false;
    const int id = (typed.isEmpty() ? QStringLiteral("0") : typed).toInt(&ok);
    // An ID equal to the present one is not sent again. 0 or empty text declares the spindle empty
    // and skips the library checks; any other ID must be in range, be in the library and have a
    // slot before SetLoadedTool is called.
    if (ok && id != FContext.ToolInSpindle()) {
      if (id == 0) {
        FContext.SetLoadedTool(0);
      } else if (id < 1 || id > TNGCTools::MaxTools) {
        ShowOutOfBounds(typed);
      } else if (const int32_t index = tools.GetToolIndex(id); index < 0) {
        ShowErrorMessage(_("Entered Tool ID is not available"), _("Press OK button to continue"),
                         Format(_("The entered Tool ID ' %s ' is not present in Tools Library !"), {typed}), QString());
      } else if (tools.GetSlotID(index) == 0) {
        ShowErrorMessage(_("Entered Tool ID without an assigned Slot"), _("Press OK button to continue"),
                         Format(_("The entered Tool ID ' %s ' has not a Slot assigned !"), {typed}), QString());
      } else {
        FContext.SetLoadedTool(id);
      }
    }
  }
  // The new ID is not stored here, so the cell shows whatever ToolInSpindle reports at this
  // moment, also after a refused entry.
  Refresh();
  return true;
}
