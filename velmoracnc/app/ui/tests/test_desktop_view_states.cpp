// The 3D view's states of the desktop file: the defaults of a file without "desktop" and of an element without
// attributes, the joints limits kept off without the development switch, the panels set as one byte, and a written
// element read back unchanged.
#include "vxDesktopViewStates.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

namespace {

// Parses the attribute text as real XML, so values reach Read as strings from a file would. The
// text is pasted in unescaped and must be a well-formed attribute list; an empty one gives a bare
// element.
IMementoPtr Element(const char* Attributes) {
  IMementoPtr root = CreateXMLMemento(QStringLiteral("view_states"));
  auto* xml = dynamic_cast<TXMLMemento*>(root.get());
  EXPECT_TRUE(xml->LoadFromBytes(QByteArray("<view_states ") + Attributes + "/>"));
  return root;
}

// Filled by position from brace lists, so reordering fields of the same type silently changes what
// the tests expect.
struct TExpected {
  bool Grid, ToolBar, MCS, WCS, Joints;
  int32_t GridT, ModelT, MachineT, ToolT;
  TFloatPanels Panels;
};

void ExpectStates(const TDesktopViewStates& S, const TExpected& E) {
  EXPECT_EQ(S.ShowGrid, E.Grid);
  EXPECT_EQ(S.ShowMachineToolBar, E.ToolBar);
  EXPECT_EQ(S.ShowMCSOriginGuide, E.MCS);
  EXPECT_EQ(S.ShowActiveWCSOriginGuide, E.WCS);
  EXPECT_EQ(S.ShowXYZJointsLimits, E.Joints);
  // Not part of TExpected: following the tool is off in each case checked here.
  EXPECT_FALSE(S.FollowTool);
  EXPECT_EQ(S.GridTransparency, E.GridT);
  EXPECT_EQ(S.ModelTransparency, E.ModelT);
  EXPECT_EQ(S.MachineTransparency, E.MachineT);
  EXPECT_EQ(S.ToolTransparency, E.ToolT);
  EXPECT_EQ(S.FloatPanels, E.Panels);
}

}  // namespace

TEST(DesktopViewStates, DefaultsOfAMissingDesktopAndOfAnEmptyElement) {
  SCOPED_TRACE("no desktop");
  ExpectStates(TDesktopViewStates::WithoutDesktop(), {true, true, true, true, false, 10, 100, 99, 100, 0});
  SCOPED_TRACE("empty view_states");
  // The switch is on here, so the joints limits are off by default and not because the switch
  // masks them.
  ExpectStates(TDesktopViewStates::Read(Element(""), true), {true, true, false, false, false, 50, 50, 50, 50, 0});
}

TEST(DesktopViewStates, JointsLimitsOnlyWithTheSwitchAndPanelsAsOneByte) {
  const IMementoPtr e = Element(R"(show_xyz_joints_limits="true" show_grid="false" float_panels="258")");
  // 258 is 256 + 2, so the low byte leaves 2. The joints limits stay off although the attribute
  // says true.
  ExpectStates(TDesktopViewStates::Read(e, false), {false, true, false, false, false, 50, 50, 50, 50, 2});
  EXPECT_TRUE(TDesktopViewStates::Read(e, true).ShowXYZJointsLimits);
}

TEST(DesktopViewStates, AWrittenElementReadsBackTheSame) {
  // The values set below differ from what an empty element reads as (grid on, transparencies 50,
  // no panels), so an attribute lost in writing or reading shows up.
  TDesktopViewStates s;
  s.FollowTool = true;
  s.ShowGrid = false;
  s.ShowRotaryGuideB = true;
  s.ShowAxesArrows = true;
  s.GridTransparency = 7;
  s.MachineTransparency = 100;
  s.FloatPanels = FloatPanelBit(flpJog) | FloatPanelBit(flpMDICommands);
  const IMementoPtr e = CreateXMLMemento(QStringLiteral("view_states"));
  s.Write(e);
  const TDesktopViewStates r = TDesktopViewStates::Read(e, false);
  EXPECT_TRUE(r.FollowTool && r.ShowRotaryGuideB && r.ShowAxesArrows);
  // Guide A was left unset, which catches a mix-up with guide B.
  EXPECT_FALSE(r.ShowGrid || r.ShowRotaryGuideA);
  EXPECT_EQ(r.GridTransparency, 7);
  EXPECT_EQ(r.MachineTransparency, 100);
  EXPECT_EQ(r.FloatPanels, s.FloatPanels);
}
