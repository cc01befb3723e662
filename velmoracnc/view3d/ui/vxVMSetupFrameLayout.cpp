// The editor frame's actions, tool bar, tree, info panels and status line, and their texts.
#include "vxVMSetupFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxVMSetupFrameInternal.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace VMSetupInternal;

namespace {

// Tool-bar button colours (TColor values).
constexpr TColor ToolButtonBorderColor = 0xFF0000;
// The low byte of a TColor is red, the reverse of the usual web order: 13811126 is 0xD2BDB6, which
// ToQColor turns into #b6bdd2.
constexpr TColor ToolButtonHotColor = 13811126;
// 11899525 is 0xB59285, thus #8592b5 in the style sheet.
constexpr TColor ToolButtonPressedColor = 11899525;

}  // namespace

// Must run before CreateLayout, which sets icons on these actions and puts them on the tool bar.
// The actions have no text until ReTranslate.
void TVMSetupFrame::CreateActions() {
  for (const TActionDef& d : ActionDefs) {
    auto* a = new QAction(this);
    a->setObjectName(QLatin1String(d.Name));
    // FActions is indexed by the enum value, so each value before vmsa_Count needs its row in
    // ActionDefs; without one its pointer stays null and later uses fail.
    FActions[d.Action] = a;
    // The action is copied into the lambda, as d is gone after the loop. Move To only opens its
    // submenu and so runs no command.
    if (d.Action != vmsa_MoveTo) connect(a, &QAction::triggered, this, [this, w = d.Action] { ActionExecute(w); });
  }
  // Checkable actions let their tool buttons stay drawn as pressed, through the :checked rule of
  // the tool bar's style sheet.
  FActions[vmsa_ShowMasterOrigins]->setCheckable(true);
  FActions[vmsa_ShowSlaveOrigins]->setCheckable(true);
  FPopupMenu = new QMenu(this);
  FPopupMenu->addAction(FActions[vmsa_AddGeometry]);
  FPopupMenu->addSeparator();
  FPopupMenu->addAction(FActions[vmsa_DeleteGeometry]);
  FPopupMenu->addAction(FActions[vmsa_ReplaceGeometry]);
  FPopupMenu->addSeparator();
  // The frame is the parent because QAction::setMenu does not take ownership of the menu.
  auto* moveTo = new QMenu(this);
  // The table is the one ActionExecute searches, so the menu entries and the groups they lead to
  // keep the same order.
  for (TVMSetupAction a : MoveToActions) moveTo->addAction(FActions[a]);
  FActions[vmsa_MoveTo]->setMenu(moveTo);
  FPopupMenu->addAction(FActions[vmsa_MoveTo]);
  FPopupMenu->addSeparator();
  FPopupMenu->addAction(FActions[vmsa_HideAllGeometries]);
  FPopupMenu->addAction(FActions[vmsa_ShowAllGeometries]);
  // The states follow the current selection each time the menu opens.
  connect(FPopupMenu, &QMenu::aboutToShow, this, &TVMSetupFrame::UpdateActions);
}

// Builds the frame from top to bottom: tool bar, then tree and info panels side by side, then the
// status line. Captions are only registered here, and ReTranslate must follow to give them their
// texts.
void TVMSetupFrame::CreateLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* topPanel = new QWidget(this);
  topPanel->setObjectName(QStringLiteral("TopPanel"));
  // Without this the plain widget would not paint the palette colour set below.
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
  // A split button: a click on it runs its default action, Fill, while the arrow opens the menu
  // with both modes.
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
  // With this policy the tree emits customContextMenuRequested instead of handling the right click
  // itself.
  FTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // A right click selects the node under it first.
    const QModelIndex index = FTreeView->indexAt(At);
    // This goes through currentChanged, so the info panel already shows the clicked node when the
    // menu appears. A click on empty space keeps the old selection.
    if (index.isValid()) FTreeView->setCurrentIndex(index);
    // The position is given in viewport coordinates, hence the mapping through the viewport and
    // not the tree itself.
    FPopupMenu->popup(FTreeView->viewport()->mapToGlobal(At));
  });
  for (TMachineGroup g : MachineGroups) {
    auto* node = new QStandardItem();
    QFont bold = node->font();
    bold.setBold(true);
    node->setFont(bold);
    FRootNodes[g] = node;
    // The model owns the nodes, and FRootNodes only points to them. The order of MachineGroups is
    // the order of the rows.
    FModel->appendRow(node);
  }
  // The selection model exists only once setModel has run, and another setModel call would replace
  // it and lose this connection.
  connect(FTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Index) {
    UpdateActions();
    // While FInUpdate is set, a change of the current node leaves the info panel alone. With no
    // current node the index is invalid and a null UID is passed.
    if (!FInUpdate) ShowNodeInfo(Index.data(UIDRole).toUuid());
  });
  middleLayout->addWidget(FTreeView, 1);

  auto* infoPanel = new QWidget(middle);
  infoPanel->setObjectName(QStringLiteral("InfoPanel"));
  // The width is fixed, so the tree, with its stretch of 1, takes all the extra room.
  infoPanel->setFixedWidth(210);
  auto* infoLayout = new QVBoxLayout(infoPanel);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  // Makes a label without text and notes its English caption for ReTranslate. Only the pointer is
  // stored, so Text must be a literal or live as long as the frame.
  const auto caption = [this](QWidget* Parent, const char* Text) {
    auto* l = new QLabel(Parent);
    FCaptions.emplace_back(l, Text);
    return l;
  };
  const auto edit = [this](QWidget* Parent, const char* Name) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->installEventFilter(this);
    // Sent on Return or when the focus leaves, not at each key, so a half-typed number is not
    // taken. Setting the text from code does not send it.
    connect(e, &QLineEdit::editingFinished, this, [this, e] { EditExit(e); });
    return e;
  };
  const auto check = [this](QWidget* Parent, const char* Name) {
    auto* c = new QCheckBox(Parent);
    c->setObjectName(QLatin1String(Name));
    // The clicked signal comes from the user only. With toggled, a setChecked call that merely
    // shows a part's state would come back as an edit.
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
  // This label is kept in a member as well, unlike the other captions, so that it can be reached
  // apart from its boxes.
  FPartSlaveOfLabel = caption(FPartInfoPanel, "Slave Of");
  auto* boxes = new QWidget(FPartInfoPanel);
  auto* boxesLayout = new QHBoxLayout(boxes);
  boxesLayout->setContentsMargins(0, 0, 0, 0);
  const char* const slaveNames[] = {"PartSlaveOfX", "PartSlaveOfY", "PartSlaveOfZ"};
  const char* const letters[] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    FPartSlaveOf[size_t(i)] = check(boxes, slaveNames[i]);
    // The axis letters are set once and are not in FCaptions, so they stay the same in every
    // language.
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
  // A plain widget has no clicked signal, so its mouse events reach the frame through the event
  // filter.
  FGeometryColor->installEventFilter(this);
  geometryForm->addRow(caption(geometryBox, "Color"), FGeometryColor);
  // Made directly and not through the edit helper: the field is read-only, so it needs neither the
  // event filter nor EditExit.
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
  // Keeps the visible panel at the top when the window is taller than its content.
  infoLayout->addStretch(1);
  middleLayout->addWidget(infoPanel);
  // Only the middle part stretches; the tool bar and the status line keep their height.
  root->addWidget(middle, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomArea"));
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 2, 4, 2);
  FStatusLabel = new QLabel(bottom);
  FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  // Text from outside, such as a file name, must be escaped before it is put into this label, as
  // TakeIntoVmFolder does.
  FStatusLabel->setTextFormat(Qt::RichText);
  bottomLayout->addWidget(FStatusLabel);
  root->addWidget(bottom);
  // Both panels start hidden, as no node is selected yet.
  FPartInfoPanel->hide();
  FGeometryInfoPanel->hide();
}

// Can be called again at each change of language: the English texts stay in ActionDefs and
// FCaptions and are looked up afresh, never from a translated text. It needs the actions and the
// layout to exist.
void TVMSetupFrame::ReTranslate() {
  for (const TActionDef& d : ActionDefs) {
    FActions[d.Action]->setText(_(d.Caption));
    FActions[d.Action]->setToolTip(_(d.Caption));
  }
  for (const auto& [label, text] : FCaptions) label->setText(_(text));
  // The text beside the box itself, apart from the row captions that FCaptions holds.
  for (QCheckBox* box : {FGeometryEdgesVisibility, FGeometryVisibility}) box->setText(_("Visible"));
  // The group boxes are not members but are found by object name. The names must match those set
  // in CreateLayout, since the result is used without a null test. The spaces around the title
  // belong to the text that is looked up.
  FGeometryInfoPanel->findChild<QGroupBox*>(QStringLiteral("GeometryInfoSection"))->setTitle(_(" Geometry Info "));
  FGeometryInfoPanel->findChild<QGroupBox*>(QStringLiteral("LayoutSection"))->setTitle(_(" Layout "));
  // The tree's texts contain translated words too, so they are rebuilt with the rest.
  RefreshTreeTexts();
}
