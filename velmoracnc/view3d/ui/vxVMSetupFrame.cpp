#include "vxVMSetupFrame.h"

#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGLMeshObjects.h"
#include "vxGLSceneLines.h"
#include "vxGNUGetTextUtils.h"
#include "vxUnitsUtils.h"
#include "vxVMManager.h"
#include "vxView3DLog.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int UIDRole = Qt::UserRole + 1;
constexpr double OffsetLimit = 99999.999;
constexpr double ScaleLimit = 100;
constexpr double EdgesAngleMax = 90;
// Displayed decimals of every number (trailing zeros and a bare point removed).
constexpr int ShownDecimals = 6;
constexpr int TrimAll = 3;
// Tool-bar button colours (TColor values).
constexpr TColor ToolButtonBorderColor = 0xFF0000;
constexpr TColor ToolButtonHotColor = 13811126;
constexpr TColor ToolButtonPressedColor = 11899525;
// Length of the axes lines a rotary group's pivot shows, millimetres.
constexpr float PivotAxesLength = 50;

struct TActionDef {
  TVMSetupAction Action;
  const char* Name;
  const char* Caption;
};

constexpr TActionDef ActionDefs[] = {
    {vmsa_New, "NewAction", "New Machine"},
    {vmsa_Save, "SaveAction", "Save Machine"},
    {vmsa_AddGeometry, "AddGeometryAction", "Add Geometry"},
    {vmsa_DeleteGeometry, "DeleteGeometryAction", "Delete Geometry"},
    {vmsa_ReplaceGeometry, "ReplaceGeometryAction", "Replace Geometry"},
    {vmsa_MoveTo, "MoveToAction", "Move To"},
    {vmsa_MoveToFixed, "MoveToFixedAction", "Fixed"},
    {vmsa_MoveToAxisX, "MoveToAxisXAction", "X Axis"},
    {vmsa_MoveToAxisY, "MoveToAxisYAction", "Y Axis"},
    {vmsa_MoveToAxisZ, "MoveToAxisZAction", "Z Axis"},
    {vmsa_MoveToMaster, "MoveToMasterAction", "Master"},
    {vmsa_MoveToSlave, "MoveToSlaveAction", "Slave"},
    {vmsa_HideAllGeometries, "HideAllGeometriesAction", "Hide All Geometries"},
    {vmsa_ShowAllGeometries, "ShowAllGeometriesAction", "Show All Geometries"},
    {vmsa_ShowMasterOrigins, "ShowMasterOriginsAction", "Show Master Origins"},
    {vmsa_ShowSlaveOrigins, "ShowSlaveOriginsAction", "Show Slave Origins"},
    {vmsa_ViewModeFill, "ViewModeFillAction", "View Mode Fill"},
    {vmsa_ViewModeLines, "ViewModeLinesAction", "View Mode Lines"},
    {vmsa_ZoomToFit, "ZoomToFitAction", "Zoom To Fit"},
};

constexpr TVMSetupAction MoveToActions[MachineGroupCount] = {vmsa_MoveToFixed, vmsa_MoveToAxisX,  vmsa_MoveToAxisY,
                                                             vmsa_MoveToAxisZ, vmsa_MoveToMaster, vmsa_MoveToSlave};

QString ShownNumber(double Value, TUnitsDataType Type) { return FormatUnitsValue(Value, Type, TrimAll, ShownDecimals); }

QByteArray FileDigest(const QString& FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&f);
  return hash.result();
}

// The colour swatch: a plain rectangle of the part's colour.
class TColorSwatch : public QWidget {
 public:
  explicit TColorSwatch(QWidget* Parent) : QWidget(Parent) {
    setAutoFillBackground(true);
    setMinimumSize(40, 18);
  }
  void SetColor(const QColor& Color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Color);
    setPalette(p);
  }
};

QColor ToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

TColor FromQColor(const QColor& C) {
  return TColor(uint32_t(C.red()) | uint32_t(C.green()) << 8 | uint32_t(C.blue()) << 16);
}

}  // namespace

TVMSetupFrame::TVMSetupFrame(const TVMSetupContext& Context, QWidget* Parent) : QWidget(Parent), FContext(Context) {
  setObjectName(QStringLiteral("VMSetupFrame"));
  OnChooseGeometryFiles = [](QWidget* P, const QString& Title, bool Multiple) {
    const QString filter = _("Geometry") + QStringLiteral(" (*.obj *.stl)");
    if (Multiple) return QFileDialog::getOpenFileNames(P, Title, QString(), filter);
    const QString one = QFileDialog::getOpenFileName(P, Title, QString(), filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
  };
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
    m->OnChangedStructure = [this](void*) { VMStructureChanged(); };
    m->OnPickedPartChange = [this](void*, const QUuid& UID) { VMPickedPartChange(UID); };
  }
  UpdateActions();
  RebuildTree();
  FTreeView->setCurrentIndex(FRootNodes[mgrp_Fixed]->index());
}

TVMSetupFrame::~TVMSetupFrame() {
  if (TVMManager* m = Manager()) {
    m->OnChangedStructure = nullptr;
    m->OnPickedPartChange = nullptr;
  }
  FInUpdate = true;
  FModel->clear();
}

void TVMSetupFrame::CreateActions() {
  for (const TActionDef& d : ActionDefs) {
    auto* a = new QAction(this);
    a->setObjectName(QLatin1String(d.Name));
    FActions[d.Action] = a;
    if (d.Action != vmsa_MoveTo) connect(a, &QAction::triggered, this, [this, w = d.Action] { ActionExecute(w); });
  }
  FActions[vmsa_ShowMasterOrigins]->setCheckable(true);
  FActions[vmsa_ShowSlaveOrigins]->setCheckable(true);
  FPopupMenu = new QMenu(this);
  FPopupMenu->addAction(FActions[vmsa_AddGeometry]);
  FPopupMenu->addSeparator();
  FPopupMenu->addAction(FActions[vmsa_DeleteGeometry]);
  FPopupMenu->addAction(FActions[vmsa_ReplaceGeometry]);
  FPopupMenu->addSeparator();
  auto* moveTo = new QMenu(this);
  for (TVMSetupAction a : MoveToActions) moveTo->addAction(FActions[a]);
  FActions[vmsa_MoveTo]->setMenu(moveTo);
  FPopupMenu->addAction(FActions[vmsa_MoveTo]);
  FPopupMenu->addSeparator();
  FPopupMenu->addAction(FActions[vmsa_HideAllGeometries]);
  FPopupMenu->addAction(FActions[vmsa_ShowAllGeometries]);
  connect(FPopupMenu, &QMenu::aboutToShow, this, &TVMSetupFrame::UpdateActions);
}

void TVMSetupFrame::CreateLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* topPanel = new QWidget(this);
  topPanel->setObjectName(QStringLiteral("TopPanel"));
  topPanel->setAutoFillBackground(true);
  QPalette tp = topPanel->palette();
  tp.setColor(QPalette::Window, ToQColor(11582657));
  topPanel->setPalette(tp);
  auto* topLayout = new QHBoxLayout(topPanel);
  topLayout->setContentsMargins(2, 2, 2, 2);
  auto* toolBar = new QToolBar(topPanel);
  toolBar->setObjectName(QStringLiteral("ToolBar"));
  toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The tool bar shows pictures with the captions as hints.
  const struct {
    TVMSetupAction Action;
    QStyle::StandardPixmap Icon;
  } icons[] = {{vmsa_New, QStyle::SP_FileIcon},
               {vmsa_Save, QStyle::SP_DialogSaveButton},
               {vmsa_ShowMasterOrigins, QStyle::SP_ArrowUp},
               {vmsa_ShowSlaveOrigins, QStyle::SP_ArrowDown},
               {vmsa_ViewModeFill, QStyle::SP_DesktopIcon},
               {vmsa_ViewModeLines, QStyle::SP_FileDialogListView},
               {vmsa_ZoomToFit, QStyle::SP_TitleBarMaxButton}};
  for (const auto& i : icons) FActions[i.Action]->setIcon(style()->standardIcon(i.Icon));
  // Hot and pressed buttons: light and darker blue-grey with a blue border.
  toolBar->setStyleSheet(
      QStringLiteral("QToolButton:hover { background: %1; border: 1px solid %3; }"
                     "QToolButton:pressed, QToolButton:checked { background: %2; border: 1px solid %3; }")
          .arg(ToQColor(ToolButtonHotColor).name(), ToQColor(ToolButtonPressedColor).name(),
               ToQColor(ToolButtonBorderColor).name()));
  toolBar->addAction(FActions[vmsa_New]);
  toolBar->addAction(FActions[vmsa_Save]);
  toolBar->addSeparator();
  toolBar->addAction(FActions[vmsa_ShowMasterOrigins]);
  toolBar->addAction(FActions[vmsa_ShowSlaveOrigins]);
  toolBar->addSeparator();
  auto* viewMode = new QToolButton(toolBar);
  viewMode->setObjectName(QStringLiteral("ViewModeButton"));
  viewMode->setPopupMode(QToolButton::MenuButtonPopup);
  auto* viewMenu = new QMenu(viewMode);
  viewMenu->addAction(FActions[vmsa_ViewModeFill]);
  viewMenu->addAction(FActions[vmsa_ViewModeLines]);
  viewMode->setMenu(viewMenu);
  viewMode->setDefaultAction(FActions[vmsa_ViewModeFill]);
  toolBar->addWidget(viewMode);
  toolBar->addAction(FActions[vmsa_ZoomToFit]);
  topLayout->addWidget(toolBar);
  root->addWidget(topPanel);

  auto* middle = new QWidget(this);
  middle->setObjectName(QStringLiteral("RootPanel"));
  auto* middleLayout = new QHBoxLayout(middle);
  middleLayout->setContentsMargins(2, 2, 2, 2);
  FModel = new QStandardItemModel(this);
  FTreeView = new QTreeView(middle);
  FTreeView->setObjectName(QStringLiteral("TreeView"));
  FTreeView->setModel(FModel);
  FTreeView->setHeaderHidden(true);
  FTreeView->setAnimated(true);
  FTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // A right click selects the node under it first.
    const QModelIndex index = FTreeView->indexAt(At);
    if (index.isValid()) FTreeView->setCurrentIndex(index);
    FPopupMenu->popup(FTreeView->viewport()->mapToGlobal(At));
  });
  for (TMachineGroup g : MachineGroups) {
    auto* node = new QStandardItem();
    QFont bold = node->font();
    bold.setBold(true);
    node->setFont(bold);
    FRootNodes[g] = node;
    FModel->appendRow(node);
  }
  connect(FTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Index) {
    UpdateActions();
    if (!FInUpdate) ShowNodeInfo(Index.data(UIDRole).toUuid());
  });
  middleLayout->addWidget(FTreeView, 1);

  auto* infoPanel = new QWidget(middle);
  infoPanel->setObjectName(QStringLiteral("InfoPanel"));
  infoPanel->setFixedWidth(210);
  auto* infoLayout = new QVBoxLayout(infoPanel);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  const auto caption = [this](QWidget* Parent, const char* Text) {
    auto* l = new QLabel(Parent);
    FCaptions.emplace_back(l, Text);
    return l;
  };
  const auto edit = [this](QWidget* Parent, const char* Name) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->installEventFilter(this);
    connect(e, &QLineEdit::editingFinished, this, [this, e] { EditExit(e); });
    return e;
  };
  const auto check = [this](QWidget* Parent, const char* Name) {
    auto* c = new QCheckBox(Parent);
    c->setObjectName(QLatin1String(Name));
    connect(c, &QCheckBox::clicked, this, [this, c] { CheckBoxClick(c); });
    return c;
  };

  FPartInfoPanel = new QWidget(infoPanel);
  FPartInfoPanel->setObjectName(QStringLiteral("PartInfoPanel"));
  auto* partForm = new QFormLayout(FPartInfoPanel);
  FPartInfoLabel = new QLabel(FPartInfoPanel);
  FPartInfoLabel->setObjectName(QStringLiteral("PartInfoLabel"));
  QFont titleFont = FPartInfoLabel->font();
  titleFont.setBold(true);
  FPartInfoLabel->setFont(titleFont);
  partForm->addRow(FPartInfoLabel);
  const char* const partOffsetNames[] = {"PartOffsetX", "PartOffsetY", "PartOffsetZ"};
  const char* const offsetCaptions[] = {"Offset X", "Offset Y", "Offset Z"};
  for (int i = 0; i < 3; ++i) {
    FPartOffset[size_t(i)] = edit(FPartInfoPanel, partOffsetNames[i]);
    partForm->addRow(caption(FPartInfoPanel, offsetCaptions[i]), FPartOffset[size_t(i)]);
  }
  FPartSlaveOfLabel = caption(FPartInfoPanel, "Slave Of");
  auto* boxes = new QWidget(FPartInfoPanel);
  auto* boxesLayout = new QHBoxLayout(boxes);
  boxesLayout->setContentsMargins(0, 0, 0, 0);
  const char* const slaveNames[] = {"PartSlaveOfX", "PartSlaveOfY", "PartSlaveOfZ"};
  const char* const letters[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    FPartSlaveOf[size_t(i)] = check(boxes, slaveNames[i]);
    FPartSlaveOf[size_t(i)]->setText(QLatin1String(letters[i]));
    boxesLayout->addWidget(FPartSlaveOf[size_t(i)]);
  }
  partForm->addRow(FPartSlaveOfLabel, boxes);
  infoLayout->addWidget(FPartInfoPanel);

  FGeometryInfoPanel = new QWidget(infoPanel);
  FGeometryInfoPanel->setObjectName(QStringLiteral("GeometryInfoPanel"));
  auto* geometryLayout = new QVBoxLayout(FGeometryInfoPanel);
  geometryLayout->setContentsMargins(0, 0, 0, 0);
  auto* geometryBox = new QGroupBox(FGeometryInfoPanel);
  geometryBox->setObjectName(QStringLiteral("GeometryInfoSection"));
  auto* geometryForm = new QFormLayout(geometryBox);
  FGeometryName = edit(geometryBox, "GeometryName");
  geometryForm->addRow(caption(geometryBox, "Name"), FGeometryName);
  const char* const geometryOffsetNames[] = {"GeometryOffsetX", "GeometryOffsetY", "GeometryOffsetZ"};
  for (int i = 0; i < 3; ++i) {
    FGeometryOffset[size_t(i)] = edit(geometryBox, geometryOffsetNames[i]);
    geometryForm->addRow(caption(geometryBox, offsetCaptions[i]), FGeometryOffset[size_t(i)]);
  }
  FGeometryScale = edit(geometryBox, "GeometryScale");
  geometryForm->addRow(caption(geometryBox, "Scale"), FGeometryScale);
  FGeometryColor = new TColorSwatch(geometryBox);
  FGeometryColor->setObjectName(QStringLiteral("GeometryColor"));
  FGeometryColor->installEventFilter(this);
  geometryForm->addRow(caption(geometryBox, "Color"), FGeometryColor);
  FGeometryColorRGB = new QLineEdit(geometryBox);
  FGeometryColorRGB->setObjectName(QStringLiteral("GeometryColorRGB"));
  FGeometryColorRGB->setReadOnly(true);
  geometryForm->addRow(caption(geometryBox, "Color as RGB"), FGeometryColorRGB);
  FGeometryEdgesAngle = edit(geometryBox, "GeometryEdgesAngle");
  geometryForm->addRow(caption(geometryBox, "Edges Angle"), FGeometryEdgesAngle);
  FGeometryEdgesVisibility = check(geometryBox, "GeometryEdgesVisibility");
  geometryForm->addRow(caption(geometryBox, "Edges Visibility"), FGeometryEdgesVisibility);
  geometryLayout->addWidget(geometryBox);
  auto* layoutBox = new QGroupBox(FGeometryInfoPanel);
  layoutBox->setObjectName(QStringLiteral("LayoutSection"));
  auto* layoutForm = new QFormLayout(layoutBox);
  FGeometryVisibility = check(layoutBox, "GeometryVisibility");
  layoutForm->addRow(caption(layoutBox, "Visibility"), FGeometryVisibility);
  geometryLayout->addWidget(layoutBox);
  infoLayout->addWidget(FGeometryInfoPanel);
  infoLayout->addStretch(1);
  middleLayout->addWidget(infoPanel);
  root->addWidget(middle, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomArea"));
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 2, 4, 2);
  FStatusLabel = new QLabel(bottom);
  FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  FStatusLabel->setTextFormat(Qt::RichText);
  bottomLayout->addWidget(FStatusLabel);
  root->addWidget(bottom);
  FPartInfoPanel->hide();
  FGeometryInfoPanel->hide();
}

void TVMSetupFrame::ReTranslate() {
  for (const TActionDef& d : ActionDefs) {
    FActions[d.Action]->setText(_(d.Caption));
    FActions[d.Action]->setToolTip(_(d.Caption));
  }
  for (const auto& [label, text] : FCaptions) label->setText(_(text));
  for (QCheckBox* box : {FGeometryEdgesVisibility, FGeometryVisibility}) box->setText(_("Visible"));
  FGeometryInfoPanel->findChild<QGroupBox*>(QStringLiteral("GeometryInfoSection"))->setTitle(_(" Geometry Info "));
  FGeometryInfoPanel->findChild<QGroupBox*>(QStringLiteral("LayoutSection"))->setTitle(_(" Layout "));
  RefreshTreeTexts();
}

// ---------------------------------------------------------------------------------------------------------------------
// Action states.

void TVMSetupFrame::UpdateActions() {
  TVMManager* m = Manager();
  const PMachinePartInfo selected = SelectedPart();
  const bool part = selected && IsPartType(selected->PartType);
  FActions[vmsa_New]->setEnabled(m);
  FActions[vmsa_Save]->setEnabled(m && m->Modified());
  for (TVMSetupAction a : {vmsa_AddGeometry, vmsa_HideAllGeometries, vmsa_ShowAllGeometries})
    FActions[a]->setEnabled(m && selected);
  for (TVMSetupAction a : {vmsa_DeleteGeometry, vmsa_ReplaceGeometry, vmsa_MoveTo}) FActions[a]->setEnabled(m && part);
  for (TMachineGroup g : MachineGroups)
    FActions[MoveToActions[g]]->setEnabled(m && part && GroupOfType(selected->PartType) != g);
  const auto axesShown = [](TGLDummyCube* Pivot) {
    auto* axes = Pivot ? dynamic_cast<TGLSceneLines*>(Pivot->FindChild(QStringLiteral("PivotAxes"))) : nullptr;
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
  const QModelIndex index = FTreeView->currentIndex();
  if (!index.isValid() || !Manager()) return nullptr;
  const QUuid uid = index.data(UIDRole).toUuid();
  return uid.isNull() ? nullptr : Manager()->MachinePartsList().Find(uid);
}

void TVMSetupFrame::RebuildTree() {
  TVMManager* m = Manager();
  for (TMachineGroup g : MachineGroups) {
    QStandardItem* node = FRootNodes[g];
    const TMachinePartsList* list = m ? &m->MachinePartsList() : nullptr;
    node->setData(list ? list->Root(g)->PartUID : QUuid(), UIDRole);
    const int count = list ? int(list->Parts(g).size()) : 0;
    while (node->rowCount() < count) node->appendRow(new QStandardItem());
    if (node->rowCount() > count) node->removeRows(count, node->rowCount() - count);
    for (int i = 0; i < count; ++i) node->child(i)->setData(list->Parts(g)[size_t(i)]->PartUID, UIDRole);
  }
  RefreshTreeTexts();
}

QString TVMSetupFrame::GroupTitle(TMachineGroup Group) const {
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
  return name.isEmpty() ? _("- unnamed geometry -") : Record->Name;
}

void TVMSetupFrame::RefreshTreeTexts() {
  const TMachinePartsList* list = Manager() ? &Manager()->MachinePartsList() : nullptr;
  const QColor inactive = palette().color(QPalette::Inactive, QPalette::WindowText).lighter(160);
  for (TMachineGroup g : MachineGroups) {
    QStandardItem* node = FRootNodes[g];
    node->setText(list ? RecordText(list->Find(node->data(UIDRole).toUuid())) : GroupTitle(g));
    for (int i = 0; i < node->rowCount(); ++i) {
      QStandardItem* child = node->child(i);
      const PMachinePartInfo record = list ? list->Find(child->data(UIDRole).toUuid()) : nullptr;
      child->setText(RecordText(record));
      const bool unnamed = record && record->Name.trimmed().isEmpty();
      QFont f = child->font();
      f.setItalic(unnamed);
      child->setFont(f);
      child->setForeground(unnamed ? QBrush(inactive) : QBrush());
    }
  }
}

QString TVMSetupFrame::NodeText(TMachineGroup Group, int Index) const {
  QStandardItem* node = FRootNodes[Group];
  if (Index < 0) return node->text();
  return Index < node->rowCount() ? node->child(Index)->text() : QString();
}

QStandardItem* TVMSetupFrame::FindNodeByUID(const QUuid& UID) const {
  for (QStandardItem* node : FRootNodes) {
    if (node->data(UIDRole).toUuid() == UID) return node;
    for (int i = 0; i < node->rowCount(); ++i)
      if (node->child(i)->data(UIDRole).toUuid() == UID) return node->child(i);
  }
  return nullptr;
}

bool TVMSetupFrame::SelectNode(const QUuid& UID) {
  QStandardItem* node = UID.isNull() ? nullptr : FindNodeByUID(UID);
  if (!node) return false;
  FTreeView->selectionModel()->clearSelection();
  if (node->parent()) FTreeView->expand(node->parent()->index());
  FTreeView->setCurrentIndex(node->index());
  return true;
}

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
  const bool wasInUpdate = FInUpdate;
  FInUpdate = true;
  if (record && IsRootType(record->PartType)) {
    const TMachineGroup g = GroupOfType(record->PartType);
    FGeometryInfoPanel->hide();
    FPartInfoPanel->show();
    FPartInfoLabel->setText(QStringLiteral(" ") + GroupTitle(g) + QStringLiteral(" "));
    const double offsets[] = {record->X, record->Y, record->Z};
    for (int i = 0; i < 3; ++i) FPartOffset[size_t(i)]->setText(ShownNumber(offsets[i], udtpSpace));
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
    static_cast<TColorSwatch*>(FGeometryColor)->SetColor(color);
    FGeometryColorRGB->setText(QStringLiteral("%1, %2, %3").arg(color.red()).arg(color.green()).arg(color.blue()));
    FGeometryEdgesAngle->setText(ShownNumber(record->EdgesAngle, udtpAngle));
    FGeometryEdgesVisibility->setChecked(record->EdgesVisible);
    FGeometryVisibility->setChecked(record->Visible);
    const qint64 triangles = record->Mesh ? record->Mesh->TriangleCount() : 0;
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
  TMachinePartInfo copy = *selected;
  bool accepted = true;
  double value = 0;
  const auto offsetIndex = [&](const std::array<QLineEdit*, 3>& Edits) {
    for (int i = 0; i < 3; ++i)
      if (Edits[size_t(i)] == Edit) return i;
    return -1;
  };
  int axis = offsetIndex(FPartOffset);
  if (axis < 0) axis = offsetIndex(FGeometryOffset);
  // A refused entry shows its box (ParseUnitsValue) and the stored value comes back below.
  FInUpdate = true;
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
    copy.Name = Edit->text().trimmed();
  }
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
  if (FInUpdate || !selected || !IsPartType(selected->PartType)) return;
  QColor color = ToQColor(selected->Color);
  if (!OnChooseColor || !OnChooseColor(this, color)) return;
  TMachinePartInfo copy = *selected;
  copy.Color = FromQColor(color);
  Manager()->PartModify(copy);
  RefreshSelectedNode();
}

// ---------------------------------------------------------------------------------------------------------------------
// Commands.

void TVMSetupFrame::ActionExecute(TVMSetupAction Which) {
  TVMManager* m = Manager();
  if (!m) return;
  UpdateActions();
  if (!FActions[Which]->isEnabled()) return;
  CallProtected(lcView3D, "TVMSetupFrame::ActionExecute", [&] {
    switch (Which) {
      case vmsa_New: m->ClearMachine(); break;
      case vmsa_Save: SaveMachine(); break;
      case vmsa_AddGeometry: AddGeometry(); break;
      case vmsa_DeleteGeometry: m->PartDelete(SelectedPart()->PartUID); break;
      case vmsa_ReplaceGeometry: ReplaceGeometry(); break;
      case vmsa_HideAllGeometries: SetGroupVisible(false); break;
      case vmsa_ShowAllGeometries: SetGroupVisible(true); break;
      case vmsa_ShowMasterOrigins: ToggleOrigins(true); break;
      case vmsa_ShowSlaveOrigins: ToggleOrigins(false); break;
      case vmsa_ViewModeFill: m->SetPolygonMode(pmFill); break;
      case vmsa_ViewModeLines: m->SetPolygonMode(pmLines); break;
      case vmsa_ZoomToFit: m->ZoomToFit(); break;
      default:
        for (TMachineGroup g : MachineGroups)
          if (Which == MoveToActions[g]) MoveTo(g);
        break;
    }
    return true;
  });
  UpdateActions();
}

QString TVMSetupFrame::TakeIntoVmFolder(const QString& Source) {
  const QString folder = FContext.VmPath ? FContext.VmPath() : QString();
  if (folder.isEmpty()) return {};
  QDir().mkpath(folder);
  const QFileInfo source(Source);
  QString target = QDir(folder).filePath(source.fileName());
  if (QFileInfo(target).canonicalFilePath() == source.canonicalFilePath()) return target;
  if (QFileInfo::exists(target)) {
    if (FileDigest(target) == FileDigest(Source)) return target;
    // Another file of that name lies there already (a part may use it): the copy takes a new name.
    for (int n = 1;; ++n) {
      target =
          QDir(folder).filePath(QStringLiteral("%1_%2.%3").arg(source.completeBaseName()).arg(n).arg(source.suffix()));
      if (!QFileInfo::exists(target)) break;
    }
    FStatusLabel->setText(
        _("A different file named %1 is already in the machine folder; the geometry was copied as %2.")
            .arg(source.fileName().toHtmlEscaped(), QFileInfo(target).fileName().toHtmlEscaped()));
  }
  if (!QFile::copy(Source, target)) {
    qCWarning(lcView3D) << "virtual machine editor: cannot copy" << Source << "to" << target;
    return {};
  }
  return target;
}

void TVMSetupFrame::AddGeometry() {
  const PMachinePartInfo selected = SelectedPart();
  if (!selected) return;
  const TMachinePartType type = PartTypeOf(GroupOfType(selected->PartType));
  const QStringList files = OnChooseGeometryFiles(this, _("Add Geometry"), true);
  QString notice;
  for (const QString& file : files) {
    if (!QFileInfo::exists(file)) continue;
    const QString target = TakeIntoVmFolder(file);
    if (!FStatusLabel->text().isEmpty()) notice = FStatusLabel->text();
    if (!target.isEmpty()) Manager()->PartAdd(type, target);
  }
  // The note of a renamed copy outlives the refresh the new part caused.
  if (!notice.isEmpty()) FStatusLabel->setText(notice);
}

void TVMSetupFrame::ReplaceGeometry() {
  const PMachinePartInfo selected = SelectedPart();
  if (!selected || !IsPartType(selected->PartType)) return;
  const QUuid uid = selected->PartUID;
  const QStringList files = OnChooseGeometryFiles(this, _("Replace Geometry"), false);
  if (files.isEmpty() || !QFileInfo::exists(files.first())) return;
  const QString folder = FContext.VmPath ? FContext.VmPath() : QString();
  const QFileInfo chosen(files.first());
  // A file of the vm folder is already where the part's meshes live: nothing to do.
  if (!folder.isEmpty() &&
      QFileInfo(QDir(folder).filePath(chosen.fileName())).canonicalFilePath() == chosen.canonicalFilePath())
    return;
  const QString target = TakeIntoVmFolder(chosen.filePath());
  const QString notice = FStatusLabel->text();
  if (target.isEmpty()) return;
  Manager()->PartReplaceMesh(uid, target);
  if (target != QDir(folder).filePath(chosen.fileName())) FStatusLabel->setText(notice);
}

void TVMSetupFrame::SetGroupVisible(bool Visible) {
  const PMachinePartInfo selected = SelectedPart();
  if (!selected) return;
  TVMManager& m = *Manager();
  const TMachineGroup g = GroupOfType(selected->PartType);
  std::vector<TMachinePartInfo> copies;
  for (const auto& part : m.MachinePartsList().Parts(g)) copies.push_back(*part);
  m.BeginUpdate();
  for (TMachinePartInfo& copy : copies) {
    copy.Visible = Visible;
    m.PartModify(copy);
  }
  m.EndUpdate();
}

void TVMSetupFrame::MoveTo(TMachineGroup Group) {
  const PMachinePartInfo selected = SelectedPart();
  if (selected) Manager()->PartMoveTo(RootTypeOf(Group), selected->PartUID);
}

void TVMSetupFrame::SaveMachine() {
  const QString file = (FContext.VmPath ? FContext.VmPath() : QString()) + QStringLiteral("vm.xml");
  if (Manager()->SaveMachine(file)) return;
  ShowErrorMessage(_("Save Machine"), _("The virtual machine could not be saved."), QDir::toNativeSeparators(file),
                   QString());
}

void TVMSetupFrame::ToggleOrigins(bool Master) {
  TGLDummyCube* pivot = Master ? Manager()->MachineM() : Manager()->MachineS();
  if (!pivot) return;
  auto* axes = dynamic_cast<TGLSceneLines*>(pivot->FindChild(QStringLiteral("PivotAxes")));
  if (!axes) {
    axes = pivot->AddNewChild<TGLSceneLines>();
    axes->SetName(QStringLiteral("PivotAxes"));
    axes->SetMode(TGLLinesMode::Segments);
    axes->SetUseNodeColorForLines(true);
    const TGLColor colors[] = {{1, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
      glm::vec3 end(0);
      end[i] = PivotAxesLength;
      axes->AddNode({0, 0, 0}, colors[i]);
      axes->AddNode(end, colors[i]);
    }
    axes->SetVisible(false);
  }
  axes->SetVisible(!axes->Visible());
}

// ---------------------------------------------------------------------------------------------------------------------
// Manager events.

void TVMSetupFrame::VMStructureChanged() {
  if (FInUpdate) return;
  FInUpdate = true;
  RebuildTree();
  FInUpdate = false;
  RefreshSelectedNode();
  UpdateActions();
}

void TVMSetupFrame::VMPickedPartChange(const QUuid& UID) {
  if (!UID.isNull()) SelectNode(UID);
}
