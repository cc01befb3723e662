#include "vxAPIRequestsManager.h"

#include "vxAPIEngineHost.h"
#include "vxAPITypes.h"
#include "vxCNCLogManager.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"
#include "vxUnitsUtils.h"

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <utility>

namespace {

// Answers longer than this are cut in the request log to their first LoggedAnswerHead characters, so that tool lists
// and tool-path data do not fill the CNC log.
constexpr qsizetype LoggedAnswerMax = 1024;
constexpr qsizetype LoggedAnswerHead = 120;
const QLatin1String CutAnswerMark(" ... <cutted response> ...}");
// Requests are flat objects with a few nested levels; a deeper text is refused before it is parsed, so that a line of
// a million "[" costs neither a million allocations nor a deep destruction.
constexpr int MaxRequestNesting = 64;

// Deepest nesting of arrays and objects outside strings, or MaxRequestNesting + 1 as soon as it is exceeded.
int NestingDepth(const QByteArray& text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > MaxRequestNesting) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

QString PeerText(const QString& peerIP, uint16_t peerPort) {
  if (peerPort == 0) return QStringLiteral("[Internal OPCUA Server]");
  return QStringLiteral("[%1:%2]").arg(peerIP, 15).arg(peerPort, 5);
}

}  // namespace

TAPIRequestsManager::TAPIRequestsManager(IAPIEngineHost* Host, std::shared_ptr<const TAPIRequestTables> Tables)
    : FHost(Host), FTables(Tables ? std::move(Tables) : DefaultAPIRequestTables()) {}

TAPIRequestsManager::~TAPIRequestsManager() {
  if (FHost) FHost->APIEngineEnded(*this);
}

QString TAPIRequestsManager::EvaluateRequest(const QString& Request, const QString& PeerIP, uint16_t PeerPort) {
  return EvaluateRequestUtf8(Request.toUtf8(), PeerIP, PeerPort);
}

QString TAPIRequestsManager::EvaluateRequestUtf8(const QByteArray& Request, const QString& PeerIP, uint16_t PeerPort,
                                                 TAPIStreamedAnswer* Streamed) {
  QString answer = APIReplyNull;
  FStreamed = TAPIStreamedAnswer();
  // The request is parsed as received: a line of hundreds of megabytes is not held once more as a text.
  const bool validText = QByteArrayView(Request).isValidUtf8();
  const QString peer = FLogActivity ? PeerText(PeerIP, PeerPort) : QString();
  if (FLogActivity) Log(QStringLiteral("API REQ %1 -> %2").arg(peer, EscapeLogText(QString::fromUtf8(Request))));

  if (validText && NestingDepth(Request) <= MaxRequestNesting) {
    const nlohmann::json document = nlohmann::json::parse(Request.cbegin(), Request.cend(), nullptr, false);
    if (document.is_object()) {
      TAPIGroup group = TAPIGroup::None;
      std::string name;
      const auto cmd = document.find("cmd");
      if (cmd != document.end() && cmd->is_string()) {
        if (FCmdCommandsBlockEnabled) group = TAPIGroup::Cmd;
        name = cmd->get<std::string>();
      } else if (const auto get = document.find("get"); get != document.end()) {
        group = TAPIGroup::Get;  // always served
        if (get->is_string()) name = get->get<std::string>();
      } else if (const auto set = document.find("set"); set != document.end()) {
        if (FSetCommandsBlockEnabled) group = TAPIGroup::Set;
        if (set->is_string()) name = set->get<std::string>();
      }
      if (group != TAPIGroup::None) answer = Dispatch(group, name, TAPIRequest(document));
    }
  }

  const bool streamedOut = FStreamed && Streamed;
  if (FStreamed && !Streamed) answer = FStreamed.Joined();
  if (FLogActivity) {
    QString logged;
    // A streamed text of more bytes than four times the logged length (a character takes four bytes at most) makes
    // an answer longer than the log keeps: it is not put together for the log.
    if (streamedOut && FStreamed.Text->size() > 4 * LoggedAnswerMax) {
      logged = FStreamed.Start(LoggedAnswerHead) + CutAnswerMark;
    } else {
      const QString whole = streamedOut ? FStreamed.Joined() : answer;
      logged = whole.size() <= LoggedAnswerMax ? whole : whole.left(LoggedAnswerHead) + CutAnswerMark;
    }
    Log(QStringLiteral("    RES %1 <- %2").arg(peer, EscapeLogText(logged)));
  }
  if (streamedOut) {
    *Streamed = std::exchange(FStreamed, TAPIStreamedAnswer());
    return QString();
  }
  FStreamed = TAPIStreamedAnswer();
  return answer;
}

void TAPIRequestsManager::SetProcResultStreamed(TAPIStreamedAnswer Value) {
  Value.UnicodeEscaped = FUnicodeEscapedSequenceEnabled;
  FStreamed = std::move(Value);
  FProcResult.clear();
}

QByteArray TAPIRequestsManager::ExtractResultRawData() { return std::exchange(FResultRawData, QByteArray()); }

QString TAPIRequestsManager::Dispatch(TAPIGroup Group, const std::string& Name, const TAPIRequest& Request) {
  const TAPIRequestRow* row = FTables->Find(Group, Name);
  if (!row || !row->Handler) return APIReplyNull;
  TAPICall call{Request, 0, QString()};
  const TAPIArgument& argument = row->Argument;
  switch (argument.Kind) {
    case TAPIArgumentKind::Integer:
      // A member that is no whole 32-bit integer ("1", 0.5, null) counts as absent: a required one leaves the
      // request unserved, an optional one gives 0.
      if (!Request.GetInt32({argument.Name}, call.Integer)) {
        if (argument.Required) return APIReplyNull;
        call.Integer = 0;
      }
      if (call.Integer < argument.Min || call.Integer > argument.Max) return APIReplyFalse;
      break;
    case TAPIArgumentKind::Text:
      if (!Request.GetText({argument.Name}, call.Text)) {
        if (argument.Required) return APIReplyNull;
        call.Text.clear();
      }
      break;
    case TAPIArgumentKind::None: break;
  }
  if (row->FeatureFirst) {
    const TCNCAvailableFeatures features = FHost ? FHost->APIAvailableFeatures() : TCNCAvailableFeatures();
    if (!features.Contains(*row->FeatureFirst)) return APIReplyFalse;
  }
  return RunHandler(*row, call);
}

QString TAPIRequestsManager::RunHandler(const TAPIRequestRow& Row, const TAPICall& Call) {
  FProcResult = APIReplyFalse;
  FStreamed = TAPIStreamedAnswer();
  const auto run = [&]() { Row.Handler(*this, Call); };
  bool failed = true;
  try {
    if (Row.RunsOn == TAPIRunsOn::MainThread)
      SynchronizeOnMainThread(run);
    else
      run();
    failed = false;
  } catch (const EAbort&) {
    // The silent abort: a check of the handler failed.
  } catch (const Exception& e) {
    qCWarning(lcAPIEngine) << "request" << Row.Name.data() << "failed:" << e.Message();
  } catch (const std::exception& e) {
    qCWarning(lcAPIEngine) << "request" << Row.Name.data() << "failed:" << e.what();
  } catch (...) {
    qCWarning(lcAPIEngine) << "request" << Row.Name.data() << "raised an exception of an unknown type";
  }
  if (failed) {
    // A failed request answers false and nothing else: bytes it may have left would follow the wrong answer.
    FProcResult = APIReplyFalse;
    FStreamed = TAPIStreamedAnswer();
    FResultRawData.clear();
  }
  return FProcResult;
}

void TAPIRequestsManager::Log(const QString& Text) const {
  if (TCNCLogManager* log = FHost ? FHost->APICNCLogManager() : nullptr) log->Add(Text, etInfo);
}

QString TAPIRequestsManager::EscapeJSONText(const QString& Text) const {
  return ::EscapeJSONText(Text, FUnicodeEscapedSequenceEnabled);
}
QString TAPIRequestsManager::LengthToUnitsText(double Value) const {
  return ::LengthToUnitsText(GetCurrentUnitsMode(), Value);
}
QString TAPIRequestsManager::MicronsToUnitsText(int64_t Value) const {
  return ::MicronsToUnitsText(GetCurrentUnitsMode(), Value);
}
QString TAPIRequestsManager::AxisMicronsToUnitsText(int Axis, int64_t Value) const {
  return ::AxisMicronsToUnitsText(GetCurrentUnitsMode(), Axis, Value);
}
QString TAPIRequestsManager::AxisTenthMicronsToUnitsText(int Axis, int64_t Value) const {
  return ::AxisTenthMicronsToUnitsText(GetCurrentUnitsMode(), Axis, Value);
}
QString TAPIRequestsManager::AxisValueToUnitsText(int Axis, double Value) const {
  return ::AxisValueToUnitsText(GetCurrentUnitsMode(), Axis, Value);
}
QString TAPIRequestsManager::AxisValueToUnitsTextFine(int Axis, double Value) const {
  return ::AxisValueToUnitsTextFine(GetCurrentUnitsMode(), Axis, Value);
}
QString TAPIRequestsManager::AxisSpeedToUnitsText(int Axis, int64_t Value) const {
  return ::AxisSpeedToUnitsText(GetCurrentUnitsMode(), Axis, Value);
}
double TAPIRequestsManager::UnitsValueToMM(int Axis, double Value) const {
  return ::UnitsValueToMM(GetCurrentUnitsMode(), Axis, Value);
}
