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

bool Parse(const QString& text, TRecord& record) {
  const QStringList parts = text.split(u'$');
  if (parts.size() != 4 || parts[0] != Scheme) return false;
  bool ok = false;
  record.Iterations = parts[1].toInt(&ok);
  if (!ok || record.Iterations < 1 || record.Iterations > MaxIterations) return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() != DigestBytes) return false;
  record.Salt = salt.decoded;
  record.Digest = digest.decoded;
  return true;
}

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                            DigestBytes);
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

void SetPasswordHashIterations(int iterations) { gIterations.store(std::clamp(iterations, 1, MaxIterations)); }

int PasswordHashIterations() { return gIterations.load(); }

QString MakePasswordHash(const QString& password, int iterations) {
  if (iterations <= 0) iterations = PasswordHashIterations();
  std::array<quint32, SaltBytes / 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray salt(reinterpret_cast<const char*>(words.data()), SaltBytes);
  return QStringLiteral("%1$%2$%3$%4")
      .arg(Scheme)
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(Derive(password, salt, iterations).toBase64()));
}

bool VerifyPasswordHash(const QString& record, const QString& password) {
  TRecord parsed;
  if (!Parse(record, parsed)) return false;
  return SameBytes(Derive(password, parsed.Salt, parsed.Iterations), parsed.Digest);
}

bool IsPasswordHashRecord(const QString& record) {
  TRecord parsed;
  return Parse(record, parsed);
}
