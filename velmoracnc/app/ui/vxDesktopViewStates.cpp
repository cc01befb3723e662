/*
 * Carries the 3D view's options between the desktop file's element and the scene frame. Tables
 * that pair an attribute name with a member pointer drive both reading and writing, so a row added
 * there is loaded and saved without further code, while the transfer to and from the scene names
 * its fields by hand. Reading starts from the struct's defaults and overwrites them with what the
 * element holds. The scene does not carry the machine toolbar or the floating panels, so the
 * caller has to handle those two itself.
 */
#include "vxDesktopViewStates.h"

#include "vxGLSceneFrame.h"

namespace {

struct TFlag {
  const char* Name;
  bool TDesktopViewStates::*Field;
};

// In the order they are written.
constexpr TFlag kFlags[] = {
    {"follow_tool", &TDesktopViewStates::FollowTool},
    {"show_grid", &TDesktopViewStates::ShowGrid},
    {"show_machine_toolbar", &TDesktopViewStates::ShowMachineToolBar},
    {"show_xyz_joints_limits", &TDesktopViewStates::ShowXYZJointsLimits},
    {"show_mcs_origin_guide", &TDesktopViewStates::ShowMCSOriginGuide},
    {"show_active_wcs_origin_guide", &TDesktopViewStates::ShowActiveWCSOriginGuide},
    {"show_rotary_guide_for_axis_a", &TDesktopViewStates::ShowRotaryGuideA},
    {"show_rotary_guide_for_axis_b", &TDesktopViewStates::ShowRotaryGuideB},
    {"show_rotary_guide_for_axis_c", &TDesktopViewStates::ShowRotaryGuideC},
    {"show_tool_direction_vector", &TDesktopViewStates::ShowToolDirectionVector},
    {"show_axes_arrows", &TDesktopViewStates::ShowAxesArrows},
    {"show_tcp_axes_reference", &TDesktopViewStates::ShowTCPAxesReference},
};

struct TNumber {
  const char* Name;
  int32_t TDesktopViewStates::*Field;
};

constexpr TNumber kTransparencies[] = {
    {"grid_transparency", &TDesktopViewStates::GridTransparency},
    {"model_transparency", &TDesktopViewStates::ModelTransparency},
    {"machine_transparency", &TDesktopViewStates::MachineTransparency},
    {"tool_transparency", &TDesktopViewStates::ToolTransparency},
};

// The panels set is kept as one byte.
constexpr TFloatPanels kFloatPanelsByte = 0xFF;

}  // namespace

// Starts from the member defaults, which already have the grid and the machine toolbar on, and
// sets only what differs from them.
TDesktopViewStates TDesktopViewStates::WithoutDesktop() {
  TDesktopViewStates s;
  s.ShowMCSOriginGuide = true;
  s.ShowActiveWCSOriginGuide = true;
  s.GridTransparency = 10;
  s.ModelTransparency = 100;
  s.MachineTransparency = 99;
  s.ToolTransparency = 100;
  return s;
}

// A null element gives the plain member defaults (grid transparency 50), not the values of
// WithoutDesktop (grid 10).
TDesktopViewStates TDesktopViewStates::Read(const IMementoPtr& ViewStates, bool JointsLimitsAllowed) {
  TDesktopViewStates s;
  if (!ViewStates) return s;
  for (const TFlag& f : kFlags) ViewStates->GetBoolean(QLatin1String(f.Name), s.*f.Field);
  s.ShowXYZJointsLimits = s.ShowXYZJointsLimits && JointsLimitsAllowed;
  for (const TNumber& n : kTransparencies) ViewStates->GetInteger(QLatin1String(n.Name), s.*n.Field);
  int32_t panels = 0;
  // The mask drops bits above the byte: a stored 259 (0x103) becomes 3, the info and jog panels.
  if (ViewStates->GetInteger(QStringLiteral("float_panels"), panels))
    s.FloatPanels = TFloatPanels(panels) & kFloatPanelsByte;
  return s;
}

// Needs an element: unlike Read, it does not test ViewStates for null.
void TDesktopViewStates::Write(const IMementoPtr& ViewStates) const {
  for (const TFlag& f : kFlags) ViewStates->PutBoolean(QLatin1String(f.Name), this->*f.Field);
  for (const TNumber& n : kTransparencies) ViewStates->PutInteger(QLatin1String(n.Name), this->*n.Field);
  ViewStates->PutInteger(QStringLiteral("float_panels"), int32_t(FloatPanels & kFloatPanelsByte));
}

// ShowMachineToolBar and FloatPanels stay at their defaults (shown, none open), so fill them in
// before Write if the window differs.
TDesktopViewStates TDesktopViewStates::FromScene(const TGLSceneFrame& Frame) {
  TDesktopViewStates s;
  s.FollowTool = Frame.FollowTool();
  s.ShowGrid = Frame.GridVisible();
  s.ShowXYZJointsLimits = Frame.JointsLimitsVisible();
  s.ShowMCSOriginGuide = Frame.MCSOriginVisible();
  s.ShowActiveWCSOriginGuide = Frame.WCSOriginVisible();
  s.ShowRotaryGuideA = Frame.RotaryGuideAVisible();
  s.ShowRotaryGuideB = Frame.RotaryGuideBVisible();
  s.ShowRotaryGuideC = Frame.RotaryGuideCVisible();
  s.ShowToolDirectionVector = Frame.ToolDirectionVectorVisible();
  s.ShowAxesArrows = Frame.OriginArrowsMode() == gloa_BottomLeft;
  s.ShowTCPAxesReference = Frame.TCPAxesReferenceVisible();
  s.GridTransparency = Frame.GridTransparency();
  s.ModelTransparency = Frame.ModelTransparency();
  s.MachineTransparency = Frame.MachineTransparency();
  s.ToolTransparency = Frame.ToolTransparency();
  return s;
}

// The setters run between BeginUpdate and EndUpdate, so an early return added here would leave the
// update open.
void TDesktopViewStates::ApplyToScene(TGLSceneFrame& Frame) const {
  Frame.BeginUpdate();
  Frame.SetFollowTool(FollowTool);
  Frame.SetGridVisible(ShowGrid);
  Frame.SetJointsLimitsVisible(ShowXYZJointsLimits);
  Frame.SetMCSOriginVisible(ShowMCSOriginGuide);
  Frame.SetWCSOriginVisible(ShowActiveWCSOriginGuide);
  Frame.SetRotaryGuideAVisible(ShowRotaryGuideA);
  Frame.SetRotaryGuideBVisible(ShowRotaryGuideB);
  Frame.SetRotaryGuideCVisible(ShowRotaryGuideC);
  Frame.SetToolDirectionVectorVisible(ShowToolDirectionVector);
  // The flag knows two modes only: FromScene reads a mode other than gloa_BottomLeft as off, and
  // off comes back as gloa_None.
  Frame.SetOriginArrowsMode(ShowAxesArrows ? gloa_BottomLeft : gloa_None);
  Frame.SetTCPAxesReferenceVisible(ShowTCPAxesReference);
  Frame.SetGridTransparency(GridTransparency);
  Frame.SetModelTransparency(ModelTransparency);
  Frame.SetMachineTransparency(MachineTransparency);
  Frame.SetToolTransparency(ToolTransparency);
  Frame.EndUpdate();
}
