#include "vxSFHash.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"

#include <QFile>

#include <array>
#include <limits>

namespace {

// Each hash runs byte by byte over a state word: a step takes the state over more bytes, so that a file is hashed a
// piece at a time; the one-at-a-time hash mixes the state once more at the end.
using THashStep = uint32_t (*)(uint32_t State, const uint8_t* Bytes, int64_t Len);

uint32_t StepDJB2(uint32_t h, const uint8_t* p, int64_t Len) {
  for (int64_t i = 0; i < Len; ++i) h = h * 33u + p[i];
  return h;
}

uint32_t StepDJB2Xor(uint32_t h, const uint8_t* p, int64_t Len) {
  for (int64_t i = 0; i < Len; ++i) h = (h << 5) ^ h ^ p[i];
  return h;
}

uint32_t StepFNV1(uint32_t h, const uint8_t* p, int64_t Len) {
  for (int64_t i = 0; i < Len; ++i) h = (h * 16777619u) ^ p[i];
  return h;
}

uint32_t StepFNV1a(uint32_t h, const uint8_t* p, int64_t Len) {
  for (int64_t i = 0; i < Len; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

uint32_t StepSDBM(uint32_t h, const uint8_t* p, int64_t Len) {
  for (int64_t i = 0; i < Len; ++i) h = h * 65599u + p[i];
  return h;
}

uint32_t StepOneAtATime(uint32_t h, const uint8_t* p, int64_t Len) {
  for (int64_t i = 0; i < Len; ++i) {
    h += p[i];
    h += h << 10;
    h ^= h >> 6;
  }
  return h;
}

uint32_t FinalOneAtATime(uint32_t h) {
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

uint32_t NoFinal(uint32_t h) { return h; }

struct THashKind {
  uint32_t Seed;
  THashStep Step;
  uint32_t (*Final)(uint32_t State);
};

// By kind number.
constexpr std::array<THashKind, 6> kHashKinds = {{
    {5381, StepDJB2, NoFinal},
    {5381, StepDJB2Xor, NoFinal},
    {2166136261u, StepFNV1, NoFinal},
    {2166136261u, StepFNV1a, NoFinal},
    {0, StepSDBM, NoFinal},
    {0, StepOneAtATime, FinalOneAtATime},
}};

// What a file hash reads at a time: a program of hundreds of megabytes is never held whole for its hash.
constexpr qint64 FileHashPiece = qint64{1} << 20;

uint32_t Hash(const THashKind& Kind, const void* Data, int32_t Len) {
  return Kind.Final(Kind.Step(Kind.Seed, static_cast<const uint8_t*>(Data), Len));
}

}  // namespace

uint32_t HashDJB2(const void* Data, int32_t Len) { return Hash(kHashKinds[0], Data, Len); }
uint32_t HashDJB2Xor(const void* Data, int32_t Len) { return Hash(kHashKinds[1], Data, Len); }
uint32_t HashFNV1(const void* Data, int32_t Len) { return Hash(kHashKinds[2], Data, Len); }
uint32_t HashFNV1a(const void* Data, int32_t Len) { return Hash(kHashKinds[3], Data, Len); }
uint32_t HashSDBM(const void* Data, int32_t Len) { return Hash(kHashKinds[4], Data, Len); }
uint32_t HashOneAtATime(const void* Data, int32_t Len) { return Hash(kHashKinds[5], Data, Len); }

bool GetFileHash(const QString& FileName, uint32_t& Hash, uint8_t Kind) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    QFile f(FileName);
    if (!f.exists() || Kind >= kHashKinds.size()) RaiseAbort();
    if (!f.open(QIODevice::ReadOnly)) RaiseAbort();
    if (f.size() > std::numeric_limits<int32_t>::max()) RaiseAbort();
    const THashKind& kind = kHashKinds[Kind];
    uint32_t state = kind.Seed;
    QByteArray piece(FileHashPiece, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = f.read(piece.data(), piece.size())) > 0)
      state = kind.Step(state, reinterpret_cast<const uint8_t*>(piece.constData()), n);
    if (n < 0 || f.error() != QFileDevice::NoError) RaiseAbort();
    Hash = kind.Final(state);
    return true;
  });
}
