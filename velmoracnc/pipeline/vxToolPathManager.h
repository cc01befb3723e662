// The tool path of the current program as the offline interpolation produces it: the line sets for the 3D view (one
// section per tool), the feed-rate changes, and the tool-path store served by the remote API.
//
// One generation runs on the compile-runtime thread: Clear, UpdateInternals, SetStartingValues, then SetLine, AddTool,
// AddLineFast, AddLineFeed and AddFeedRateInfo per interpolator block, ToolPathStore().AddEndData on every exit, and
// SceneLink when the generation succeeded. Without a user interface (API server) only the store is written; with one,
// only the lines, unless storing is forced ("/force_toolpath_store").
//
// Locks: FLock guards Clear and SceneLink; both drop it before their blocking hand-over to the scene, so a Clear on
// the main thread never waits for a hand-over that waits for the main thread. A Clear that runs during a hand-over
// wins: the scene link takes the lines back and does not count as linked. The sections and the feed-rate list are
// guarded by a data lock of their own that readers on other threads share; readers get copies (feed-rate records) or
// shared references (sections) that stay valid after a Clear. The store has its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vxGLLines.h"
#include "vxIGLScene.h"
#include "vxSysUtils.h"
#include "vxToolPathManagerTypes.h"
#include "vxVelmoraCNC.h"

class TToolPathManager;

// One tool section of the path: a rapid and a feed polyline under one root set.
class TToolPathInfo {
 public:
  // Opens the section under AGLLinesRoot with the colours and line width of the current program settings.
  TToolPathInfo(TToolPathManager* AToolPathManager, TGLLines* AGLLinesRoot, int32_t ALine, int32_t ATool);
  TToolPathInfo(const TToolPathInfo&) = delete;
  TToolPathInfo& operator=(const TToolPathInfo&) = delete;

  TColor FastColor() const { return FFastColor; }
  int32_t Line() const { return FLine; }
  int32_t Tool() const { return FTool; }
  TColor ToolColor() const { return FToolColor; }
  bool Visible() const;
  // Shows or hides the section's lines.
  void SetVisible(bool Value);
  float ToolPathSize() const { return FToolPathSize; }
  // The section's sets; nullptr once the section was released by a Clear.
  const TGLLines* GLLinesRoot() const;
  const TGLLines* GLLinesChildFast() const;
  const TGLLines* GLLinesChildFeed() const;

 private:
  friend class TToolPathManager;
  // Adds the point to the polyline of MovementMode (generating thread only).
  void AddLine(double X, double Y, double Z, TMovementMode MovementMode, TColor LineColor);
  // The manager is clearing: the sets may be gone from now on.
  void Release();

  TColor FFastColor = 0;
  TLinesNodeColor FFastVectorColor;
  TGLLines* FGLLinesChildFast = nullptr;
  TGLLines* FGLLinesChildFeed = nullptr;
  TGLLines* FGLLinesRoot = nullptr;
  int32_t FLine = 0;
  TMovementMode FMovementMode = mvmd_Fast;
  int32_t FTool = 0;
  TColor FToolColor = 0;
  TToolPathManager* FToolPathManager = nullptr;
  float FToolPathSize = 0;
  TLinesNodeColor FToolVectorColor;
  bool FVisible = true;
  mutable std::mutex FLock;  // guards the set pointers against a concurrent release
};

using TToolPathInfoPtr = std::shared_ptr<TToolPathInfo>;

class TToolPathManager {
 public:
  // AGLScene may be nullptr (the project manager's private manager).
  explicit TToolPathManager(IGLScenePtr AGLScene = nullptr);
  ~TToolPathManager();
  TToolPathManager(const TToolPathManager&) = delete;
  TToolPathManager& operator=(const TToolPathManager&) = delete;

  void Clear();
  void UpdateInternals();
  // Start point of the path, mm.
  void SetStartingValues(double X, double Y, double Z);
  void SetLine(int32_t Value);
  void AddTool(int32_t Tool);
  // TCPPosition in thousandths of a millimetre; a coordinate that is not finite drops the call.
  void AddLineFast(const TCNCCartesianData& TCPPosition, TColor LineColor);
  void AddLineFeed(const TCNCCartesianData& TCPPosition, TColor LineColor);
  void AddFeedRateInfo(int32_t Tool, int32_t Line, int32_t Feed, uint32_t BlockId);
  // Hands the collected lines to the scene and starts a new set.
  void SceneLink();

  // A copy of feed-rate record Index; nullopt outside the list.
  std::optional<TFeedRateInfo> GetFeedRateInfo(int32_t Index) const;
  int32_t FeedRateInfoCount() const;
  // Section Index, or nullptr outside the list.
  TToolPathInfoPtr GetToolPathInfo(int32_t Index) const;
  int32_t ToolPathInfoCount() const;
  TToolPathStore& ToolPathStore() { return FToolPathStore; }
  const TToolPathStore& ToolPathStore() const { return FToolPathStore; }
  int32_t ToolPathVertexCount() const { return FToolPathVertexCount.load(); }
  bool IsSceneLinked() const;
  // The set being collected (generating thread only).
  const TGLLines* CollectedLines() const { return FToolPathGLLines.get(); }
  // Sets collected before a SceneLink without a scene, kept until the next Clear so that sections stay valid.
  int32_t RetiredLinesCount() const;

 private:
  friend class TToolPathInfo;
  void AddLine(const TCNCCartesianData& TCPPosition, TMovementMode Mode, TColor LineColor);
  void ClearLocked(IGLScenePtr& LinkedScene);
  static std::unique_ptr<TGLLines> NewCollectedLines();

  std::vector<TFeedRateInfo> FFeedRateInfo;
  IGLScenePtr FGLScene;
  bool FIsSceneLinked = false;
  uint64_t FClears = 0;  // under FLock: tells SceneLink whether a Clear ran during its hand-over
  int32_t FLine = 0;
  double FLinesNodeX = 0, FLinesNodeY = 0, FLinesNodeZ = 0;
  mutable std::recursive_mutex FLock;  // Clear and SceneLink
  mutable std::mutex FDataLock;        // sections and feed-rate list
  int32_t FTool = 0;
  std::unique_ptr<TGLLines> FToolPathGLLines;
  std::vector<std::unique_ptr<TGLLines>> FRetiredLines;
  TToolPathInfoPtr FToolPathInfo;
  std::vector<TToolPathInfoPtr> FToolPathInfos;
  TToolPathStore FToolPathStore;
  std::atomic<int32_t> FToolPathVertexCount{0};
  bool FStoreInUse = false;
  bool FRunAsAPIServer = false;
};
