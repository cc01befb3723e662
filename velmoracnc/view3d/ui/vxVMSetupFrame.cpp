// The editor frame: its creation, the tree of groups and parts, the info panel, value entry and the manager's events.
#include "vxVMSetupFrame.h"

#include "vxGLMeshObjects.h"
#include "vxGLSceneLines.h"
#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"
#include "vxVMManager.h"
#include "vxVMSetupFrameInternal.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

// Applied with both signs: an offset is accepted from -99999.999 to 99999.999.
constexpr double OffsetLimit = 99999.999;
constexpr double ScaleLimit = 100;
// The lower end is 0, given where the entry is parsed.
constexpr double EdgesAngleMax = 90;
// Displayed decimals of every number (trailing zeros and a bare point removed).
constexpr int ShownDecimals = 6;
constexpr int TrimAll = 3;

// Every number field of the info panel is filled through this function, so all share one format;
// Type selects the kind of unit, udtpDummy being used for the plain scale factor.
QString ShownNumber(double Value, TUnitsDataType Type) { return FormatUnitsValue(Value, Type, TrimAll, ShownDecimals); }

}  // namespace

using namespace VMSetupInternal;

// The order of the steps matters: the widgets and the root nodes must exist before UpdateActions
// reads the tree's current node and RebuildTree writes into the root nodes.
TVMSetupFrame::TVMSetupFrame(const TVMSetupContext& Context, QWidget* Parent) : QWidget(Parent), FContext(Context) {
  setObjectName(QStringLiteral("VMSetupFrame"));
  OnChooseGeometryFiles = [](QWidget* P, const QString& Title, bool Multiple) {
    const QString filter = _("Geometry") + QStringLiteral(" (*.obj *.stl)");
    if (Multiple) return QFileDialog::getOpenFileNames(P, Title, QString(), filter);
    const QString one = QFileDialog::getOpenFileName(P, Title, QString(), filter);
    // A cancelled dialog returns an empty name, which becomes an empty list, not a list holding an
    // empty name.
    return one.isEmpty() ? QStringList() : QStringList{one};
  };
  // Color goes in as the colour to start from and is overwritten only when the result is true, so
  // a cancelled dialog leaves it unchanged.
  OnChooseColor = [](QWidget* P, QColor& Color) {
    const QColor chosen = QColorDialog::getColor(Color, P);
    if (!chosen.isValid()) return false;
    Color = chosen;
    return true;
  };
  CreateActions();
  CreateLayout();
  ReTranslate();
  if (TVMManager* m = Manager()) {
    // Both handlers capture this frame, so they must not outlive it; the destructor takes them
    // back.
    m->OnChangedStructure = [this](void*) { VMStructureChanged(); };
    m->OnPickedPartChange = [this](void*, const QUuid& UID) { VMPickedPartChange(UID); };
  }
  UpdateActions();
  RebuildTree();
  // Selected after RebuildTree, because the node must already carry its UID for SelectedPart to
  // find a record.
  FTreeView->setCurrentIndex(FRootNodes[mgrp_Fixed]->index());
}

TVMSetupFrame::~TVMSetupFrame() {
  // The manager may live on after the frame, so its handlers are removed before anything is torn
  // down.
  if (TVMManager* m = Manager()) {
    m->OnChangedStructure = nullptr;
    m->OnPickedPartChange = nullptr;
  }
  // The flag stays set while the model is emptied, so an edit or check box handler set off by the
  // vanishing selection returns at once.
  FInUpdate = true;
  FModel->clear();
}
// ---------------------------------------------------------------------------------------------------------------------
// Action states.

void TVMSetupFrame::UpdateActions() {
  TVMManager* m = Manager();
  const PMachinePartInfo selected = SelectedPart();
  // A selected node can be a group or a geometry; this is true for a geometry only.
  const bool part = selected && IsPartType(selected->PartType);
  FActions[vmsa_New]->setEnabled(m);
  FActions[vmsa_Save]->setEnabled(m && m->Modified());
  // A selected group is enough for these, while delete, replace and move need a geometry.
  for (TVMSetupAction a : {vmsa_AddGeometry, vmsa_HideAllGeometries, vmsa_ShowAllGeometries})
    FActions[a]->setEnabled(m && selected);
  for (TVMSetupAction a : {vmsa_DeleteGeometry, vmsa_ReplaceGeometry, vmsa_MoveTo}) FActions[a]->setEnabled(m && part);
  // Moving a geometry to the group it already belongs to is not offered.
  for (TMachineGroup g : MachineGroups)
    FActions[MoveToActions[g]]->setEnabled(m && part && GroupOfType(selected->PartType) != g);
  // The check marks follow the scene itself: the axes are looked up by name under the pivot, and a
  // missing pivot, a missing child or one of another type counts as not shown.
  const auto axesShown = [](TGLDummyCube* Pivot) {
    auto* axes = Pivot ? dynamic_cast<TGLSceneLines*>(Pivot->FindChild(QLatin1String(PivotAxesName))) : nullptr;
    return axes && axes->Visible();
  };
  FActions[vmsa_ShowMasterOrigins]->setEnabled(m);
  FActions[vmsa_ShowSlaveOrigins]->setEnabled(m);
  FActions[vmsa_ShowMasterOrigins]->setChecked(m && axesShown(m->MachineM()));
  FActions[vmsa_ShowSlaveOrigins]->setChecked(m && axesShown(m->MachineS()));
  for (TVMSetupAction a : {vmsa_ViewModeFill, vmsa_ViewModeLines, vmsa_ZoomToFit}) FActions[a]->setEnabled(m);
}

// ---------------------------------------------------------------------------------------------------------------------
// Tree.

PMachinePartInfo TVMSetupFrame::SelectedPart() const {
  // The tree stores only UIDs, and the record is looked up anew at each call. The result is null
  // without a current node, without a manager or for a node with a null UID, so callers test it
  // first.
  const QModelIndex index = FTreeView->currentIndex();
  if (!index.isValid() || !Manager()) return nullptr;
  const QUuid uid = index.data(UIDRole).toUuid();
  return uid.isNull() ? nullptr : Manager()->MachinePartsList().Find(uid);
}

// Existing rows are reused and only their UIDs rewritten: with 5 rows and 3 parts, rows 3 and 4
// go; with 2 rows and 4 parts, two are appended. The nodes that stay keep their index, so the
// current node holds its row, whichever part that row now stands for.
void TVMSetupFrame::RebuildTree() {
  TVMManager* m = Manager();
  for (TMachineGroup g : MachineGroups) {
    QStandardItem* node = FRootNodes[g];
    const TMachinePartsList* list = m ? &m->MachinePartsList() : nullptr;
    // Without a manager the group nodes get a null UID and lose all their rows.
    node->setData(list ? list->Root(g)->PartUID : QUuid(), UIDRole);
    const int count = list ? int(list->Parts(g).size()) : 0;
    while (node->rowCount() < count) node->appendRow(new QStandardItem());
    if (node->rowCount() > count) node->removeRows(count, node->rowCount() - count);
    for (int i = 0; i < count; ++i) node->child(i)->setData(list->Parts(g)[size_t(i)]->PartUID, UIDRole);
  }
  // Last, because the texts are found through the UIDs written above.
  RefreshTreeTexts();
}

QString TVMSetupFrame::GroupTitle(TMachineGroup Group) const {
  // Asked for at each call, so the captions follow a change of the model. Without a callback it is
  // 0, which reads "Unused axis" for both rotary groups.
  const int model = FContext.KinematicsModel ? FContext.KinematicsModel() : 0;
  switch (Group) {
    case mgrp_Fixed: return _("Stationary");
    case mgrp_AxisX: return _("X-axis");
    case mgrp_AxisY: return _("Y-axis");
    case mgrp_AxisZ: return _("Z-axis");
    case mgrp_Master: return VMMasterCaption(model);
    default: return VMSlaveCaption(model);
  }
}

QString TVMSetupFrame::RecordText(const TMachinePartInfo* Record) const {
  if (!Record) return {};
  if (IsRootType(Record->PartType)) return GroupTitle(GroupOfType(Record->PartType));
  const QString name = Record->Name.trimmed();
  // Trimming serves only the test for an empty name; the name itself is shown as stored.
  return name.isEmpty() ? _("- unnamed geometry -") : Record->Name;
}

void TVMSetupFrame::RefreshTreeTexts() {
  const TMachinePartsList* list = Manager() ? &Manager()->MachinePartsList() : nullptr;
  const QColor inactive = palette().color(QPalette::Inactive, QPalette::WindowText).lighter(160);
  for (TMachineGroup g : MachineGroups) {
    QStandardItem* node = FRootNodes[g];
    // Without a manager there are no records, so the title is taken from the group directly.
    node->setText(list ? RecordText(list->Find(node->data(UIDRole).toUuid())) : GroupTitle(g));
    for (int i = 0; i < node->rowCount(); ++i) {
      QStandardItem* child = node->child(i);
      const PMachinePartInfo record = list ? list->Find(child->data(UIDRole).toUuid()) : nullptr;
      child->setText(RecordText(record));
      const bool unnamed = record && record->Name.trimmed().isEmpty();
      QFont f = child->font();
      // Font and colour are set for named parts too, because a reused row may still carry the
      // italic, paler look of an unnamed one.
      f.setItalic(unnamed);
      child->setFont(f);
      child->setForeground(unnamed ? QBrush(inactive) : QBrush());
    }
  }
}

QString TVMSetupFrame::NodeText(TMachineGroup Group, int Index) const {
  QStandardItem* node = FRootNodes[Group];
  // A negative index asks for the group's own text; one past the last row gives an empty string.
  if (Index < 0) return node->text();
  return Index < node->rowCount() ? node->child(Index)->text() : QString();
}

QStandardItem* TVMSetupFrame::FindNodeByUID(const QUuid& UID) const {
  // A group node is tested before its children, and the first match wins.
  for (QStandardItem* node : FRootNodes) {
    if (node->data(UIDRole).toUuid() == UID) return node;
    for (int i = 0; i < node->rowCount(); ++i)
      if (node->child(i)->data(UIDRole).toUuid() == UID) return node->child(i);
  }
  return nullptr;
}

bool TVMSetupFrame::SelectNode(const QUuid& UID) {
  // A null UID is refused before the search, since the group nodes carry null UIDs when there is
  // no manager and the first of them would match.
  QStandardItem* node = UID.isNull() ? nullptr : FindNodeByUID(UID);
  if (!node) return false;
  FTreeView->selectionModel()->clearSelection();
  // Only a geometry node has a parent item; its group is opened so that the selected row can be
  // seen.
  if (node->parent()) FTreeView->expand(node->parent()->index());
  FTreeView->setCurrentIndex(node->index());
  return true;
}

// Called after each edit and structure change: it brings the texts and the panel back to what the
// manager holds, which also undoes a refused entry.
void TVMSetupFrame::RefreshSelectedNode() {
  const QModelIndex index = FTreeView->currentIndex();
  if (!index.isValid()) {
    FStatusLabel->clear();
    return;
  }
  RefreshTreeTexts();
  ShowNodeInfo(index.data(UIDRole).toUuid());
}

// ---------------------------------------------------------------------------------------------------------------------
// Info panel.

void TVMSetupFrame::ShowNodeInfo(const QUuid& UID) {
  const PMachinePartInfo record = Manager() && !UID.isNull() ? Manager()->MachinePartsList().Find(UID) : nullptr;
  // The former state is put back at the end rather than false, because the call may come while
  // another update is running.
  const bool wasInUpdate = FInUpdate;
  // Filling the fields can set off their own handlers; EditExit and CheckBoxClick return while the
  // flag is set, so showing a record does not modify it.
  FInUpdate = true;
  if (record && IsRootType(record->PartType)) {
    const TMachineGroup g = GroupOfType(record->PartType);
    FGeometryInfoPanel->hide();
    FPartInfoPanel->show();
    FPartInfoLabel->setText(QStringLiteral(" ") + GroupTitle(g) + QStringLiteral(" "));
    const double offsets[] = {record->X, record->Y, record->Z};
    for (int i = 0; i < 3; ++i) FPartOffset[size_t(i)]->setText(ShownNumber(offsets[i], udtpSpace));
    // The boxes for the axes a group follows appear for X, Y, Z and the master group, not for the
    // stationary and the slave group.
    const bool follows = g != mgrp_Fixed && g != mgrp_Slave;
    FPartSlaveOfLabel->setVisible(follows);
    const TAxisSlave axes[] = {axsl_X, axsl_Y, axsl_Z};
    for (int i = 0; i < 3; ++i) {
      FPartSlaveOf[size_t(i)]->setVisible(follows);
      FPartSlaveOf[size_t(i)]->setChecked(record->SlaveOf.Contains(axes[i]));
    }
    FStatusLabel->clear();
  } else if (record) {
    FPartInfoPanel->hide();
    FGeometryInfoPanel->show();
    FGeometryName->setText(record->Name);
    FGeometryScale->setText(ShownNumber(record->Scale, udtpDummy));
    const double offsets[] = {record->X, record->Y, record->Z};
    for (int i = 0; i < 3; ++i) FGeometryOffset[size_t(i)]->setText(ShownNumber(offsets[i], udtpSpace));
    const QColor color = ToQColor(record->Color);
    // The cast is unchecked: FGeometryColor has to be created as a TColorSwatch.
    static_cast<TColorSwatch*>(FGeometryColor)->SetColor(color);
    FGeometryColorRGB->setText(QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue()));
    FGeometryEdgesAngle->setText(ShownNumber(record->EdgesAngle, udtpAngle));
    FGeometryEdgesVisibility->setChecked(record->EdgesVisible);
    FGeometryVisibility->setChecked(record->Visible);
    // A record without a mesh counts 0 triangles.
    const qint64 triangles = record->Mesh ? record->Mesh->TriangleCount() : 0;
    // The label shows rich text, so the file name is escaped; a "<" or "&" in it would otherwise
    // be read as markup. Only the name is shown, without its folder.
    FStatusLabel->setText(QStringLiteral("<B>") + _("File Name") + QStringLiteral(" : </B>[ ") +
                          QFileInfo(record->FileName).fileName().toHtmlEscaped() + QStringLiteral(" ]") +
                          QStringLiteral(" - <B>") + _("Triangles") + QStringLiteral(" : </B>") +
                          QString::number(triangles));
  } else {
    FPartInfoPanel->hide();
    FGeometryInfoPanel->hide();
    FStatusLabel->clear();
  }
  FInUpdate = wasInUpdate;
}

// ---------------------------------------------------------------------------------------------------------------------
// Value entry.

bool TVMSetupFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // Enter takes over the value and is consumed here, so it does not travel on to a parent, where
  // it could press a dialog's default button.
  if (Event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (auto* e = qobject_cast<QLineEdit*>(Watched);
        e && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      EditExit(e);
      return true;
    }
  }
  if (Watched == FGeometryColor && Event->type() == QEvent::MouseButtonPress) {
    ColorMouseDown();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TVMSetupFrame::EditExit(QLineEdit* Edit) {
  const PMachinePartInfo selected = SelectedPart();
  if (FInUpdate || !selected) return;
  // The edit goes into a copy, and PartModify receives the whole record; the stored one stays
  // untouched when the entry is refused.
  TMachinePartInfo copy = *selected;
  bool accepted = true;
  double value = 0;
  const auto offsetIndex = [&](const std::array<QLineEdit*, 3>& Edits) {
    for (int i = 0; i < 3; ++i)
      if (Edits[size_t(i)] == Edit) return i;
    return -1;
  };
  // The index is 0, 1 or 2 for X, Y or Z in either panel, as groups and geometries keep their
  // offsets in the same fields; -1 means the edit is no offset.
  int axis = offsetIndex(FPartOffset);
  if (axis < 0) axis = offsetIndex(FGeometryOffset);
  // A refused entry shows its box (ParseUnitsValue) and the stored value comes back below.
  FInUpdate = true;
  // The flag is set while the value is parsed because a message box takes the focus from the edit,
  // which could bring a second call for the same text.
  if (axis >= 0) {
    accepted = ParseUnitsValue(Edit->text(), -OffsetLimit, OffsetLimit, udtpSpace, value);
    double* const fields[] = {&copy.X, &copy.Y, &copy.Z};
    if (accepted) *fields[axis] = value;
  } else if (Edit == FGeometryScale) {
    // The scale is a plain factor: never converted by the units.
    accepted = ParseUnitsValue(Edit->text(), -ScaleLimit, ScaleLimit, udtpDummy, value);
    if (accepted) copy.Scale = float(value);
  } else if (Edit == FGeometryEdgesAngle) {
    accepted = ParseUnitsValue(Edit->text(), 0, EdgesAngleMax, udtpAngle, value);
    if (accepted) copy.EdgesAngle = float(value);
  } else if (Edit == FGeometryName) {
    // An empty name is accepted; the tree then shows the text for an unnamed geometry.
    copy.Name = Edit->text().trimmed();
  }
  // Cleared before PartModify, since VMStructureChanged ignores an event that arrives while the
  // flag is set.
  FInUpdate = false;
  if (accepted) Manager()->PartModify(copy);
  RefreshSelectedNode();
  Edit->selectAll();
}

void TVMSetupFrame::CheckBoxClick(QCheckBox* Box) {
  const PMachinePartInfo selected = SelectedPart();
  if (FInUpdate || !selected) return;
  TMachinePartInfo copy = *selected;
  const TAxisSlave axes[] = {axsl_X, axsl_Y, axsl_Z};
  // Only the clicked axis changes: ticking Y on a group that follows X leaves it following both X
  // and Y.
  for (int i = 0; i < 3; ++i)
    if (Box == FPartSlaveOf[size_t(i)]) {
      if (Box->isChecked())
        copy.SlaveOf.Include(axes[i]);
      else
        copy.SlaveOf.Exclude(axes[i]);
    }
  if (Box == FGeometryEdgesVisibility) copy.EdgesVisible = Box->isChecked();
  if (Box == FGeometryVisibility) copy.Visible = Box->isChecked();
  Manager()->PartModify(copy);
  RefreshSelectedNode();
}

void TVMSetupFrame::ColorMouseDown() {
  const PMachinePartInfo selected = SelectedPart();
  // A group is also a selectable record, but only a geometry can be given a colour here.
  if (FInUpdate || !selected || !IsPartType(selected->PartType)) return;
  QColor color = ToQColor(selected->Color);
  if (!OnChooseColor || !OnChooseColor(this, color)) return;
  TMachinePartInfo copy = *selected;
  copy.Color = FromQColor(color);
  Manager()->PartModify(copy);
  RefreshSelectedNode();
}

// ---------------------------------------------------------------------------------------------------------------------
// Manager events.

void TVMSetupFrame::VMStructureChanged() {
  // Keeps a structure event from starting a second rebuild inside a running update.
  if (FInUpdate) return;
  FInUpdate = true;
  RebuildTree();
  // Cleared before the refresh, which sets the flag itself while it fills the panel. The actions
  // come last, as their states depend on the node that is current after the rebuild.
  FInUpdate = false;
  RefreshSelectedNode();
  UpdateActions();
}

void TVMSetupFrame::VMPickedPartChange(const QUuid& UID) {
  // A null UID, when no part is picked, leaves the tree's selection as it is.
  if (!UID.isNull()) SelectNode(UID);
}
