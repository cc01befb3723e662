// The virtual machine editor's content: a tree of the six motion groups and their parts, an info panel for the
// selected group or part, the commands (add, delete, replace and move geometries, hide or show a group, fill or wire
// display, the pivots of the rotary groups, new, save, zoom to fit) and a status line. It edits the live model of the
// 3D view through its manager: every change shows at once; nothing is written to vm.xml until Save.
//
// Mesh files chosen from elsewhere are copied into the machine's vm folder, beside vm.xml. A file of the same name
// that already lies there with other content (another part may use it) is never overwritten: the copy takes a new
// name, which the status line tells.
#pragma once

#include "vxVMManagerTypes.h"

#include <QColor>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TVMManager;

// What the editor works on, given by whoever creates it.
struct TVMSetupContext {
  // The manager of the 3D view's machine; nullptr: the editor shows an empty tree and does nothing.
  TVMManager* Manager = nullptr;
  // The machine's vm folder, ending with a path delimiter.
  std::function<QString()> VmPath;
  // The board setting "KinematicsModel" (captions of the rotary groups).
  std::function<int()> KinematicsModel;
};

enum TVMSetupAction : uint8_t {
  vmsa_New,
  vmsa_Save,
  vmsa_AddGeometry,
  vmsa_DeleteGeometry,
  vmsa_ReplaceGeometry,
  vmsa_MoveTo,
  vmsa_MoveToFixed,
  vmsa_MoveToAxisX,
  vmsa_MoveToAxisY,
  vmsa_MoveToAxisZ,
  vmsa_MoveToMaster,
  vmsa_MoveToSlave,
  vmsa_HideAllGeometries,
  vmsa_ShowAllGeometries,
  vmsa_ShowMasterOrigins,
  vmsa_ShowSlaveOrigins,
  vmsa_ViewModeFill,
  vmsa_ViewModeLines,
  vmsa_ZoomToFit,
  vmsa_Count
};

// The captions of the master and slave groups for a kinematics model (translated words joined by " - ").
QString VMMasterCaption(int KinematicsModel);
QString VMSlaveCaption(int KinematicsModel);

class TVMSetupFrame : public QWidget {
  Q_OBJECT

 public:
  TVMSetupFrame(const TVMSetupContext& Context, QWidget* Parent = nullptr);
  ~TVMSetupFrame() override;

  // Redraws the selected node's text and shows its info again.
  void UpdateObjects() { RefreshSelectedNode(); }
  // Texts of the actions and panels in the current language.
  void ReTranslate();

  // Choosing mesh files (add: several; replace: one) and a colour; the defaults are the file and colour dialogs.
  // Tests replace them.
  std::function<QStringList(QWidget* Parent, const QString& Title, bool Multiple)> OnChooseGeometryFiles;
  std::function<bool(QWidget* Parent, QColor& Color)> OnChooseColor;

  QAction* Action(TVMSetupAction Which) const { return FActions[Which]; }
  // Runs the action states now (as the window does before showing the pop-up menu and on its timer).
  void UpdateActions();
  QTreeView* TreeView() const { return FTreeView; }
  QLabel* StatusLabel() const { return FStatusLabel; }
  QWidget* PartInfoPanel() const { return FPartInfoPanel; }
  QWidget* GeometryInfoPanel() const { return FGeometryInfoPanel; }
  QLabel* PartInfoLabel() const { return FPartInfoLabel; }
  QCheckBox* PartSlaveOf(int Axis) const { return FPartSlaveOf[size_t(Axis)]; }
  QLineEdit* GeometryName() const { return FGeometryName; }
  QLineEdit* GeometryOffset(int Axis) const { return FGeometryOffset[size_t(Axis)]; }
  QLineEdit* GeometryScale() const { return FGeometryScale; }
  QLineEdit* GeometryEdgesAngle() const { return FGeometryEdgesAngle; }
  QLineEdit* GeometryColorRGB() const { return FGeometryColorRGB; }
  QWidget* GeometryColor() const { return FGeometryColor; }
  QCheckBox* GeometryEdgesVisibility() const { return FGeometryEdgesVisibility; }
  QCheckBox* GeometryVisibility() const { return FGeometryVisibility; }

  // The record of the selected node (a group root or a part); nullptr when none.
  PMachinePartInfo SelectedPart() const;
  // Selects the node of that UID (a group root's or a part's); false when the tree has none.
  bool SelectNode(const QUuid& UID);
  // The tree's node texts as shown: the group's text, or the Index-th part's of the group.
  QString NodeText(TMachineGroup Group, int Index = -1) const;
  QStandardItem* GroupNode(TMachineGroup Group) const { return FRootNodes[Group]; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateActions();
  void CreateLayout();
  void RebuildTree();
  void RefreshTreeTexts();
  void RefreshSelectedNode();
  void ShowNodeInfo(const QUuid& UID);
  QString GroupTitle(TMachineGroup Group) const;
  QString RecordText(const TMachinePartInfo* Record) const;
  QStandardItem* FindNodeByUID(const QUuid& UID) const;
  void ActionExecute(TVMSetupAction Which);
  void AddGeometry();
  void ReplaceGeometry();
  void SetGroupVisible(bool Visible);
  void MoveTo(TMachineGroup Group);
  void SaveMachine();
  void ToggleOrigins(bool Master);
  // The copy of Source in the vm folder: Source itself when it lies there, the file of that name when it has the
  // same content, else a fresh copy (under a new name when the name is taken); empty when the copy failed.
  QString TakeIntoVmFolder(const QString& Source);
  void EditExit(QLineEdit* Edit);
  void CheckBoxClick(QCheckBox* Box);
  void ColorMouseDown();
  void VMStructureChanged();
  void VMPickedPartChange(const QUuid& UID);
  TVMManager* Manager() const { return FContext.Manager; }

  TVMSetupContext FContext;
  std::array<QAction*, vmsa_Count> FActions{};
  QMenu* FPopupMenu = nullptr;
  QTreeView* FTreeView = nullptr;
  QStandardItemModel* FModel = nullptr;
  std::array<QStandardItem*, MachineGroupCount> FRootNodes{};
  QLabel* FStatusLabel = nullptr;
  QWidget* FPartInfoPanel = nullptr;
  QLabel* FPartInfoLabel = nullptr;
  std::array<QLineEdit*, 3> FPartOffset{};
  QLabel* FPartSlaveOfLabel = nullptr;
  std::array<QCheckBox*, 3> FPartSlaveOf{};
  QWidget* FGeometryInfoPanel = nullptr;
  QLineEdit* FGeometryName = nullptr;
  std::array<QLineEdit*, 3> FGeometryOffset{};
  QLineEdit* FGeometryScale = nullptr;
  QWidget* FGeometryColor = nullptr;
  QLineEdit* FGeometryColorRGB = nullptr;
  QLineEdit* FGeometryEdgesAngle = nullptr;
  QCheckBox* FGeometryEdgesVisibility = nullptr;
  QCheckBox* FGeometryVisibility = nullptr;
  std::vector<std::pair<QLabel*, const char*>> FCaptions;  // labels and their English texts
  bool FInUpdate = false;
};
