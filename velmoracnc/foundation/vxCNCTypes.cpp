/*
 * Implements the feature bit set, the names of the operator requests and responses, and the reset,
 * comparison and text functions of the small records. Include, Exclude and Contains share one
 * addressing scheme and ignore numbers past the last feature. The unused bits of the set therefore
 * stay zero, which the emptiness test and the defaulted comparison rely on. A request or response
 * gets its identifier from Init, so a default-constructed one has an empty ID until Init is
 * called.
 */
#include "vxCNCTypes.h"

void TCNCRuntimeData::Init() {
  UserMediaMessageElements = 0;
  Data.fill(0.0);
}

// ---------------------------------------------------------------------------------------------------------------------

TCNCAvailableFeatures::TCNCAvailableFeatures(std::initializer_list<TCNCAvailableFeature> Members) {
  for (TCNCAvailableFeature f : Members) Include(f);
}

// Feature 38 is bit 6 of byte 4 (38 / 8 = 4, 38 % 8 = 6). The range check comes first because a
// number from 104 up would index past the 13 bytes.
bool TCNCAvailableFeatures::Contains(TCNCAvailableFeature F) const {
  if (F >= CNCAvailableFeatureCount) return false;
  return (FBytes[F / 8] >> (F % 8)) & 1u;
}

void TCNCAvailableFeatures::Include(TCNCAvailableFeature F) {
  if (F < CNCAvailableFeatureCount) FBytes[F / 8] |= static_cast<uint8_t>(1u << (F % 8));
}

void TCNCAvailableFeatures::Exclude(TCNCAvailableFeature F) {
  // The complement is computed as an int; the cast keeps its low eight bits, so bit 6 gives the
  // mask 0xBF and the other seven members stay.
  if (F < CNCAvailableFeatureCount) FBytes[F / 8] &= static_cast<uint8_t>(~(1u << (F % 8)));
}

bool TCNCAvailableFeatures::IsEmpty() const {
  for (uint8_t b : FBytes)
    if (b) return false;
  return true;
}

void TCNCAvailableFeatures::SetBytes(const std::array<uint8_t, ByteCount>& Bytes) {
  FBytes = Bytes;
  // A stray bit left here would make IsEmpty false and two sets with the same members unequal.
  FBytes[ByteCount - 1] &= 0x3F;  // members 102 and 103 do not exist
}

// ---------------------------------------------------------------------------------------------------------------------

QString OperatorRequestTypeToString(TOperatorRequestType T) {
  // Switching on the raw byte lets a number outside the enumeration end in "UNKNOWN".
  switch (static_cast<uint8_t>(T)) {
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

QString OperatorResponseTypeToString(TOperatorResponseType T) {
  switch (static_cast<uint8_t>(T)) {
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

bool TAlarmWarningInfo::IsEqualTo(const TAlarmWarningInfo& Data) const {
  return DateTime.IsEqualTo(Data.DateTime) && Code == Data.Code && Info1 == Data.Info1 && Info2 == Data.Info2 &&
         Text == Data.Text;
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
  // Both arguments go in with one call, so a percent sign in the first is not taken for a
  // placeholder.
  return QStringLiteral("ID=%1, Type=%2").arg(RequestID, OperatorRequestTypeToString(RequestType));
}

void TOperatorResponseInfo::Init() {
  ResponseID = NewGUIDString();
  // A response whose type is not set after Init reads as a stop, not as a continue.
  ResponseType = orptStop;
  ResponseData.Init();
}

QString TOperatorResponseInfo::ToString() const {
  return QStringLiteral("ID=%1, Type=%2").arg(ResponseID, OperatorResponseTypeToString(ResponseType));
}
