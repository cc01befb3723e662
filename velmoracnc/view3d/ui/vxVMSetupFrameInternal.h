// What the parts of the virtual machine editor's frame share: the node data role, the action table, the colour
// conversions and the colour swatch.
#pragma once

#include "vxSysUtils.h"
#include "vxVMSetupFrame.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace VMSetupInternal {

// The UID of a node's record, in the tree model.
constexpr int UIDRole = Qt::UserRole + 1;
// The child of a rotary group's pivot that shows its axes.
inline const char* const PivotAxesName = "PivotAxes";

struct TActionDef {
  TVMSetupAction Action;
  const char* Name;
  const char* Caption;
};

inline constexpr TActionDef ActionDefs[] = {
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

// The Move To action of each group, in the group order.
inline constexpr TVMSetupAction MoveToActions[MachineGroupCount] = {
    vmsa_MoveToFixed, vmsa_MoveToAxisX, vmsa_MoveToAxisY, vmsa_MoveToAxisZ, vmsa_MoveToMaster, vmsa_MoveToSlave};

inline QColor ToQColor(TColor Color) {
  const uint32_t rgb = ColorToRGB(Color);
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

inline TColor FromQColor(const QColor& C) {
  return TColor(uint32_t(C.red()) | uint32_t(C.green()) << 8 | uint32_t(C.blue()) << 16);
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

}  // namespace VMSetupInternal
