// The "work" page of the main window's feature area: the planned time of the current program and the time worked so
// far, over a grid of the 3D view's layers (grid, part model, machine model, tool: visibility and transparency) and one
// row per tool section of the computed tool path (visibility, path colour, tool number; a click on its colour or number
// brings the G-code editor to the section's first line). Everything is inert while a compilation runs.
#pragma once

#include "vxDesktopComponents.h"

#include <QWidget>

#include <functional>

class IMachineProgramLink;
class IMachineStateLink;
class QLabel;
class QTableWidget;
class TGLSceneFrame;

// Rows of the layers before the tool rows.
enum TFeatureWorkLayer { fwlGrid, fwlModel, fwlMachine, fwlTool };
constexpr int kFeatureWorkLayerRows = 4;

class TFeatureWorkFrame final : public QWidget, public IFeatureWorkFrame {
 public:
  // The selection colour while not compiling (0x00BBGGRR 0xEACAB6).
  static constexpr uint32_t kSelectionColor = 15387318;
  // The transparency marker (0x00BBGGRR 0xFF9400).
  static constexpr uint32_t kMarkerColor = 0xFF9400;

  // Scene: the 3D view's scene frame when there is one (asked at each use: the view is made after this page).
  TFeatureWorkFrame(IMachineStateLink& MachineState, IMachineProgramLink& MachineProgram, IDesktopProjectLink* Project,
                    std::function<TGLSceneFrame*()> Scene, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateWorkData() override;
  void UpdateToolsList() override;
  void InvalidateToolsGrid() override;
  void SetCompiling(bool Value) override { FInCompiling = Value; }
  bool InCompiling() const { return FInCompiling; }

  QTableWidget* ToolsGrid() const { return FToolsGrid; }
  QLabel* WorkPlannedTime() const { return FWorkPlannedTime; }
  QLabel* WorkedTime() const { return FWorkedTime; }
  // The rectangle of a cell in the grid's viewport.
  QRect CellRect(int Row, int Column) const;

  // Drawing of a cell (the grid's delegate).
  void DrawCell(class QPainter& Painter, const QRect& Rect, int Row, int Column, bool Selected);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  TGLSceneFrame* Scene() const { return FScene ? FScene() : nullptr; }
  // The layer row's state in the scene; false when there is no scene.
  bool LayerAvailable(int Row) const;
  bool LayerVisible(int Row) const;
  int LayerTransparency(int Row) const;
  void SetLayerTransparency(int Row, int Value);
  void CellClick(int Row, int Column);
  void MousePress(const QPoint& Position);
  void MouseMove(const QPoint& Position, Qt::MouseButtons Buttons);
  bool KeyPress(int Key);
  void DragTo(int X);

  IMachineStateLink& FMachineState;
  IMachineProgramLink& FMachineProgram;
  IDesktopProjectLink* FProject;
  std::function<TGLSceneFrame*()> FScene;
  QLabel* FWorkPlannedTime = nullptr;
  QLabel* FWorkedTime = nullptr;
  std::vector<QLabel*> FTimeLabels;
  QTableWidget* FToolsGrid = nullptr;
  bool FInCompiling = false;
  bool FToolsGridClickedOk = false;
  int FToolsGridClickedRow = 0;
  int FToolsGridColorCellLeft = 0;
  int FToolsGridColorCellSize = 0;
};
