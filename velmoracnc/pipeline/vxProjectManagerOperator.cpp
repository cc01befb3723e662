// The operator's side of a running program's requests, on the main thread: the hidden window's messages (the restart
// error of a start from a line, a user media and a user message request), the request shown in a window or published
// for the remote clients of the API-server mode, the operator's answer (values for the compilation, Stop or
// Continue) and its acknowledgement on the board.
#include <QLoggingCategory>

#include <cmath>
#include <exception>
#include <vector>

#include "vxCNCLogManager.h"
#include "vxDialogUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxICNCManager.h"
#include "vxIGLSceneFrame.h"
#include "vxKyronDataMonitor.h"
#include "vxModuleInfo.h"
#include "vxProjectManager.h"
#include "vxProjectManagerPrivate.h"
#include "vxSysUtils.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"
#include "vxTimeUtils.h"
#include "vxUnitsUtils.h"
#include "vxUserRequestTexts.h"
#include "vxUserRequestViews.h"

namespace {

// The board symbols of one kind of request.
struct TUserRequestSymbols {
  const char* ID;
  const char* WindowType;
  const char* ValueCount;
  const char* Request;  // 2: answered
  const char* Done;     // 1: complete
  const char* APIHandler;
  const char* WindowHandler;
};

constexpr TUserRequestSymbols MediaSymbols{
    "INTFMON.UserMediaID",      "INTFMON.UserMediaWindowType", "INTFMON.UserMediaInputArgumentsNum",
    "INTFMON.UserMediaRequest", "INTFMON.UserMediaDone",       "AsAPIServerShowUserMediaViewMessage",
    "ShowUserMediaView"};
constexpr TUserRequestSymbols MessageSymbols{
    "INTFMON.UserMessageID",      "INTFMON.UserMessageWindowType", "INTFMON.UserMessageInputArgumentsNum",
    "INTFMON.UserMessageRequest", "INTFMON.UserMessageDone",       "AsAPIServerShowUserMessageViewMessage",
    "ShowUserMessageView"};

const TUserRequestSymbols& Symbols(bool Media) { return Media ? MediaSymbols : MessageSymbols; }

constexpr int32_t RequestAnswered = 2;
constexpr int32_t RequestDone = 1;
// The board drops its request flag on the answer; after this long the acknowledgement goes on without it.
constexpr int64_t RequestFlagDropTimeoutMs = 1000;
// An answer holds at most this many values (D01 .. D20).
constexpr int32_t MaxRequestValues = 20;
// All axes X .. C.
constexpr int32_t AllAxes = 63;

// The request type of the API-server mode for a window type; orqtNone for a type that is not published.
struct TRequestTypeRow {
  int32_t WindowType;
  TOperatorRequestType Media;
  TOperatorRequestType Message;
};
constexpr TRequestTypeRow RequestTypes[] = {
    {urwt_Continue, orqtUserMediaContinue, orqtUserMessageContinue},
    {urwt_Stop, orqtUserMediaStop, orqtUserMessageStop},
    {urwt_StopContinue, orqtUserMediaStopContinue, orqtUserMessageStopContinue},
    {urwt_ValueOrStop, orqtUserMediaValueOrStop, orqtUserMessageValueOrStop},
    {urwt_ValuesOrStop, orqtUserMediaValuesOrStop, orqtUserMessageValuesOrStop},
};

TOperatorRequestType RequestTypeOf(bool Media, int32_t WindowType) {
  for (const TRequestTypeRow& row : RequestTypes)
    if (row.WindowType == WindowType) return Media ? row.Media : row.Message;
  return orqtNone;
}

bool IsMediaRequest(TOperatorRequestType Type) {
  return Type >= orqtUserMediaContinue && Type <= orqtUserMediaValuesOrStop;
}

bool IsValueRequest(TOperatorRequestType Type) {
  return Type == orqtUserMediaValueOrStop || Type == orqtUserMediaValuesOrStop || Type == orqtUserMessageValueOrStop ||
         Type == orqtUserMessageValuesOrStop;
}

// What the board says of its request.
struct TUserRequestRead {
  int32_t ID = 0;
  int32_t WindowType = 0;
  int32_t ValueCount = 0;
};

// The three symbols, read at once under the board lock.
bool ReadUserRequest(TTargetKyronAccess* Access, bool Media, TUserRequestRead& Request) {
  if (Access == nullptr) return false;
  const TUserRequestSymbols& s = Symbols(Media);
  TTargetKyronLock board(*Access);
  TTargetKyron& t = board.Target();
  return t.GetValue(ksyt_Simple, Request.ID, {std::string(s.ID)}) == kTkOk &&
         t.GetValue(ksyt_Simple, Request.WindowType, {std::string(s.WindowType)}) == kTkOk &&
         t.GetValue(ksyt_Simple, Request.ValueCount, {std::string(s.ValueCount)}) == kTkOk;
}

// The input fields' initial values: parameter nspOperatorValue for the one value of type 3, the values from
// nspOperatorValuesFirst on for type 100. Empty for a count outside 1 .. 20, which no field set and no answer can hold.
bool InitialValues(const TCompiledProgramTexts& Texts, const TUserRequestRead& Request, std::vector<double>& Values) {
  // A parameter the program never set holds no number (NaN): its field starts at 0, as an unreadable one does.
  auto offered = [](double Value) { return std::isfinite(Value) ? Value : 0.0; };
  Values.clear();
  if (Request.WindowType == urwt_ValueOrStop) {
    Values.push_back(offered(Texts.Value));
    return true;
  }
  if (Request.ValueCount < 1 || Request.ValueCount > MaxRequestValues) return false;
  for (int32_t i = 0; i < Request.ValueCount; ++i)
    Values.push_back(static_cast<size_t>(i) < Texts.Values.size() ? offered(Texts.Values[static_cast<size_t>(i)])
                                                                  : 0.0);
  return true;
}

QString BoolText(bool Value) { return Value ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// The hidden window's messages

void TProjectManager::HandleWindowMessage(TProjectManagerMessage Message) {
  TCNCLogManager* log = FCNCManager.CNCLogManager();
  if (CmdLine().LogOperatorRequestResponse && log)
    log->Add(QStringLiteral("OPERATOR REQ/RES -> WINDOWS MESSAGE=%s | Media=%s | Message=%s"),
             {ProjectManagerMessageName(Message), BoolText(FUserMediaViewPending), BoolText(FUserMessageViewPending)},
             etInfo);
  const bool headless = CmdLine().RunAsApiServer.Given;
  switch (Message) {
    case pmmsg_RestartError:
      // Headless, nobody could read the box.
      if (!headless) ShowRestartError();
      break;
    case pmmsg_UserMedia:
    case pmmsg_UserMessage: {
      const bool media = Message == pmmsg_UserMedia;
      if (headless)
        AsAPIServerShowUserRequest(media);
      else
        ShowUserRequestView(media);
      break;
    }
  }
}

void TProjectManager::ShowRestartError() {
  const TCompiledProgramTexts texts = CompiledProgramTexts();
  if (!texts.HasLastTargetPosition) return;
  struct TAxisLine {
    const char* Label;
    TUnitsDataType Units;
  };
  static constexpr TAxisLine Axes[6] = {{"  X: ", udtpSpace}, {"  Y: ", udtpSpace}, {"  Z: ", udtpSpace},
                                        {"  A: ", udtpAngle}, {"  B: ", udtpAngle}, {"  C: ", udtpAngle}};
  QString list;
  for (int32_t i = 0; i < 6; ++i)
    if (FCNCManager.IsAxisEnabled(i, AllAxes))
      list += QLatin1String(Axes[i].Label) + FormatUnitsValue(texts.LastTargetPosition[i], Axes[i].Units) +
              QStringLiteral("\r\n");
  while (list.endsWith(QLatin1Char('\r')) || list.endsWith(QLatin1Char('\n'))) list.chop(1);
  if (list.isEmpty()) return;
  ShowErrorMessage(
      _("Start From This Line"), QString(),
      _("The current position when restarting is too far away from the position expected by the program !") +
          QStringLiteral("\r\n\r\n\r\n") +
          _("To restart from this line please move in JOG to following MCS positions:") + QStringLiteral("\r\n\r\n") +
          list,
      QString());
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests with a window

void TProjectManager::ShowUserRequestView(bool Media) {
  std::atomic<bool>& pending = ViewPending(Media);
  if (!pending) return;
  if (!BoardInRun(MachineDataMonitor())) {
    pending = false;
    return;
  }
  bool stop = false;
  try {
    TUserRequestRead request;
    if (ReadUserRequest(FCNCManager.TargetKyronAccess(), Media, request)) {
      if (request.ID == 0) {
        // Nothing to show and nothing to answer.
        pending = false;
        return;
      }
      TUserRequestView view;
      view.Media = Media;
      view.WindowType = request.WindowType;
      if (Media)
        view.MediaFileName = MachineMediaFileName(FCNCManager.MachineMediaPath(), GetCompiledUserMediaPath(request.ID));
      else
        view.Text = ExpandToolTagsAsHtml(GetCompiledUserMessage(request.ID), FCNCManager.NGCTools());

      auto show = [&view]() {
        IUserRequestViews* views = GetUserRequestViews();
        if (views) return views->ShowUserRequestView(view);
        qCWarning(lcProjectManager) << "no window can show the operator request: it is answered as Stop";
        return TUserRequestAnswer{};
      };
      switch (request.WindowType) {
        case urwt_Continue:
        case urwt_Stop:
        case urwt_StopContinue: stop = show().Stop; break;
        case urwt_ValueOrStop:
        case urwt_ValuesOrStop: {
          if (!InitialValues(CompiledProgramTexts(), request, view.Values)) {
            if (TCNCLogManager* log = FCNCManager.CNCLogManager())
              log->AddError(QStringLiteral("OPERATOR REQ/RES -> %s asks for %d values: 1 to %d can be entered"),
                            {QString::fromLatin1(Symbols(Media).WindowHandler), request.ValueCount, MaxRequestValues});
            stop = true;
            break;
          }
          const TUserRequestAnswer answer = show();
          stop = answer.Stop;
          if (stop) break;
          const size_t count = view.Values.size();
          TCNCRuntimeData data;
          data.Init();
          data.UserMediaMessageElements = static_cast<uint32_t>(count);
          for (size_t i = 0; i < count && i < answer.Values.size(); ++i) data.Data[i] = answer.Values[i];
          // Values that reach no waiting compilation would leave the job without its next blocks: Stop instead.
          stop = answer.Values.size() < count || !AddCompileRuntimeData(data, crdo_Operator);
          break;
        }
        case urwt_HeadUpOrLog:
          if (!Media) ShowHeadUpOrLogText(view.Text);
          break;
        default: break;
      }
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  UserRequestDone(Media, stop);
  pending = false;
}

void TProjectManager::ShowHeadUpOrLogText(const QString& Text) {
  if (Text.startsWith(QLatin1Char('$'))) {
    // The program's text goes into a one-line-per-record log: its control characters are written visibly.
    if (TCNCLogManager* log = FCNCManager.CNCLogManager())
      log->Add(QStringLiteral("M109: %s"), {EscapeLogText(Text.mid(1))}, etInfo);
    return;
  }
  if (FGLSceneFrame) FGLSceneFrame->SetUserMessage(Text);
  SetHUDUserMessage(Text);
}

void TProjectManager::UserRequestDone(bool Media, bool Stop) {
  try {
    if (Stop && !FCNCManager.JobStop()) return;
    if (!AcknowledgeUserRequest(Media)) return;
    TKyronDataMonitor* monitor = MachineDataMonitor();
    if (!Stop && monitor && monitor->StateMachine() == smPause) FCNCManager.JobContinue();
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
}

bool TProjectManager::AcknowledgeUserRequest(bool Media) {
  const TUserRequestSymbols& s = Symbols(Media);
  TTargetKyronAccess* access = FCNCManager.TargetKyronAccess();
  if (access == nullptr || !access->WriteValue(RequestAnswered, s.Request, BoardSymbolRetries)) return false;
  if (TKyronDataMonitor* monitor = MachineDataMonitor()) {
    // One board refresh per look; the board drops its flag on the answer, or the wait ends after a second.
    const int64_t deadline = GetTickCount64() + RequestFlagDropTimeoutMs;
    do {
      const bool fresh = IsValidValueState(monitor->UpdateBlockA(1));
      const bool raised = Media ? monitor->UserMediaIsRequest() : monitor->UserMessageIsRequest();
      if (fresh && !raised) break;
    } while (GetTickCount64() <= deadline);
  }
  return access->WriteValue(RequestDone, s.Done, BoardSymbolRetries);
}

// ---------------------------------------------------------------------------------------------------------------------
// Requests of the API-server mode

void TProjectManager::AsAPIServerShowUserRequest(bool Media) {
  std::atomic<bool>& pending = ViewPending(Media);
  try {
    TUserRequestRead request;
    bool published = pending && FCNCManager.OperatorRequestInfo().RequestType == orqtNone &&
                     BoardInRun(MachineDataMonitor()) &&
                     ReadUserRequest(FCNCManager.TargetKyronAccess(), Media, request) && request.ID != 0;
    if (published && !Media && request.WindowType == urwt_HeadUpOrLog) {
      // Nothing to ask: the text is shown or logged and the board goes on.
      ShowHeadUpOrLogText(ExpandToolTags(GetCompiledUserMessage(request.ID), FCNCManager.NGCTools()));
      UserRequestDone(false, false);
      pending = false;
      return;
    }
    TOperatorRequestInfo info;
    info.Init();
    info.RequestType = RequestTypeOf(Media, request.WindowType);
    published = published && info.RequestType != orqtNone;
    if (published) {
      if (Media) {
        const QString name = GetCompiledUserMediaPath(request.ID);
        info.RequestMedia = FileToDataURI(MachineMediaFileName(FCNCManager.MachineMediaPath(), name));
        info.RequestMessage = name;
      } else {
        info.RequestMessage = ExpandToolTags(GetCompiledUserMessage(request.ID), FCNCManager.NGCTools());
      }
      if (IsValueRequest(info.RequestType)) {
        std::vector<double> values;
        published = InitialValues(CompiledProgramTexts(), request, values);
        info.RequestData.UserMediaMessageElements = static_cast<uint32_t>(values.size());
        for (size_t i = 0; i < values.size(); ++i) info.RequestData.Data[i] = values[i];
      }
      // The pending flag stays set until the answer (or the forced clear once the board left its run).
      published = published && FCNCManager.OperatorRequestSet(info);
    }
    if (published) return;
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  FCNCManager.JobStop();
  if (TCNCLogManager* log = FCNCManager.CNCLogManager())
    log->AddError(QStringLiteral("OPERATOR REQ/RES -> Something went wrong in %s"),
                  {QString::fromLatin1(Symbols(Media).APIHandler)});
}

bool TProjectManager::DoOperatorResponseSet(const TOperatorRequestInfo& RequestInfo,
                                            const TOperatorResponseInfo& ResponseInfo) {
  try {
    const TOperatorRequestType type = RequestInfo.RequestType;
    const bool continued = ResponseInfo.ResponseType == orptContinue;
    bool ok = CmdLine().RunAsApiServer.Given && type != orqtNone && ResponseInfo.ResponseID == RequestInfo.RequestID &&
              (continued || ResponseInfo.ResponseType == orptStop);
    if (ok && continued && IsValueRequest(type)) {
      // As many values as the request asked for. The compilation takes them only while it waits for them; one that
      // does not wait has no use for them, and the answer still continues the board.
      ok = ResponseInfo.ResponseData.UserMediaMessageElements == RequestInfo.RequestData.UserMediaMessageElements;
      if (ok && !AddCompileRuntimeData(ResponseInfo.ResponseData, crdo_Operator))
        qCInfo(lcProjectManager) << "operator's values not taken: the compilation does not wait for runtime data";
    }
    if (ok) {
      FCNCManager.OperatorRequestClear();
      if (!continued) ok = FCNCManager.JobStop();
    }
    if (ok) {
      const bool media = IsMediaRequest(type);
      ok = AcknowledgeUserRequest(media);
      TKyronDataMonitor* monitor = MachineDataMonitor();
      if (ok && continued && monitor && monitor->StateMachine() == smPause) ok = FCNCManager.JobContinue();
      if (ok) {
        ViewPending(media) = false;
        return true;
      }
    }
  } catch (const std::exception&) {
    LogCaughtException(lcProjectManager, Q_FUNC_INFO);
  }
  FCNCManager.JobStop();
  FCNCManager.OperatorRequestClear();
  FUserMediaViewPending = false;
  FUserMessageViewPending = false;
  if (TCNCLogManager* log = FCNCManager.CNCLogManager())
    log->AddError(QStringLiteral("OPERATOR REQ/RES -> Something went wrong in DoOperatorResponseSet"));
  return false;
}
