// The 3D view as the operator sees it after analysing a program: the scene frame's window with the gantry sample
// machine, its travel as grid and joint limits, the program's work extents, a gradient background, and the tool path
// of examples/sample.ngc, generated on the project manager's compile-runtime thread and handed over from there. For the
// drawing test and the screenshot tool (both need an application object with widgets first).
#pragma once

#include "ProjectManagerTestSupport.h"  // ServeUntil, TFakeCNCManager, SetThreeAxisMachine
#include "vxGLLineSetObject.h"
#include "vxGLSceneFrameView.h"
#include "vxToolPathManager.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TSceneFrameSample {
 public:
  // The feed moves (tools 0 and 1) are drawn in this colour (green, red in the low byte), the rapids in red.
  static constexpr TColor FeedColor = 0x00FF00;
  static constexpr TColor RapidColor = 0x0000FF;

  TSceneFrameSample() {
    SetThreeAxisMachine(Manager.Settings);
    const QString root = FDir.path() + QStringLiteral("/machine/");
    for (const char* sub : {"run", "macros", "media"}) QDir().mkpath(root + QLatin1String(sub));
    Manager.Path = root;
    Manager.RunPath = root + QStringLiteral("run/");
    Manager.MacrosPath = root + QStringLiteral("macros/");
    Manager.MediaPath = root + QStringLiteral("media/");
    Manager.Parameters = &Parameters;
    Manager.Tools = &Tools;
    // The sample program's tool: a 6 mm flat end mill in slot 1.
    const int32_t tool = Tools.Add();
    Tools.SetToolID(tool, 1);
    Tools.SetSlotID(tool, 1);
    Tools.SetDiameter(tool, 6);
    Tools.SetOffsetZ(tool, 35);
    Tools.SetToolType(tool, ngctty_FlatEndMill);
    Manager.Program.PathLineSize = 20;  // two pixels
    Manager.Program.Toolxx0Color = FeedColor;
    Manager.Program.Toolxx1Color = FeedColor;
    // M6 calls the machine's tool-change macro; this machine changes tools by hand.
    WriteBytes(Manager.MacrosPath + QStringLiteral("tool_change.ngc"), "M99\n");
    Manager.Program.RapidMoveColor = RapidColor;

    // The overlay of origin arrows is drawn whatever the test machine reports.
    TGLSceneFrameOptions options;
    View = std::make_unique<TGLSceneFrameView>(nullptr, options);
    View->setWindowTitle(QStringLiteral("3D scene frame"));
  }
  ~TSceneFrameSample() {
    Project.reset();  // it works with the frame's tool-path manager
    View.reset();
  }

  TGLSceneFrame& F() const { return View->Frame(); }

  // Once the window is shown (the frame rebuilds nothing before): the machine, its travel and the decorations.
  void SetUpScene() {
    TGLSceneFrame& f = F();
    f.BeginUpdate();
    f.LoadMachine(QStringLiteral(VX_SAMPLE_MACHINES_DIR "/gantry_xyz/vm.xml"));
    f.SetShaderMode(scsm_Phong);
    f.SetMachineTransparency(100);
    // The gantry's travel: the table from X -40 to 640 and Y -30 to 430, its top at Z -150.
    f.SetXMinLimit(-40);
    f.SetXMaxLimit(640);
    f.SetYMinLimit(-30);
    f.SetYMaxLimit(430);
    f.SetZMinLimit(-150);
    f.SetZMaxLimit(60);
    f.SetGridSize(20);
    f.SetGridColor(0xC0C0C0);
    f.SetGridTransparency(40);
    f.SetGridZPosition(-149);
    f.SetJointsLimitsColor(0x00FFFF);  // yellow
    f.SetJointsLimitsVisible(true);
    // The program's box: X and Y 0 to 50, Z -3 to 20.
    f.SetWorkExtentsMinX(0);
    f.SetWorkExtentsMaxX(50);
    f.SetWorkExtentsMinY(0);
    f.SetWorkExtentsMaxY(50);
    f.SetWorkExtentsMinZ(-3);
    f.SetWorkExtentsMaxZ(20);
    f.SetWorkExtentsVisible(true);
    f.SetAxisTextColor(0xFFFFFF);
    f.SetBackgroundColor(0x3A2E26);
    f.SetBackgroundGradientLuminance(60);
    f.SetMCSOriginVisible(true);
    f.SetWCSOriginVisible(true);
    f.EndUpdate();
  }

  // Analyses examples/sample.ngc with the project manager attached to the frame; false with the last message.
  bool AnalyseSample(QString* Message) {
    Project = std::make_unique<TProjectManager>(Manager);
    Project->OnCompileMessage = [this](TProjectManager*, int32_t, int32_t, int32_t, const QString&,
                                       const QString& Msg) { LastMessage = Msg; };
    Project->OnGCodeGetSources = [this](TProjectManager*, QString& Code) { Code = Editor; };
    Project->OnGCodeSetSources = [this](TProjectManager*, const TTextPieces& Code) { Editor = Code.Joined(); };
    Project->SetGLSceneFrame(&F());
    Project->CoreCompileRuntimeResume();
    PumpUntil([this] { return Project->CompileRuntimeState() != crtsInit; });
    Project->Load(QStringLiteral(VX_EXAMPLES_DIR "/sample.ngc"));
    const bool ok = Project->CompileProgramForAnalysis(tpmd_ModelTool);
    if (Message) *Message = LastMessage;
    return ok;
  }

  // The camera from the front right above the program's box, close enough for the path to show its shape, with the
  // table, the spindle and a corner of the travel around it.
  void LookAtThePath() {
    TGLSceneCameraViewInfo view;
    view.Active = true;
    view.TargetX = 30, view.TargetY = 40, view.TargetZ = -30;
    view.CameraX = 40 + 230, view.CameraY = 40 - 300, view.CameraZ = -40 + 220;
    F().SetCameraViewInfo(view);
  }

  // Calls Visit with every node of the tool path shown (scene coordinates) and its colour.
  void ForEachPathNode(const std::function<void(const glm::vec3&, const TLinesNodeColor&)>& Visit) const {
    const TGLLineSetObject* path = F().ToolPath();
    if (!path || !path->Lines()) return;
    const glm::mat4 m = path->AbsoluteMatrix();
    std::function<void(const TGLLines&, glm::vec3)> walk = [&](const TGLLines& Set, glm::vec3 At) {
      At += glm::vec3(Set.PositionX, Set.PositionY, Set.PositionZ);
      for (const TCNCLinesNode& n : Set.Nodes())
        Visit(glm::vec3(m * glm::vec4(At + glm::vec3(n.X, n.Y, n.Z), 1)), n.Color);
      for (const auto& c : Set.Children()) walk(*c, At);
    };
    walk(*path->Lines(), glm::vec3(0));
  }

  TFakeCNCManager Manager;
  TScopedCNCManager Installed{Manager};
  TNGCParameters Parameters;
  TNGCTools Tools;
  QString Editor;
  QString LastMessage;

 private:
  QTemporaryDir FDir;

 public:
  std::unique_ptr<TGLSceneFrameView> View;
  std::unique_ptr<TProjectManager> Project;
};
