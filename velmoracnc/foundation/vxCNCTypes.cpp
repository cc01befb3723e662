#include "vxCNCTypes.h"

void TCNCRuntimeData::Init() {
  UserMediaMessageElements = 0;
  Data.fill(0.0);
}

// ---------------------------------------------------------------------------------------------------------------------

TCNCAvailableFeatures::TCNCAvailableFeatures(std::initializer_list<TCNCAvailableFeature> members) {
  for (TCNCAvailableFeature f : members) Include(f);
}

bool TCNCAvailableFeatures::Contains(TCNCAvailableFeature f) const {
  if (f >= CNCAvailableFeatureCount) return false;
  return (FBytes[f / 8] >> (f % 8)) & 1u;
}

void TCNCAvailableFeatures::Include(TCNCAvailableFeature f) {
  if (f < CNCAvailableFeatureCount) FBytes[f / 8] |= static_cast<uint8_t>(1u << (f % 8));
}

void TCNCAvailableFeatures::Exclude(TCNCAvailableFeature f) {
  if (f < CNCAvailableFeatureCount) FBytes[f / 8] &= static_cast<uint8_t>(~(1u << (f % 8)));
}

bool TCNCAvailableFeatures::IsEmpty() const {
  for (uint8_t b : FBytes)
    if (b) return false;
  return true;
}

void TCNCAvailableFeatures::SetBytes(const std::array<uint8_t, ByteCount>& bytes) {
  FBytes = bytes;
  FBytes[ByteCount - 1] &= 0x3F;  // members 102 and 103 do not exist
}

// ---------------------------------------------------------------------------------------------------------------------

QString OperatorRequestTypeToString(TOperatorRequestType t) {
  switch (static_cast<uint8_t>(t)) {
    case orqtNone: return QStringLiteral("NONE");
    case orqtUserMediaContinue: return QStringLiteral("MEDIA [CONTINUE]");
    case orqtUserMediaStop: return QStringLiteral("MEDIA [STOP]");
    case orqtUserMediaStopContinue: return QStringLiteral("MEDIA [STOP|CONTINUE]");
    case orqtUserMediaValueOrStop: return QStringLiteral("MEDIA [VALUE|CONTINUE|STOP]");
    case orqtUserMediaValuesOrStop: return QStringLiteral("MEDIA [VALUES|CONTINUE|STOP]");
    case orqtUserMessageContinue: return QStringLiteral("MESSAGE [CONTINUE]");
    case orqtUserMessageStop: return QStringLiteral("MESSAGE [STOP]");
    case orqtUserMessageStopContinue: return QStringLiteral("MESSAGE [STOP|CONTINUE]");
    case orqtUserMessageValueOrStop: return QStringLiteral("MESSAGE [VALUE|CONTINUE|STOP]");
    case orqtUserMessageValuesOrStop: return QStringLiteral("MESSAGE [VALUES|CONTINUE|STOP]");
    default: return QStringLiteral("UNKNOWN");
  }
}

QString OperatorResponseTypeToString(TOperatorResponseType t) {
  switch (static_cast<uint8_t>(t)) {
    case orptContinue: return QStringLiteral("CONTINUE");
    case orptStop: return QStringLiteral("STOP");
    default: return QStringLiteral("UNKNOWN");
  }
}

// ---------------------------------------------------------------------------------------------------------------------

void TAlarmWarningInfo::Init() {
  DateTime.SetToNull();
  Code = 0;
  Info1 = 0;
  Info2 = 0;
  Text.clear();
}

bool TAlarmWarningInfo::IsEqualTo(const TAlarmWarningInfo& data) const {
  return DateTime.IsEqualTo(data.DateTime) && Code == data.Code && Info1 == data.Info1 && Info2 == data.Info2 &&
         Text == data.Text;
}

void TOperatorRequestInfo::Init() {
  RequestID = NewGUIDString();
  RequestType = orqtNone;
  RequestMedia.clear();
  RequestMessage.clear();
  RequestData.Init();
  ExternalContinueRequested = false;
}

QString TOperatorRequestInfo::ToString() const {
  return QStringLiteral("ID=%1, Type=%2").arg(RequestID, OperatorRequestTypeToString(RequestType));
}

void TOperatorResponseInfo::Init() {
  ResponseID = NewGUIDString();
  ResponseType = orptStop;
  ResponseData.Init();
}

QString TOperatorResponseInfo::ToString() const {
  return QStringLiteral("ID=%1, Type=%2").arg(ResponseID, OperatorResponseTypeToString(ResponseType));
}
