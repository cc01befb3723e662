/*
 * Makes and checks password records whose four fields are joined by "$". MakePasswordHash draws a
 * salt, runs Derive and writes the fields; VerifyPasswordHash takes them apart with Parse, runs
 * Derive with the record's own salt and count, and compares the digests. The shared gIterations
 * matters for new records only, so changing it leaves existing ones valid.
 */
#include "vxPasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;
constexpr int MaxIterations = 10000000;
std::atomic<int> gIterations{DefaultPasswordHashIterations};

struct TRecord {
  int Iterations = 0;
  QByteArray Salt;
  QByteArray Digest;
};

// Record may be partly filled when the answer is false, so use it only after true. Base64 has no
// "$", so a well-formed text splits into exactly four parts.
bool Parse(const QString& Text, TRecord& Record) {
  const QStringList parts = Text.split(u'$');
  if (parts.size() != 4 || parts[0] != Scheme) return false;
  bool ok = false;
  Record.Iterations = parts[1].toInt(&ok);
  // The count comes from the text, and the upper limit bounds how long Derive can run for one
  // record.
  if (!ok || Record.Iterations < 1 || Record.Iterations > MaxIterations) return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() != DigestBytes) return false;
  Record.Salt = salt.decoded;
  Record.Digest = digest.decoded;
  return true;
}

QByteArray Derive(const QString& Password, const QByteArray& Salt, int Iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, Password.toUtf8(), Salt, Iterations,
                                            DigestBytes);
}

bool SameBytes(const QByteArray& A, const QByteArray& B) {
  if (A.size() != B.size()) return false;
  unsigned char diff = 0;
  // Gathers the differences over the full length instead of stopping at the first, so the time
  // taken does not depend on where the digests differ.
  for (qsizetype i = 0; i < A.size(); ++i) diff |= static_cast<unsigned char>(A[i] ^ B[i]);
  return diff == 0;
}

}  // namespace

void SetPasswordHashIterations(int Iterations) { gIterations.store(std::clamp(Iterations, 1, MaxIterations)); }

int PasswordHashIterations() { return gIterations.load(); }

QString MakePasswordHash(const QString& Password, int Iterations) {
  if (Iterations <= 0) Iterations = PasswordHashIterations();
  // Four 32-bit words make up the 16 salt bytes.
  std::array<quint32, SaltBytes / 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltBytes);
  return QStringLiteral("%1$%2$%3$%4")
      .arg(Scheme)
      .arg(Iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(Derive(Password, salt, Iterations).toBase64()));
}

bool VerifyPasswordHash(const QString& Record, const QString& Password) {
  TRecord parsed;
  if (!Parse(Record, parsed)) return false;
  return SameBytes(Derive(Password, parsed.Salt, parsed.Iterations), parsed.Digest);
}

bool IsPasswordHashRecord(const QString& Record) {
  TRecord parsed;
  return Parse(Record, parsed);
}
