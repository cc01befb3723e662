#include "vxSFHash.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"

#include <QFile>

namespace {

const uint8_t* Bytes(const void* Data) { return static_cast<const uint8_t*>(Data); }

}  // namespace

uint32_t HashDJB2(const void* Data, int32_t Len) {
  uint32_t h = 5381;
  const uint8_t* p = Bytes(Data);
  for (int32_t i = 0; i < Len; ++i) h = h * 33u + p[i];
  return h;
}

uint32_t HashDJB2Xor(const void* Data, int32_t Len) {
  uint32_t h = 5381;
  const uint8_t* p = Bytes(Data);
  for (int32_t i = 0; i < Len; ++i) h = (h << 5) ^ h ^ p[i];
  return h;
}

uint32_t HashFNV1(const void* Data, int32_t Len) {
  uint32_t h = 2166136261u;
  const uint8_t* p = Bytes(Data);
  for (int32_t i = 0; i < Len; ++i) h = (h * 16777619u) ^ p[i];
  return h;
}

uint32_t HashFNV1a(const void* Data, int32_t Len) {
  uint32_t h = 2166136261u;
  const uint8_t* p = Bytes(Data);
  for (int32_t i = 0; i < Len; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

uint32_t HashSDBM(const void* Data, int32_t Len) {
  uint32_t h = 0;
  const uint8_t* p = Bytes(Data);
  for (int32_t i = 0; i < Len; ++i) h = h * 65599u + p[i];
  return h;
}

uint32_t HashOneAtATime(const void* Data, int32_t Len) {
  uint32_t h = 0;
  const uint8_t* p = Bytes(Data);
  for (int32_t i = 0; i < Len; ++i) {
    h += p[i];
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

bool GetFileHash(const QString& FileName, uint32_t& Hash, uint8_t Kind) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    QFile f(FileName);
    if (!f.exists() || Kind > 5) RaiseAbort();
    if (!f.open(QIODevice::ReadOnly)) RaiseAbort();
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError || data.size() > INT32_MAX) RaiseAbort();
    const int32_t len = static_cast<int32_t>(data.size());
    switch (Kind) {
      case 0: Hash = HashDJB2(data.constData(), len); break;
      case 1: Hash = HashDJB2Xor(data.constData(), len); break;
      case 2: Hash = HashFNV1(data.constData(), len); break;
      case 3: Hash = HashFNV1a(data.constData(), len); break;
      case 4: Hash = HashSDBM(data.constData(), len); break;
      default: Hash = HashOneAtATime(data.constData(), len); break;
    }
    return true;
  });
}
