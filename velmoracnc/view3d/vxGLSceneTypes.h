// Plain types that the 3D view shares with its owner, the virtual machine model and the kinematic placement of the
// machine parts: view, zoom and display modes, the records that carry axis positions, tool information, machine
// kinematics and saved camera views, and the kinematics model numbers.
//
// The records are value types compared field by field, so that the update cycle of the view can tell cheaply whether
// anything changed. Numbers compare with the floating-point "equal": a NaN never equals anything, so a NaN position
// is seen as a change at every comparison.
#pragma once

#include "vxNGCTools.h"              // TNGCToolInfo
#include "vxProgramSettingsTypes.h"  // TGLSceneCameraViewInfo (kept with the program settings)
#include "vxThemeManager.h"          // TGLSceneNuanceMode, TGLSceneShaderMode, TGLAntiAliasing

#include <cstdint>
#include <functional>
#include <initializer_list>

class QObject;
class TGLLightSource;
class TGLSphere;

// Placement of the origin-arrows overlay in the view.
enum TGLOriginArrowsMode : uint8_t {
  gloa_None,
  gloa_TopLeft,
  gloa_TopRight,
  gloa_BottomLeft,
  gloa_BottomRight,
  gloa_FullOffset
};

// Camera direction of a zoom-to-fit; the main window's fourteen view actions pass them in this order.
enum TGLZoomMode : uint8_t {
  glzm_Front,
  glzm_Back,
  glzm_Top,
  glzm_Bottom,
  glzm_Left,
  glzm_Right,
  glzm_ISO_1,
  glzm_ISO_2,
  glzm_ISO_3,
  glzm_ISO_4,
  glzm_ISO_5,
  glzm_ISO_6,
  glzm_ISO_7,
  glzm_ISO_8
};

// A linear axis that a group of machine parts follows.
enum TAxisSlave : uint8_t { axsl_X, axsl_Y, axsl_Z };

// A set of TAxisSlave in one byte: bit n set for member n.
class TAxisSlaveOf {
 public:
  constexpr TAxisSlaveOf() = default;
  constexpr TAxisSlaveOf(std::initializer_list<TAxisSlave> Members) {
    for (TAxisSlave m : Members) FBits = static_cast<uint8_t>(FBits | (1u << m));
  }
  static constexpr TAxisSlaveOf FromByte(uint8_t Bits) {
    TAxisSlaveOf s;
    s.FBits = static_cast<uint8_t>(Bits & 7u);
    return s;
  }

  constexpr bool Contains(TAxisSlave Member) const { return (FBits >> Member) & 1u; }
  constexpr void Include(TAxisSlave Member) { FBits = static_cast<uint8_t>(FBits | (1u << Member)); }
  constexpr void Exclude(TAxisSlave Member) { FBits = static_cast<uint8_t>(FBits & ~(1u << Member)); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr uint8_t Byte() const { return FBits; }
  constexpr bool operator==(const TAxisSlaveOf&) const = default;

 private:
  uint8_t FBits = 0;
};

// Fixed camera set-ups of the scene frame's view mode.
enum TGLSceneViewMode : uint8_t { scvm_Top, scvm_Left, scvm_Front, scvm_ISO };

// Draw the tool of the tool record, or the analog scan head.
enum TGLSceneToolInfoMode : uint8_t { sctm_UseInfo, sctm_ScanAnalog };

// Role of a machine axis.
enum TGLSceneAxisType : uint8_t {
  gsat_Disabled,
  gsat_Linear,
  gsat_RotaryFree,
  gsat_RotaryHead,
  gsat_RotaryTable,
  gsat_Gantry_1,
  gsat_Gantry_2
};

// Where the centre of a rotary axis lies: at the custom point of the record, or at work offset 1..9.
enum TGLSceneAxisOriginMode : uint8_t {
  gsao_Custom,
  gsao_WCS1,
  gsao_WCS2,
  gsao_WCS3,
  gsao_WCS4,
  gsao_WCS5,
  gsao_WCS6,
  gsao_WCS7,
  gsao_WCS8,
  gsao_WCS9
};

// The kinematics model number: one byte with fixed numbers and gaps, the same numbers as the board setting
// "KinematicsModel" and the remote-API client constants. Any other number is stored as it comes; the 3D view then
// places nothing for it.
using TKinematicsModel = uint8_t;
constexpr TKinematicsModel km_Trivial = 0;
constexpr TKinematicsModel km_IndependentRotAxes = 1;
constexpr TKinematicsModel km_TableA = 10;
constexpr TKinematicsModel km_TableB = 11;
constexpr TKinematicsModel km_HeadA = 20;
constexpr TKinematicsModel km_HeadB = 21;
constexpr TKinematicsModel km_TableTableAB = 30;
constexpr TKinematicsModel km_TableTableBA = 31;
constexpr TKinematicsModel km_TableTableAC = 32;
constexpr TKinematicsModel km_TableTableBC = 33;
constexpr TKinematicsModel km_HeadHeadAB = 40;
constexpr TKinematicsModel km_HeadHeadBA = 41;
constexpr TKinematicsModel km_HeadHeadCA = 42;
constexpr TKinematicsModel km_HeadHeadCB = 43;
constexpr TKinematicsModel km_HeadTableAB = 50;
constexpr TKinematicsModel km_HeadTableAC = 51;
constexpr TKinematicsModel km_HeadTableBA = 52;
constexpr TKinematicsModel km_HeadTableBC = 53;

// Four single-precision components.
struct TVector4f {
  float X = 0, Y = 0, Z = 0, W = 0;
  // Numerically equal, component by component (a NaN is never equal).
  bool IsEqualTo(const TVector4f& Other) const { return X == Other.X && Y == Other.Y && Z == Other.Z && W == Other.W; }
};

// One light of the scene and the sphere that marks its position; both objects belong to the scene.
struct TGLSceneLightInfo {
  TGLLightSource* Light = nullptr;
  TGLSphere* Sphere = nullptr;
};

// The tool in the spindle as the 3D view draws it.
struct TGLSceneToolInfo {
  bool Visible = false;
  bool ShowAxes = false;
  TNGCToolInfo Info;
  TGLSceneToolInfoMode Mode = sctm_UseInfo;
  float LaserBeamHeight = 0;

  void Init();
  void Assign(const TGLSceneToolInfo& Source);
  // Visible, ShowAxes and Mode equal, the tool records equal, LaserBeamHeight numerically equal.
  bool IsEqualTo(const TGLSceneToolInfo& Other) const;
};

// The machine kinematics that the 3D view follows. Init gives a plain three-axis machine.
struct TGLSceneKinematicsInfo {
  TKinematicsModel Model = km_Trivial;
  bool XAxisEnabled = true, YAxisEnabled = true, ZAxisEnabled = true;
  bool AAxisEnabled = false, BAxisEnabled = false, CAxisEnabled = false;
  TGLSceneAxisType XAxisType = gsat_Linear, YAxisType = gsat_Linear, ZAxisType = gsat_Linear;
  TGLSceneAxisType AAxisType = gsat_RotaryFree, BAxisType = gsat_RotaryFree, CAxisType = gsat_RotaryFree;
  bool AAxisConvention = false;
  TGLSceneAxisOriginMode AAxisOriginMode = gsao_Custom;
  double AAxisOriginX = 0, AAxisOriginY = 0, AAxisOriginZ = 0;
  int32_t AAxisParallelTo = 0;
  bool BAxisConvention = false;
  TGLSceneAxisOriginMode BAxisOriginMode = gsao_Custom;
  double BAxisOriginX = 0, BAxisOriginY = 0, BAxisOriginZ = 0;
  int32_t BAxisParallelTo = 0;
  bool CAxisConvention = false;
  TGLSceneAxisOriginMode CAxisOriginMode = gsao_Custom;
  double CAxisOriginX = 0, CAxisOriginY = 0, CAxisOriginZ = 0;
  int32_t CAxisParallelTo = 0;
  TVector4f H;  // head offset of the single tilting heads (models 20, 21)
  TVector4f J;  // head offset of the head-on-head models 40 to 43

  void Init() { *this = TGLSceneKinematicsInfo{}; }
  void Assign(const TGLSceneKinematicsInfo& Source) { *this = Source; }
  // Every field equal: Booleans, enumerations, integers and the model byte exactly, numbers numerically.
  bool IsEqualTo(const TGLSceneKinematicsInfo& Other) const;
};

// One sample of the machine as the 3D view draws it.
struct TGLSceneAxesPositions {
  double X = 0, Y = 0, Z = 0;     // linear joints, millimetres
  double A = 0, B = 0, C = 0;     // rotary joints, degrees
  double OX = 0, OY = 0, OZ = 0;  // current work origin
  double TX = 0, TY = 0, TZ = 0;  // tool offset vector
  bool ToolVisible = false;

  void Init() { *this = TGLSceneAxesPositions{}; }
  void Assign(const TGLSceneAxesPositions& Source) { *this = Source; }
  // The twelve numbers numerically equal and ToolVisible equal.
  bool IsEqualTo(const TGLSceneAxesPositions& Other) const;
};

// Raised by the scene frame to pull the current positions and tool information from its owner, which fills both.
using TGLSceneUpdatePositionsAndToolInfoEvent =
    std::function<void(QObject* Sender, TGLSceneAxesPositions& Positions, TGLSceneToolInfo& ToolInfo)>;
