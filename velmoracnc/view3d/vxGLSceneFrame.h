// The 3D view of the operator's panel, without its window: one scene with its camera and lights and the object tree
// in which the machine model, the workpiece model, the tool, the tool path, the machine and work origins, the grid,
// the work-extents box, the joint-limits box, the rotary-axis guides and the 3D-scan data are drawn.
//
// The frame owns the virtual machine manager (which builds the machine under MachineRoot) and a tool-path manager
// (which collects tool-path lines on the compile-runtime thread and hands them over); both reach the frame through
// the scene interface IGLScene, served by a small link object that outlives the frame in their hands and does nothing
// once the frame is gone. The project manager sees the frame as IGLSceneFrame.
//
// Settings are batched: a property write inside BeginUpdate / EndUpdate only stores its value, and the decorations
// (origin markers, background, work extents, tool colours, grid, joint limits, workpiece material and place) are
// rebuilt once when the outermost EndUpdate closes (vxGLSceneFrameRebuild.cpp). The rebuild does nothing while the
// viewer has no rendering context or the frame is hidden; the window that embeds the frame (IGLSceneFrameHost,
// view3d/ui) answers both, so the logic runs and is tested headless.
//
// Threads: everything runs on the main thread except SetToolPath, which another thread may call through the scene
// interface: the call is handed to the main thread and waits there until the line set is installed.
#pragma once

#include "vxGLCamera.h"
#include "vxGLHUDObjects.h"
#include "vxGLLineSetObject.h"
#include "vxGLMeshUtils.h"
#include "vxGLPrimitives.h"
#include "vxGLScene.h"
#include "vxGLSceneFrameHost.h"
#include "vxGLSceneLines.h"
#include "vxGLSceneTypes.h"
#include "vxIGLScene.h"
#include "vxIGLSceneFrame.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <glm/vec3.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QThread;
class TGLOriginArrows;
class TGLSceneFrameLink;
class TToolPathManager;
class TVMGeometryLink;
class TVMManager;

// The objects of the frame's tree, by their names (other parts of the 3D view move and fill them directly).
struct TGLSceneFrameObjects {
  // Root objects, in this order: SceneBackground, World, Lights, Camera (then the HUD texts the frame creates).
  TGLHUDSprite* SceneBackground = nullptr;
  TGLDummyCube* World = nullptr;
  TGLDummyCube* Lights = nullptr;
  TGLCamera* Camera = nullptr;

  // Children of World, in this order.
  TGLDummyCube* CameraTarget = nullptr;
  TGLDummyCube* BoundingCube = nullptr;
  TGLDummyCube* MachineRoot = nullptr;
  TGLDummyCube* GridRoot = nullptr;
  TGLFlatText* GridText = nullptr;
  TGLSceneLines* GridExtents = nullptr;
  TGLXYZGrid* Grid = nullptr;
  TGLDummyCube* ToolPathRoot = nullptr;
  TGLDummyCube* ToolPathM = nullptr;
  TGLDummyCube* ToolPathS = nullptr;
  TGLDummyCube* ToolPathSet = nullptr;  // [tool path], MCSRoot, WCSRoot, WorkExtentsRoot, Model
  TGLDummyCube* MCSRoot = nullptr;
  TGLSceneLines* MCSOriginLines = nullptr;
  TGLDummyCube* MCSOriginArrows = nullptr;
  TGLSphere* ArrowsStartPoint = nullptr;
  TGLArrowLine* ArrowLineX = nullptr;
  TGLArrowLine* ArrowLineY = nullptr;
  TGLArrowLine* ArrowLineZ = nullptr;
  TGLDummyCube* WCSRoot = nullptr;
  TGLDisk* WCSOriginDisk = nullptr;
  TGLSceneLines* WCSOriginLines = nullptr;
  TGLDummyCube* WorkExtentsRoot = nullptr;
  TGLCube* WorkExtentsCube = nullptr;
  TGLDummyCube* RotaryGuideRoot = nullptr;
  TGLDummyCube* RotaryGuideM = nullptr;
  TGLDummyCube* RotaryGuideS = nullptr;
  TGLDummyCube* JointsRoot = nullptr;
  TGLSceneLines* JointsLimits = nullptr;
  TGLSceneLines* JointsLimitsEdges = nullptr;
  TGLDummyCube* ScanRoot = nullptr;
  TGLFreeForm* ScanMesh = nullptr;
  TGLPoints* ScanPoints = nullptr;
  TGLSceneLines* ScanArea = nullptr;
  TGLDummyCube* ToolRoot = nullptr;
  TGLDummyCube* ToolM = nullptr;
  TGLDummyCube* ToolS = nullptr;
  TGLDirectOpenGL* GLDirectOpenGL = nullptr;

  // The tool shapes under ToolS, one group per tool type (in the order of the tool types), then the scan head and the
  // axes marker.
  TGLDummyCube* ToolGeneric = nullptr;
  TGLCylinder* ToolGenericNeedle = nullptr;
  TGLCylinder* ToolGenericBarrel = nullptr;  // child of the needle
  TGLPoints* ToolGenericTip = nullptr;
  TGLDummyCube* ToolFlatEndMill = nullptr;
  TGLCylinder* ToolFlatEndMillBody = nullptr;
  TGLPoints* ToolFlatEndMillTip = nullptr;
  TGLDummyCube* ToolBallNoseEndMill = nullptr;
  TGLSphere* ToolBallNoseEndMillHead = nullptr;
  TGLCylinder* ToolBallNoseEndMillBody = nullptr;  // child of the head
  TGLPoints* ToolBallNoseEndMillTip = nullptr;
  TGLDummyCube* ToolDrill = nullptr;
  TGLCylinder* ToolDrillNeedle = nullptr;
  TGLCylinder* ToolDrillBarrel = nullptr;  // child of the needle
  TGLPoints* ToolDrillTip = nullptr;
  TGLDummyCube* ToolProbe = nullptr;
  TGLSphere* ToolProbeStylusBall = nullptr;
  TGLCylinder* ToolProbeStylusStem = nullptr;
  TGLCylinder* ToolProbeStylusCup = nullptr;
  TGLCylinder* ToolProbeBarrel = nullptr;
  TGLCylinder* ToolProbeBody = nullptr;
  TGLPoints* ToolProbeTip = nullptr;
  TGLDummyCube* ToolSaw = nullptr;
  TGLCylinder* ToolSawShaft = nullptr;
  TGLCylinder* ToolSawDisk = nullptr;       // child of the shaft
  TGLSceneLines* ToolSawDiskTop = nullptr;  // children of the disk
  TGLSceneLines* ToolSawDiskBottom = nullptr;
  TGLPoints* ToolSawTip = nullptr;
  TGLDummyCube* ToolLathe = nullptr;
  TGLDummyCube* ToolPlasma = nullptr;
  TGLCylinder* ToolPlasmaNeedle = nullptr;
  TGLCylinder* ToolPlasmaNeedleHead = nullptr;
  TGLCylinder* ToolPlasmaNeedleBody = nullptr;
  TGLCylinder* ToolPlasmaBarrel = nullptr;
  TGLPoints* ToolPlasmaTip = nullptr;
  TGLDummyCube* ToolDragKnife = nullptr;
  TGLDummyCube* ToolLaser = nullptr;
  TGLDummyCube* ToolWaterjet = nullptr;
  TGLDummyCube* ToolScanAnalog = nullptr;
  TGLSceneLines* ToolScanAnalogBeam = nullptr;
  TGLFreeFormSharpEdges* ToolScanAnalogModel = nullptr;
  TGLPoints* ToolScanAnalogTip = nullptr;
  TGLDummyCube* TCPAxesReference = nullptr;

  // Under Lights.
  std::array<TGLLightSource*, 4> Light{};
  std::array<TGLSphere*, 4> LightSphere{};
};

class TGLSceneFrame : public QObject, public IGLSceneFrame {
  Q_OBJECT

 public:
  // The delay of the rebuild that follows a resize (and a change of the origin-arrows overlay), milliseconds.
  static constexpr int ResizeRebuildDelayMs = 50;
  // Period of the update timer, milliseconds.
  static constexpr int UpdateTimerIntervalMs = 50;

  // Host: the window that embeds the frame (not owned; it outlives the frame); nullptr: a headless host of the frame's
  // own (no rendering context, hidden). The frame runs one rebuild at the end of its construction, which does nothing
  // until there is a context and the frame is shown.
  explicit TGLSceneFrame(IGLSceneFrameHost* Host = nullptr,
                         const TGLSceneFrameOptions& Options = TGLSceneFrameOptions::FromEnvironment(),
                         QObject* Parent = nullptr);
  ~TGLSceneFrame() override;
  TGLSceneFrame(const TGLSceneFrame&) = delete;
  TGLSceneFrame& operator=(const TGLSceneFrame&) = delete;

  // ---- The scene interface (also reached through SceneInterface) ----

  // When the camera's distance to its target changed, the near plane moves to a thousandth of it.
  void AdjustNearPlaneBias();
  // Opens a batched update (and the scene's own update bracket).
  void BeginUpdate() override;
  // Closes one; the outermost close rebuilds the decorations. Unbalanced: does nothing.
  void EndUpdate() override;
  // Shows Lines as the tool path (the frame owns it from now on), or nothing with nullptr; the line set shown before
  // is removed and freed. Main thread; other threads go through SceneInterface().
  void SetToolPath(std::unique_ptr<TGLLines> Lines);
  // Fits the visible scene into the view from a fixed direction and keeps the origin markers' size on the screen.
  void ZoomToFit(TGLZoomMode Mode);
  // The scene interface the managers hold: safe to keep after the frame is gone (it then does nothing), and callable
  // from any thread for SetToolPath (a blocking hand-over to the main thread).
  const std::shared_ptr<TGLSceneFrameLink>& SceneInterface() const { return FLink; }

  // ---- Models and camera ----

  void Clear() { ClearModel(); }
  void ClearModel() override;
  // Reads the workpiece mesh (OBJ, STL, VMG, VMGC) with its sharp edges; a file that cannot be read leaves the model
  // cleared.
  void LoadModel(const QString& FileName) override;
  bool ModelAvailable() override { return FModelAvailable; }
  void LoadScanAnalogModel(const QString& FileName);
  void LoadMachine(const QString& FileName);
  // The camera and its target as a view record (always active).
  TGLSceneCameraViewInfo GetCameraViewInfo() const;
  // Puts camera and target where the record says (an inactive record changes nothing); the origin markers keep their
  // size on the screen.
  void SetCameraViewInfo(const TGLSceneCameraViewInfo& Info);
  TGLSceneViewMode ViewMode() const { return FViewMode; }
  void SetViewMode(TGLSceneViewMode Value);

  // ---- Input of the viewer (vxGLSceneFrameInput.cpp) ----

  // Gesture identifiers of the gesture handler.
  static constexpr int GestureZoom = 259;
  static constexpr int GesturePan = 260;

  // Mouse positions are the viewer's pixels, Y down; Buttons are the buttons held after the event, Modifiers the keys.
  void GLSceneViewerMouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y);
  void GLSceneViewerMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Modifiers, int X, int Y);
  void GLSceneViewerMouseUp();
  void GLSceneViewerMouseWheel(Qt::KeyboardModifiers Modifiers, int WheelDelta);
  // A touch gesture: its identifier (GestureZoom, GesturePan), whether it begins, its location (viewer pixels) and
  // the distance of the fingers; true when handled.
  bool GLSceneViewerGesture(int GestureID, bool Begin, const QPoint& Location, int Distance);
  // The camera's distance to its target becomes Factor times the old one; the origin markers scale with it.
  void ZoomStep(float Factor);
  // Slides camera and target by pixel deltas (dX = previous X - current X, dY likewise, Y down).
  void PanStep(int DX, int DY);

  // ---- Update cycle ----

  // The 50 ms timer of the update cycle; disabled at creation, the main window enables it.
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // One tick of the update cycle: labels, positions, and the rebuild that a resize left pending once its delay passed.
  void UpdateTimerTimer();
  // Pulls positions and tool information from the owner and, when either changed or ForceUpdate is set, places the
  // machine, the tool and the work origin by the kinematics model and repaints (vxGLSceneFramePositions.cpp).
  void UpdatePositions(bool ForceUpdate);
  // The tip marker of the shape drawn for the current tool (the scan head's in scan mode); nullptr for a tool type
  // whose shape has none.
  TGLPoints* CurrentToolTip() const;
  // The window was resized: the background now, the decorations 50 ms after the last resize.
  void Resizing();
  // The viewer drew a frame.
  void GLSceneViewerAfterRender();

  // ---- Parts ----

  TGLScene& Scene() { return FGLScene; }
  const TGLSceneFrameObjects& Objects() const { return FObjects; }
  IGLSceneFrameHost& Host() const { return *FHost; }
  TVMManager& VMManager() const { return *FVMManager; }
  IVMGeometry* VMGeometry() override;
  TToolPathManager* ToolPathManager() override { return FToolPathManager.get(); }
  TGLFreeFormSharpEdges* Model() const { return FModel; }
  // The line set drawn as the tool path; nullptr when none.
  TGLLineSetObject* ToolPath() const { return FToolPath; }
  // The origin-arrows overlay; nullptr when the machine or the command line rules it out.
  TGLOriginArrows* OriginArrows() const { return FOriginArrows; }
  TGLHUDText* UserMessageHud() const { return FUserMessageHud; }
  TGLHUDText* WorkExtentsHudTextWidth() const { return FWorkExtentsHudTextWidth; }
  TGLHUDText* WorkExtentsHudTextHeight() const { return FWorkExtentsHudTextHeight; }
  TGLHUDText* WorkExtentsHudTextDepth() const { return FWorkExtentsHudTextDepth; }
  const std::shared_ptr<TGLMaterialLibrary>& ScanMeshMaterialLibrary() const { return FScanMeshMaterialLibrary; }
  int UpdateCount() const { return FUpdateCount; }
  // Rebuilds that ran (a skipped one does not count).
  int RebuildCount() const { return FRebuildCount; }

  // ---- Properties ----

  TGLAntiAliasing AntiAliasing() const;
  void SetAntiAliasing(TGLAntiAliasing Value);
  TColor AxisTextColor() const { return FAxisTextColor; }
  void SetAxisTextColor(TColor Value) { SetBatched(FAxisTextColor, Value); }
  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor Value);
  int BackgroundGradientLuminance() const { return FBackgroundGradientLuminance; }
  void SetBackgroundGradientLuminance(int Value);
  const QString& BackgroundImageFileName() const { return FBackgroundImageFileName; }
  void SetBackgroundImageFileName(const QString& Value);
  bool FollowTool() const { return FFollowTool; }
  void SetFollowTool(bool Value);
  TColor GridColor() const { return FGridColor; }
  void SetGridColor(TColor Value) { SetBatched(FGridColor, Value); }
  double GridSize() const { return FGridSize; }
  void SetGridSize(double Value) { SetBatched(FGridSize, Value); }
  int GridTransparency() const { return FGridTransparency; }
  void SetGridTransparency(int Value);
  bool GridVisible() const { return FGridVisible; }
  void SetGridVisible(bool Value) { SetBatched(FGridVisible, Value); }
  double GridZPosition() const { return FGridZPosition; }
  void SetGridZPosition(double Value) { SetBatched(FGridZPosition, Value); }
  TColor JointsLimitsColor() const { return FJointsLimitsColor; }
  void SetJointsLimitsColor(TColor Value) { SetBatched(FJointsLimitsColor, Value); }
  bool JointsLimitsVisible() const { return FJointsLimitsVisible; }
  void SetJointsLimitsVisible(bool Value) { SetBatched(FJointsLimitsVisible, Value); }
  const TGLSceneKinematicsInfo& KinematicsInfo() const { return FKinematicsInfo; }
  void SetKinematicsInfo(const TGLSceneKinematicsInfo& Value);
  bool MachineAvailable() const;
  int MachineTransparency() const;
  void SetMachineTransparency(int Value);
  bool MachineVisible() const;
  void SetMachineVisible(bool Value);
  bool MCSOriginVisible() const { return FMCSOriginVisible; }
  void SetMCSOriginVisible(bool Value) { SetBatched(FMCSOriginVisible, Value); }
  TColor ModelColor() const { return FModelColor; }
  void SetModelColor(TColor Value);
  double ModelOriginX() const { return FModelOriginX; }
  void SetModelOriginX(double Value) { SetBatched(FModelOriginX, Value); }
  double ModelOriginY() const { return FModelOriginY; }
  void SetModelOriginY(double Value) { SetBatched(FModelOriginY, Value); }
  double ModelOriginZ() const { return FModelOriginZ; }
  void SetModelOriginZ(double Value) { SetBatched(FModelOriginZ, Value); }
  int ModelTransparency() const { return FModelTransparency; }
  void SetModelTransparency(int Value);
  bool ModelVisible() const;
  void SetModelVisible(bool Value);
  TGLSceneNuanceMode NuanceMode() const { return FNuanceMode; }
  void SetNuanceMode(TGLSceneNuanceMode) {}  // kept, without effect
  TGLSceneUpdatePositionsAndToolInfoEvent OnUpdatePositionsAndToolInfo;
  int OnUpdatePositionsAndToolInfoDone() const { return FOnUpdatePositionsAndToolInfoDone; }
  TGLOriginArrowsMode OriginArrowsMode() const;
  void SetOriginArrowsMode(TGLOriginArrowsMode Value);
  double OriginArrowsOffsetX() const;
  void SetOriginArrowsOffsetX(double Value);
  double OriginArrowsOffsetY() const;
  void SetOriginArrowsOffsetY(double Value);
  bool RotaryGuideAVisible() const { return FRotaryGuideAVisible; }
  void SetRotaryGuideAVisible(bool Value) { SetBatched(FRotaryGuideAVisible, Value); }
  bool RotaryGuideBVisible() const { return FRotaryGuideBVisible; }
  void SetRotaryGuideBVisible(bool Value) { SetBatched(FRotaryGuideBVisible, Value); }
  bool RotaryGuideCVisible() const { return FRotaryGuideCVisible; }
  void SetRotaryGuideCVisible(bool Value) { SetBatched(FRotaryGuideCVisible, Value); }
  bool ScanAnalogModelAvailable() const { return FScanAnalogModelAvailable; }
  TGLSceneShaderMode ShaderMode() const;
  void SetShaderMode(TGLSceneShaderMode Value);
  bool TCPAxesReferenceVisible() const { return FTCPAxesReferenceVisible; }
  void SetTCPAxesReferenceVisible(bool Value) { SetBatched(FTCPAxesReferenceVisible, Value); }
  TColor TCPAxesReferenceXColor() const { return FTCPAxesReferenceXColor; }
  void SetTCPAxesReferenceXColor(TColor Value);
  TColor TCPAxesReferenceYColor() const { return FTCPAxesReferenceYColor; }
  void SetTCPAxesReferenceYColor(TColor Value);
  float TCPAxesReferenceXSize() const { return FTCPAxesReferenceXSize; }
  void SetTCPAxesReferenceXSize(float Value);
  float TCPAxesReferenceYSize() const { return FTCPAxesReferenceYSize; }
  void SetTCPAxesReferenceYSize(float Value);
  TColor ToolColor() const { return FToolColor; }
  void SetToolColor(TColor Value) { SetBatched(FToolColor, Value); }
  bool ToolDirectionVectorVisible() const { return FToolDirectionVectorVisible; }
  void SetToolDirectionVectorVisible(bool Value) { SetBatched(FToolDirectionVectorVisible, Value); }
  TColor ToolTipColor() const { return FToolTipColor; }
  void SetToolTipColor(TColor Value) { SetBatched(FToolTipColor, Value); }
  int ToolTipSize() const { return FToolTipSize; }
  void SetToolTipSize(int Value) { SetBatched(FToolTipSize, Value); }
  int ToolTransparency() const { return FToolTransparency; }
  void SetToolTransparency(int Value);
  bool ToolVisible() const { return FToolVisible; }
  void SetToolVisible(bool Value) { SetBatched(FToolVisible, Value); }
  const QString& UserMessage() const { return FUserMessage; }
  void SetUserMessage(const QString& Value) override;
  TColor UserMessageTextColor() const { return FUserMessageTextColor; }
  void SetUserMessageTextColor(TColor Value);
  bool WCSOriginVisible() const { return FWCSOriginVisible; }
  void SetWCSOriginVisible(bool Value) { SetBatched(FWCSOriginVisible, Value); }
  bool WorkExtentsAvailable() const;
  double WorkExtentsMaxX() const { return FWorkExtentsMaxX; }
  void SetWorkExtentsMaxX(double Value) { SetBatched(FWorkExtentsMaxX, Value); }
  double WorkExtentsMaxY() const { return FWorkExtentsMaxY; }
  void SetWorkExtentsMaxY(double Value) { SetBatched(FWorkExtentsMaxY, Value); }
  double WorkExtentsMaxZ() const { return FWorkExtentsMaxZ; }
  void SetWorkExtentsMaxZ(double Value) { SetBatched(FWorkExtentsMaxZ, Value); }
  double WorkExtentsMinX() const { return FWorkExtentsMinX; }
  void SetWorkExtentsMinX(double Value) { SetBatched(FWorkExtentsMinX, Value); }
  double WorkExtentsMinY() const { return FWorkExtentsMinY; }
  void SetWorkExtentsMinY(double Value) { SetBatched(FWorkExtentsMinY, Value); }
  double WorkExtentsMinZ() const { return FWorkExtentsMinZ; }
  void SetWorkExtentsMinZ(double Value) { SetBatched(FWorkExtentsMinZ, Value); }
  bool WorkExtentsVisible() const { return FWorkExtentsVisible; }
  void SetWorkExtentsVisible(bool Value);
  double XMaxLimit() const { return FXMaxLimit; }
  void SetXMaxLimit(double Value) { SetBatched(FXMaxLimit, Value); }
  double XMinLimit() const { return FXMinLimit; }
  void SetXMinLimit(double Value) { SetBatched(FXMinLimit, Value); }
  double YMaxLimit() const { return FYMaxLimit; }
  void SetYMaxLimit(double Value) { SetBatched(FYMaxLimit, Value); }
  double YMinLimit() const { return FYMinLimit; }
  void SetYMinLimit(double Value) { SetBatched(FYMinLimit, Value); }
  double ZMaxLimit() const { return FZMaxLimit; }
  void SetZMaxLimit(double Value) { SetBatched(FZMaxLimit, Value); }
  double ZMinLimit() const { return FZMinLimit; }
  void SetZMinLimit(double Value) { SetBatched(FZMinLimit, Value); }
  // Lights 0..3 (Light01 .. Light04); another index reads false and ignores writes.
  bool LightEnabled(int Index) const;
  void SetLightEnabled(int Index, bool Value);
  bool LightSphereVisible(int Index) const;
  void SetLightSphereVisible(int Index, bool Value);

 private:
  // Closes a batch on every way out.
  class TBatch {
   public:
    explicit TBatch(TGLSceneFrame& F) : FF(F) { FF.BeginUpdate(); }
    ~TBatch() { FF.EndUpdate(); }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

   private:
    TGLSceneFrame& FF;
  };

  // A batched write: nothing when the value is unchanged (numbers compare numerically, so NaN is always a change),
  // otherwise stored inside a batch.
  template <class T>
  void SetBatched(T& Field, const T& Value) {
    if (Field == Value) return;
    TBatch batch(*this);
    Field = Value;
  }

  // The form: every object of the tree (vxGLSceneFrameTree.cpp).
  void CreateObjectTree();
  void CreateToolShapes();
  void SetupLights();

  // The rebuild (vxGLSceneFrameRebuild.cpp).
  void RebuildScene();
  void RebuildOriginMarkers();
  void RebuildWorkExtents();
  void RebuildToolAppearance();
  void RebuildGrid();
  void RebuildJointsLimits();
  void UpdateBackground();
  void ShowBackgroundPicture();
  void ApplyModelMaterial();
  void UpdateWorkExtentsLabels();

  // The placement by kinematics model (vxGLSceneFramePlacement.cpp): RotaryGuideS under the root its model needs,
  // then the routine of the model, which may negate rotary values in Working and ends with the tool.
  void AttachRotaryGuideS();
  void PlaceByKinematicsModel(TGLSceneAxesPositions& Working);
  // The tool (vxGLSceneFrameToolGeometry.cpp): the current shape sized from the tool record and moved by -V from its
  // carrier (the scan head by +V), its tip TipOffset above the shape's origin.
  void UpdateToolGeometry(const TGLSceneAxesPositions& Working, const glm::dvec3& V, double TipOffset);
  void SelectToolShape(const TGLSceneAxesPositions& Working);
  void BuildSawDiskOutline(TGLCylinder& Disk, TGLSceneLines& TopLines, TGLSceneLines& BottomLines, float Grow);
  // The resize delay of a delayed write (and of Resizing).
  void ScheduleDelayedRebuild();
  // The scale of the three origin markers (they keep their size on the screen while the camera's distance changes).
  void ScaleOriginMarkers(float Scale);

  IGLSceneFrameHost* FHost;
  std::unique_ptr<IGLSceneFrameHost> FOwnHost;  // the headless host when none was given
  TGLSceneFrameOptions FOptions;
  std::shared_ptr<TGLSceneFrameLink> FLink;
  TGLScene FGLScene;
  TGLSceneFrameObjects FObjects;
  std::shared_ptr<TGLMaterialLibrary> FScanMeshMaterialLibrary;
  QTimer FUpdateTimer;

  TGLBitmapFontPtr FAxisBitmapFont;
  TGLBitmapFontPtr FGridBitmapFont;
  TGLBitmapFontPtr FUserMessageHudBitmapFont;
  TGLBitmapFontPtr FWorkExtentsBitmapFont;
  TGLHUDText* FUserMessageHud = nullptr;
  TGLHUDText* FWorkExtentsHudTextDepth = nullptr;
  TGLHUDText* FWorkExtentsHudTextHeight = nullptr;
  TGLHUDText* FWorkExtentsHudTextWidth = nullptr;
  TGLOriginArrows* FOriginArrows = nullptr;
  TGLFreeFormSharpEdges* FModel = nullptr;
  TGLLineSetObject* FToolPath = nullptr;
  std::unique_ptr<TVMManager> FVMManager;
  std::unique_ptr<TVMGeometryLink> FVMGeometry;  // over FVMManager
  std::unique_ptr<TToolPathManager> FToolPathManager;

  TColor FAxisTextColor = 0xFFFFFF;
  TColor FBackgroundColor = 0;
  int FBackgroundGradientLuminance = 0;
  bool FBackgroundHasChanged = true;
  QString FBackgroundImageFileName;
  uint32_t FBackgroundImageHash = 0;
  // The sprite holds the picture whose hash is FBackgroundImageHash (not a gradient, not a failed load).
  bool FBackgroundImageLoaded = false;
  float FDistanceToTarget = 0;
  bool FFollowTool = false;
  TColor FGridColor = clNone;
  double FGridSize = 0;
  int FGridTransparency = 50;
  bool FGridVisible = true;
  double FGridZPosition = 0;
  TColor FJointsLimitsColor = clNone;
  bool FJointsLimitsVisible = false;
  TGLSceneKinematicsInfo FKinematicsInfo;
  std::vector<TGLSceneLightInfo> FLightsInfo;
  bool FMCSOriginVisible = true;
  bool FModelAvailable = false;
  int FMDX = 0, FMDY = 0;  // the last mouse position
  QPoint FTouchPanLocation;
  int FTouchZoomDelta = 0;
  bool FTouchZoomDeltaActive = false;
  TColor FModelColor = 0x808080;
  double FModelOriginX = 0, FModelOriginY = 0, FModelOriginZ = 0;
  int FModelTransparency = 0;
  bool FNeedResizingActions = false;
  int64_t FNeedResizingElapsedTime = 0;  // milliseconds of the program's monotonic clock
  TGLSceneNuanceMode FNuanceMode = scnm_None;
  int FOnUpdatePositionsAndToolInfoDone = 0;
  TGLSceneAxesPositions FPositions;
  TVector4f FVOriginDisk;  // the offsets the work-origin disk was last placed by
  bool FRotaryGuideAVisible = false, FRotaryGuideBVisible = false, FRotaryGuideCVisible = false;
  bool FScanAnalogModelAvailable = false;
  bool FTCPAxesReferenceVisible = false;
  TColor FTCPAxesReferenceXColor = clNone, FTCPAxesReferenceYColor = clNone;
  float FTCPAxesReferenceXSize = 1.5f, FTCPAxesReferenceYSize = 1.5f;
  TColor FToolColor = clNone;
  bool FToolDirectionVectorVisible = false;
  TGLSceneToolInfo FToolInfo;
  TColor FToolTipColor = clNone;
  int FToolTipSize = -1;
  int FToolTransparency = 100;
  bool FToolVisible = true;
  int FUpdateCount = 0;
  QString FUserMessage;
  TColor FUserMessageTextColor = 0xFFFFFF;
  TGLSceneViewMode FViewMode = scvm_ISO;
  bool FWCSOriginVisible = true;
  double FWorkExtentsMaxX = 0, FWorkExtentsMaxY = 0, FWorkExtentsMaxZ = 0;
  double FWorkExtentsMinX = 0, FWorkExtentsMinY = 0, FWorkExtentsMinZ = 0;
  bool FWorkExtentsVisible = false;
  double FXMaxLimit = 0, FXMinLimit = 0, FYMaxLimit = 0, FYMinLimit = 0, FZMaxLimit = 0, FZMinLimit = 0;

  int FRebuildCount = 0;
  bool FDestroying = false;
};

// The scene interface of a frame, as the managers hold it. Every operation but SetToolPath belongs to the main thread
// (a call from another thread is refused with a warning). Once the frame is gone, every call does nothing (a line set
// handed over is freed).
class TGLSceneFrameLink final : public IGLScene, public std::enable_shared_from_this<TGLSceneFrameLink> {
 public:
  explicit TGLSceneFrameLink(TGLSceneFrame* Frame);
  void AdjustNearPlaneBias() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  // On the main thread: installed at once. On another thread: handed to the main thread, waiting until it ran there
  // (the main thread must be serving its events); the caller must hold no lock the main thread may wait for.
  void SetToolPath(std::unique_ptr<TGLLines> Lines) override;
  void ZoomToFit(TGLZoomMode Mode) override;

  // Hand-overs from other threads waiting for the main thread now.
  int PendingHandOvers() const { return FPendingHandOvers.load(); }
  // The frame is going (main thread): from now on every call does nothing.
  void Detach() { FFrame = nullptr; }

 private:
  // The frame on the main thread; nullptr (after a warning for What) elsewhere or when it is gone.
  TGLSceneFrame* MainThreadFrame(const char* What) const;

  TGLSceneFrame* FFrame;  // read and written on the main thread only
  QThread* FMainThread;
  std::atomic<int> FPendingHandOvers{0};
};
