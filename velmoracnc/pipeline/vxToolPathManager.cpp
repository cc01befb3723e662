/*
 * Turns interpolator moves into coloured polylines for the 3D view and into records of the
 * tool-path store. AddLineFast and AddLineFeed share AddLine, which scales the point and sends it
 * to the current tool section, the store or both. The sections work on the manager's last point
 * and vertex count, so the path runs on unbroken from one tool to the next. They hold plain
 * pointers into a line tree that the manager owns until SceneLink hands it to the scene; Clear
 * therefore nulls these pointers before it lets the tree go.
 */
#include "vxToolPathManager.h"

#include <cmath>

#include "vxCNCLogManager.h"
#include "vxCNCManagerInstance.h"
#include "vxModuleInfo.h"
#include "vxProgramSettings.h"

namespace {

// The 3D view's length unit is the millimetre; the interpolator reports thousandths.
constexpr double LibraryToMillimetre = 0.001;
// Rapid moves are drawn slightly transparent and thinner than feed moves.
constexpr float FastAlpha = 0.7f;
constexpr float FeedAlpha = 1.0f;
constexpr float FastWidthFactor = 0.8f;
// The program setting holds the line width in tenths.
constexpr float PathLineSizeUnit = 10.0f;

TLinesNodeColor ToNodeColor(TColor Color, float Alpha) {
  // Red is taken from the low byte: an RGB value of 0x0080FF becomes red 1.0, green 0.50, blue 0.
  const uint32_t rgb = ColorToRGB(Color);
  return {static_cast<float>(rgb & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
          static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, Alpha};
}

// The set's own line colour is transparent because the nodes carry the colours. AddLine relies on
// this to hide a jump between two transparent nodes.
void SetUpPolyline(TGLLines& Lines, float Width) {
  Lines.AntiAliased = true;
  Lines.LineColor = TransparentNodeColor;
  Lines.UseNodeColorForLines = true;
  Lines.NodesAspect = lnaInvisible;
  Lines.ShowAxes = false;
  Lines.SplineMode = lsmLines;
  Lines.LineWidth = Width;
}

// Read at each call: the Develop Team Options page may toggle the switch during a generation.
void LogModel(const QString& Format, const TFormatArgs& Args) {
  if (!CmdLine().LogModelFunctions) return;
  if (TCNCLogManager* log = CNCManagerLog()) log->Add(Format, Args, etInfo);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// TToolPathInfo

TToolPathInfo::TToolPathInfo(TToolPathManager* AToolPathManager, TGLLines* AGLLinesRoot, int32_t ALine, int32_t ATool)
    : FToolPathManager(AToolPathManager) {
  FFastColor = RapidMoveColorSetting();
  FFastVectorColor = ToNodeColor(FFastColor, FastAlpha);
  FLine = ALine;
  FMovementMode = mvmd_Fast;
  FTool = ATool;
  FToolColor = ToolColorOf(ATool).value_or(0);
  const TProgramSettings* settings = CNCManagerProgramSettings();
  // A setting of 25 gives a feed width of 2.5 and a rapid width of 2.0; without program settings
  // both are 0.
  FToolPathSize = settings ? static_cast<float>(settings->PathLineSize) / PathLineSizeUnit : 0.0f;
  FToolVectorColor = ToNodeColor(FToolColor, FeedAlpha);
  FVisible = true;
  FGLLinesRoot = AGLLinesRoot->AddChild();
  FGLLinesRoot->AntiAliased = true;
  FGLLinesChildFast = FGLLinesRoot->AddChild();
  SetUpPolyline(*FGLLinesChildFast, FToolPathSize * FastWidthFactor);
  FGLLinesChildFeed = FGLLinesRoot->AddChild();
  SetUpPolyline(*FGLLinesChildFeed, FToolPathSize);
}

bool TToolPathInfo::Visible() const {
  std::lock_guard lock(FLock);
  return FVisible;
}

void TToolPathInfo::SetVisible(bool Value) {
  std::lock_guard lock(FLock);
  if (Value == FVisible) return;
  FVisible = Value;
  // After a release only the flag changes, as there is no set left to show or hide.
  if (FGLLinesRoot) FGLLinesRoot->Visible = Value;
}

const TGLLines* TToolPathInfo::GLLinesRoot() const {
  std::lock_guard lock(FLock);
  return FGLLinesRoot;
}

const TGLLines* TToolPathInfo::GLLinesChildFast() const {
  std::lock_guard lock(FLock);
  return FGLLinesChildFast;
}

const TGLLines* TToolPathInfo::GLLinesChildFeed() const {
  std::lock_guard lock(FLock);
  return FGLLinesChildFeed;
}

// Takes the section's lock, so it waits for an AddLine in progress; later calls find a null root
// and return. Readers may keep the section itself, whose tool, line and colours stay readable.
void TToolPathInfo::Release() {
  std::lock_guard lock(FLock);
  FGLLinesRoot = FGLLinesChildFast = FGLLinesChildFeed = nullptr;
}

void TToolPathInfo::AddLine(double X, double Y, double Z, TMovementMode MovementMode, TColor LineColor) {
  std::lock_guard lock(FLock);
  // A released section drops the point before it touches the manager's last point or vertex count.
  if (!FGLLinesRoot) return;
  TToolPathManager& m = *FToolPathManager;
  TGLLines& lines = MovementMode == mvmd_Feed ? *FGLLinesChildFeed : *FGLLinesChildFast;
  TLinesNodeColor color = MovementMode == mvmd_Feed ? FToolVectorColor : FFastVectorColor;
  if (LineColor != clNone) color = ToNodeColor(LineColor, MovementMode == mvmd_Feed ? FeedAlpha : FastAlpha);
  auto addNode = [&m, &lines](double NX, double NY, double NZ, const TLinesNodeColor& C) {
    lines.AddNode(static_cast<float>(NX), static_cast<float>(NY), static_cast<float>(NZ), C);
    m.FToolPathVertexCount.fetch_add(1);
  };

  // The count spans all sections, so this branch runs once after a Clear. It leaves one node in
  // the set and the mode equal to the current one, so neither branch below adds anything and only
  // the target follows.
  if (m.FToolPathVertexCount.load() == 0) {
    // First point of the whole path: the path starts at the start point.
    addNode(m.FLinesNodeX, m.FLinesNodeY, m.FLinesNodeZ, color);
    m.FLinesNodeX = X;
    m.FLinesNodeY = Y;
    m.FLinesNodeZ = Z;
    FMovementMode = MovementMode;
  }
  // An empty set in a path already begun belongs to a new section or to the first move of its kind
  // in this one. It starts at the path's last point, which another set may have drawn.
  if (lines.NodeCount() == 0) {
    addNode(m.FLinesNodeX, m.FLinesNodeY, m.FLinesNodeZ, color);
  } else if (MovementMode != FMovementMode) {
    // The polyline jumps invisibly from its own last vertex to where the path now is.
    const TCNCLinesNode last = lines.Nodes().back();
    // Example: rapid from (0,0,0) to (10,0,0), feed to (10,5,0), rapid to (0,5,0). The rapid set
    // ended at (10,0,0); it gets that point and (10,5,0) transparent, (10,5,0) again in colour,
    // then the target. Its six nodes and the feed set's two make a vertex count of 8.
    addNode(last.X, last.Y, last.Z, TransparentNodeColor);
    addNode(m.FLinesNodeX, m.FLinesNodeY, m.FLinesNodeZ, TransparentNodeColor);
    addNode(m.FLinesNodeX, m.FLinesNodeY, m.FLinesNodeZ, color);
  }
  FMovementMode = MovementMode;
  m.FLinesNodeX = X;
  m.FLinesNodeY = Y;
  m.FLinesNodeZ = Z;
  addNode(X, Y, Z, color);
}

// ---------------------------------------------------------------------------------------------------------------------
// TToolPathManager

std::unique_ptr<TGLLines> TToolPathManager::NewCollectedLines() {
  auto lines = std::make_unique<TGLLines>();
  lines->AntiAliased = true;
  return lines;
}

TToolPathManager::TToolPathManager(IGLScenePtr AGLScene)
    : FGLScene(std::move(AGLScene)), FToolPathGLLines(NewCollectedLines()) {
  FStoreInUse = ToolPathStoreInUse();
  FRunAsAPIServer = CmdLine().RunAsApiServer.Given;
}

// A reader may still hold sections when the manager goes; Clear empties their set pointers and
// makes a linked scene drop the lines.
TToolPathManager::~TToolPathManager() { Clear(); }

void TToolPathManager::Clear() {
  IGLScenePtr linkedScene;
  {
    std::lock_guard lock(FLock);
    ClearLocked(linkedScene);
  }
  // The scene drops the lines it shows (the sections no longer point into them). Off the main thread this waits for
  // the main thread, so it runs without FLock.
  if (linkedScene) linkedScene->SetToolPath(nullptr);
}

void TToolPathManager::ClearLocked(IGLScenePtr& LinkedScene) {
  {
    std::lock_guard data(FDataLock);
    FFeedRateInfo.clear();
  }
  FLine = 0;
  FLinesNodeX = FLinesNodeY = FLinesNodeZ = 0;
  FTool = 0;
  FToolPathStore.Clear();
  FToolPathVertexCount.store(0);
  // Counted even when nothing is linked: this is how a SceneLink in the middle of its hand-over
  // learns that its lines are outdated.
  ++FClears;
  if (FIsSceneLinked) {
    LinkedScene = FGLScene;
    FIsSceneLinked = false;
  }
  // The list is swapped out so that Release, which may wait for a section's lock, runs without
  // FDataLock and readers are not held up.
  std::vector<TToolPathInfoPtr> sections;
  {
    std::lock_guard data(FDataLock);
    sections.swap(FToolPathInfos);
    FToolPathInfo.reset();
  }
  for (const TToolPathInfoPtr& s : sections) s->Release();
  // Replacing the set destroys the old tree, so it must come after the sections were released.
  FToolPathGLLines = NewCollectedLines();
  FRetiredLines.clear();
  FStoreInUse = ToolPathStoreInUse();
  FRunAsAPIServer = CmdLine().RunAsApiServer.Given;
}

void TToolPathManager::UpdateInternals() {
  FToolPathGLLines->PositionX = 0;
  FToolPathGLLines->PositionY = 0;
  FToolPathGLLines->PositionZ = 0;
  FToolPathStore.Clear();
}

void TToolPathManager::SetStartingValues(double X, double Y, double Z) {
  FLinesNodeX = X;
  FLinesNodeY = Y;
  FLinesNodeZ = Z;
}

void TToolPathManager::SetLine(int32_t Value) { FLine = Value; }

// Opens a new section and makes it current; earlier sections stay in the list. The store gets its
// tool record first, so the moves that follow it belong to this tool.
void TToolPathManager::AddTool(int32_t Tool) {
  LogModel(QStringLiteral(" \u00B7 ADD_TOOL Tool=%d, Line=%d"), {Tool, FLine});
  if (FStoreInUse) FToolPathStore.AddTool(Tool);
  FTool = Tool;
  auto section = std::make_shared<TToolPathInfo>(this, FToolPathGLLines.get(), FLine, Tool);
  // Locked only now: the section is fully built before readers can see it.
  std::lock_guard data(FDataLock);
  FToolPathInfo = section;
  FToolPathInfos.push_back(std::move(section));
}

void TToolPathManager::AddLine(const TCNCCartesianData& TCPPosition, TMovementMode Mode, TColor LineColor) {
  // Tested before anything changes, so the last point stays and the next finite move draws
  // straight from there.
  if (!std::isfinite(TCPPosition.X) || !std::isfinite(TCPPosition.Y) || !std::isfinite(TCPPosition.Z)) return;
  const double x = TCPPosition.X * LibraryToMillimetre;
  const double y = TCPPosition.Y * LibraryToMillimetre;
  const double z = TCPPosition.Z * LibraryToMillimetre;
  // Moves before the first tool change go to a section of tool 0.
  if (!FToolPathInfo) AddTool(0);
  LogModel(Mode == mvmd_Fast ? QStringLiteral(" \u00B7 ADD_LINE FAST: [X %12.6f] [Y %12.6f] [Z=%12.6f] Line=%d")
                             : QStringLiteral(" \u00B7 ADD_LINE FEED: [X %12.6f] [Y %12.6f] [Z=%12.6f] Line=%d"),
           {x, y, z, FLine});
  // As API server the sections are still opened but stay without nodes, and the vertex count stays
  // 0.
  if (!FRunAsAPIServer) FToolPathInfo->AddLine(x, y, z, Mode, LineColor);
  if (FStoreInUse) {
    // A rapid move's LineColor reaches only the view; the store uses its own rapid colour.
    if (Mode == mvmd_Fast)
      FToolPathStore.AddLineFast(x, y, z);
    else
      FToolPathStore.AddLineFeed(x, y, z, LineColor);
  }
}

void TToolPathManager::AddLineFast(const TCNCCartesianData& TCPPosition, TColor LineColor) {
  AddLine(TCPPosition, mvmd_Fast, LineColor);
}

void TToolPathManager::AddLineFeed(const TCNCCartesianData& TCPPosition, TColor LineColor) {
  AddLine(TCPPosition, mvmd_Feed, LineColor);
}

void TToolPathManager::AddFeedRateInfo(int32_t Tool, int32_t Line, int32_t Feed, uint32_t BlockId) {
  LogModel(QStringLiteral(" \u00B7 ADD_FEED Tool=%d, Line=%d, Feed=%d, BlockId=%d"), {Tool, Line, Feed, BlockId});
  std::lock_guard data(FDataLock);
  FFeedRateInfo.push_back({Tool, Line, Feed, BlockId});
}

void TToolPathManager::SceneLink() {
  std::unique_ptr<TGLLines> lines;
  IGLScenePtr scene;
  uint64_t clears = 0;
  {
    std::lock_guard lock(FLock);
    clears = FClears;
    // Only the owner changes, not the address, so the sections' pointers into this tree stay valid
    // after the move.
    lines = std::move(FToolPathGLLines);
    FToolPathGLLines = NewCollectedLines();
    scene = FGLScene;
    if (!scene) {
      // Headless: the sections still point into the collected set; it stays until the next Clear.
      FRetiredLines.push_back(std::move(lines));
      return;
    }
  }
  // Off the main thread this waits for the main thread, which may be in Clear waiting for FLock: hand over unlocked.
  scene->SetToolPath(std::move(lines));
  {
    std::lock_guard lock(FLock);
    if (FClears == clears) {
      FIsSceneLinked = true;
      return;
    }
  }
  // A Clear ran during the hand-over: it released the sections of these lines and, not linked yet, left the scene
  // alone, which took them over afterwards. The scene drops them again, and the manager stays unlinked.
  scene->SetToolPath(nullptr);
}

std::optional<TFeedRateInfo> TToolPathManager::GetFeedRateInfo(int32_t Index) const {
  std::lock_guard data(FDataLock);
  if (Index < 0 || Index >= static_cast<int32_t>(FFeedRateInfo.size())) return std::nullopt;
  return FFeedRateInfo[static_cast<size_t>(Index)];
}

int32_t TToolPathManager::FeedRateInfoCount() const {
  std::lock_guard data(FDataLock);
  return static_cast<int32_t>(FFeedRateInfo.size());
}

TToolPathInfoPtr TToolPathManager::GetToolPathInfo(int32_t Index) const {
  std::lock_guard data(FDataLock);
  if (Index < 0 || Index >= static_cast<int32_t>(FToolPathInfos.size())) return nullptr;
  return FToolPathInfos[static_cast<size_t>(Index)];
}

int32_t TToolPathManager::ToolPathInfoCount() const {
  std::lock_guard data(FDataLock);
  return static_cast<int32_t>(FToolPathInfos.size());
}

bool TToolPathManager::IsSceneLinked() const {
  std::lock_guard lock(FLock);
  return FIsSceneLinked;
}

int32_t TToolPathManager::RetiredLinesCount() const {
  std::lock_guard lock(FLock);
  return static_cast<int32_t>(FRetiredLines.size());
}
