/*
 * Answers queries about the current program: its text, the last compile, the tool path's distances
 * and extents, the active work and the lines of the start points. The handlers collect values from
 * the machine manager and its project manager and put them into one JSON object for APIAnswerData;
 * only the program text is streamed instead. Lengths and axis values go through the engine's unit
 * conversion and times through ElapsedText, so replies carry formatted values, not the stored
 * ones.
 */
#include "vxAPIProgramQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxAPIReplyKeys.h"
#include "vxCNCManager.h"
#include "vxIGCodeEditor.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Gives handlers a reference they can use without a null test: a missing project manager aborts
// the whole request here.
IProjectManagerLink& ProjectManager(TCNCManager& Manager) {
  IProjectManagerLink* project = Manager.ProjectManager();
  if (!project) RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: no project manager"));
  return *project;
}

QString ElapsedText(const TAPIRequestsManager& Engine, int64_t Ms) {
  return APIQuoted(Engine, FormatElapsedMs(Ms, false));
}

// "min.<axis>" ..., "max.<axis>" ..., "length.<axis>" ... of the first Axes axes.
QString ExtentsObject(const TAPIRequestsManager& Engine, const double* Min, const double* Max, const double* Length,
                      int Axes) {
  TAPIJSONObject extents;
  // The order must match ExtentPrefixes, minimum, maximum, length; the assertion below compares
  // only the counts, so swapped entries would compile and mislabel the values.
  const std::array<const double*, 3> groups = {Min, Max, Length};
  static_assert(groups.size() == APIReplyKey::MachiningInfo::ExtentPrefixes.size());
  // Three axes give nine members, grouped by prefix. The index i counts from 0 for the arrays and
  // the axis name, while AxisValueToUnitsText takes the axis counted from 1. Each array must hold
  // at least Axes values.
  for (size_t g = 0; g < groups.size(); ++g)
    for (int i = 0; i < Axes; ++i)
      extents.Add(QLatin1String(APIReplyKey::MachiningInfo::ExtentPrefixes[g]) + QLatin1String(APIAxisName(i)),
                  Engine.AxisValueToUnitsText(i + 1, groups[g][i]));
  return extents.Text();
}

}  // namespace

void DoGetProgramInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  // Asked here, on the connection's thread: without an editor there is nothing to wait for the main thread for.
  if (!manager.HasActiveGCodeEditor()) return;
  QString fileName;
  // Shared ownership keeps the text alive after the main thread has moved on, while the connection
  // is still writing it.
  std::shared_ptr<const QByteArray> code;
  // The lambda fills the locals by reference, which works because this call waits until it has
  // run. Name and text are taken in one step on the main thread, so they belong to the same
  // moment.
  SynchronizeOnMainThread([&manager, &fileName, &code]() {
    IGCodeEditor* editor = manager.ActiveGCodeEditor();
    if (!editor) return;  // gone meanwhile
    fileName = ProjectManager(manager).FileName();
    code = editor->GetTextUtf8();
  });
  // Still null when the editor disappeared between the first test and the main-thread step; the
  // request then ends without data.
  if (!code) return;
  // {"res":{"file.name":"...","code":"..."}}, the text escaped and written a piece at a time by the connection: a
  // program of hundreds of megabytes is neither copied per request nor put together in memory as an answer.
  Engine.SetProcResultStreamed(
      {QLatin1String("{\"res\":{\"file.name\":") + APIQuoted(Engine, fileName) + QLatin1String(",\"code\":\""),
       std::move(code), QStringLiteral("\"}}")});
}

void DoGetCompileInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  namespace Key = APIReplyKey::CompileInfo;
  TCNCManager& manager = APIManager(Engine);
  // The error fields come from the machine manager and the state from the project manager; without
  // the latter the request is refused rather than answered without a state.
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add(Key::Code, APIInt(manager.LastCompileErrorCode()))
                            .Add(Key::CodeLine, APIInt(manager.LastCompileErrorCodeLine()))
                            .Add(Key::FileLine, APIInt(manager.LastCompileErrorFileLine()))
                            .Add(Key::FileName, APIQuoted(Engine, manager.LastCompileErrorFileName()))
                            .Add(Key::Message, APIQuoted(Engine, manager.LastCompileErrorMessage()))
                            .Add(Key::State, APIInt(ProjectManager(manager).CompileRuntimeState()))
                            .Text());
}

void DoGetMachiningInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  namespace Key = APIReplyKey::MachiningInfo;
  // One local copy feeds the whole reply, so the tool list, the distances and the extents describe
  // the same tool path.
  const TCNCToolPathInfo info = ProjectManager(APIManager(Engine)).ToolPathInfo();
  TAPIJSONArray tools;
  // The stored count is limited to the entries that exist: with 8 entries, a count of 3 gives 3,
  // 12 gives 8 and -1 gives 0. The negative case is raised to 0 before the cast, as it would
  // otherwise become a huge unsigned number and select all 8.
  const size_t count = std::min(info.ToolInfos.size(), static_cast<size_t>(std::max(info.ToolInfosCount, 0)));
  for (size_t i = 0; i < count; ++i) {
    const TCNCToolInfo& tool = info.ToolInfos[i];
    tools.Add(TAPIJSONObject()
                  .Add(Key::UsedTool::ID, APIInt(tool.ID))
                  .Add(Key::UsedTool::InFast, Engine.LengthToUnitsText(tool.PathDistanceFast))
                  .Add(Key::UsedTool::InFeed, Engine.LengthToUnitsText(tool.PathDistanceFeed))
                  .Text());
  }
  constexpr int kTCPAxes = 3;
  // Add takes values that are already JSON text, so nested objects and arrays go in through Text()
  // unquoted, while plain strings need APIQuoted first.
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add(Key::ToolPath::Name,
                                 TAPIJSONObject()
                                     .Add(Key::ToolPath::InFast, Engine.LengthToUnitsText(info.PathDistanceFast))
                                     .Add(Key::ToolPath::InFeed, Engine.LengthToUnitsText(info.PathDistanceFeed))
                                     .Add(Key::ToolPath::TotalPath, Engine.LengthToUnitsText(info.PathDistanceTotal))
                                     .Add(Key::ToolPath::PlannedTime, ElapsedText(Engine, info.WorkPlannedTime))
                                     .Add(Key::ToolPath::UsedTool, tools.Text())
                                     .Text())
                            .Add(Key::TCPExtentsInFast,
                                 ExtentsObject(Engine, info.MinTCPPositionFast.Data(), info.MaxTCPPositionFast.Data(),
                                               info.LenTCPPositionFast.Data(), kTCPAxes))
                            .Add(Key::TCPExtentsInFeed,
                                 ExtentsObject(Engine, info.MinTCPPositionFeed.Data(), info.MaxTCPPositionFeed.Data(),
                                               info.LenTCPPositionFeed.Data(), kTCPAxes))
                            .Add(Key::JointsInFast, ExtentsObject(Engine, info.MinJointsPositionFast.Data(),
                                                                  info.MaxJointsPositionFast.Data(),
                                                                  info.LenJointsPositionFast.Data(), kAPIAxisCount))
                            .Add(Key::JointsInFeed, ExtentsObject(Engine, info.MinJointsPositionFeed.Data(),
                                                                  info.MaxJointsPositionFeed.Data(),
                                                                  info.LenJointsPositionFeed.Data(), kAPIAxisCount))
                            .Text());
}

void DoGetWorkInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  IProjectManagerLink& project = ProjectManager(manager);
  QString code;
  int32_t fileIndex = -1;
  if (IWorkOrderManagerLink* orders = manager.WorkOrderManager()) {
    code = orders->ActiveOrderCode();
    fileIndex = orders->ActiveOrderFileDataIndex();
  }
  // The mode is derived from the order code alone: an empty code gives 0, any other gives 1.
  // Without a work order manager the reply therefore has mode 0, an empty code and file index -1.
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("work.mode", APIInt(code.isEmpty() ? 0 : 1))
                            .Add("active.work.order.code", APIQuoted(Engine, code))
                            .Add("active.work.order.file.index", APIInt(fileIndex))
                            .Add("file.name", APIQuoted(Engine, project.FileName()))
                            .Add("planned.time", ElapsedText(Engine, project.ToolPathInfo().WorkPlannedTime))
                            .Add("worked.time", ElapsedText(Engine, manager.ExecutionTime()))
                            .Text());
}

void DoGetProgrammedPoints(TAPIRequestsManager& Engine, const TAPICall&) {
  TAPIJSONArray points;
  // The reply keeps the order in which the project manager lists the lines; with no points the
  // request is still answered, with an empty list.
  for (int32_t line : ProjectManager(APIManager(Engine)).StartResumePointLines()) points.Add(APIInt(line));
  APIAnswerData(Engine, TAPIJSONObject().Add("points", points.Text()).Text());
}
