// The 3D view's states that the desktop file keeps under "desktop" / "view_states": what the View commands show in the
// 3D view, the four transparencies, the machine toolbar and the floating panels that were open. Read with the
// defaults of a missing attribute, or of a file without "desktop"; taken from and given to the scene frame.
#pragma once

#include "vxDesktopViewTypes.h"
#include "vxIMemento.h"

#include <cstdint>

class TGLSceneFrame;

struct TDesktopViewStates {
  bool FollowTool = false;
  bool ShowGrid = true;
  bool ShowMachineToolBar = true;
  bool ShowXYZJointsLimits = false;
  bool ShowMCSOriginGuide = false;
  bool ShowActiveWCSOriginGuide = false;
  bool ShowRotaryGuideA = false;
  bool ShowRotaryGuideB = false;
  bool ShowRotaryGuideC = false;
  bool ShowToolDirectionVector = false;
  bool ShowAxesArrows = false;
  bool ShowTCPAxesReference = false;
  int32_t GridTransparency = 50;
  int32_t ModelTransparency = 50;
  int32_t MachineTransparency = 50;
  int32_t ToolTransparency = 50;
  TFloatPanels FloatPanels = 0;

  // A desktop file without "desktop": grid, machine toolbar and both origin guides on; grid 10, model 100, machine 99
  // and tool 100.
  static TDesktopViewStates WithoutDesktop();
  // The element's values, the defaults above for what it lacks. The joints limits are shown only when
  // JointsLimitsAllowed (the "/dt" switch), whatever the file says.
  static TDesktopViewStates Read(const IMementoPtr& ViewStates, bool JointsLimitsAllowed);
  void Write(const IMementoPtr& ViewStates) const;

  // The 3D view's own states (the toolbar and the panels are the window's).
  static TDesktopViewStates FromScene(const TGLSceneFrame& Frame);
  void ApplyToScene(TGLSceneFrame& Frame) const;
};
