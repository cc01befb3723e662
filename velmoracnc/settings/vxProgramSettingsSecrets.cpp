/*
 * Enciphers and deciphers single password texts for the settings and finds the key for both.
 * ProtectSecret and UnprotectSecret get the key from LookupKey, then pass it with the text and its
 * purpose to Encrypt or Decrypt. Only the protecting side may make a new key file. The key sources
 * and the last key found are globals guarded by gKeyLock; each setter drops the cached key, so the
 * next lookup searches again.
 */
#include "vxProgramSettingsSecrets.h"

#include "vxAccessLevelManager.h"
#include "vxExceptionUtils.h"
#include "vxInstallationFile.h"
#include "vxProgramSettingsLayout.h"
#include "vxRegularFile.h"
#include "vxSysPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// A protected value is nonce, ciphertext and tag in a row, so a 10-byte password gives 12 + 10 +
// 16 = 38 bytes, which is 52 characters of base64 and 59 with the mark.
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// The key file holds one line of base64: anything much longer is no key file.
constexpr qint64 kKeyFileMaxSize = 4096;

// Guards the four variables below and is not recursive. KeyFromInstallationFile reads them without
// locking, so it must run under its caller's lock, and code that holds the lock must not call
// LookupKey.
std::mutex gKeyLock;
QByteArray gExplicitKey;                   // set by the program
QString gKeyFileName;                      // empty: the default
std::optional<QString> gInstallationFile;  // unset: the access levels' installation file
QByteArray gCachedKey;                     // the key found by the last lookup (not the explicit one)

struct TCipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* Ctx) const { EVP_CIPHER_CTX_free(Ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxDeleter>;

// The folder is joined without a separator, so GetLocalAppDataDirectory has to end its result with
// one. An empty result means there is no default key file.
QString DefaultKeyFile() {
  const QString data = GetLocalAppDataDirectory();
  if (data.isEmpty()) return {};
  return data + QStringLiteral("VelmoraCNC-1/program_settings.key");
}

// Trims first, because the strict decoding would reject the newline that CreateKeyFile writes.
// Only text that decodes to exactly 32 bytes is a key; anything else comes back empty, which
// LookupKey treats as no key.
QByteArray DecodeKey(const QByteArray& Text) {
  const auto decoded = QByteArray::fromBase64Encoding(Text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != ProgramSettingsSecretKeySize) return {};
  return decoded.decoded;
}

QByteArray KeyFromInstallationFile() {
  const QString fileName = gInstallationFile ? *gInstallationFile : AccessLevelInstallationFile();
  if (fileName.isEmpty()) return {};
  return DecodeKey(ReadInstallationFile(fileName).value(QStringLiteral("program_settings/secret_key")).toLatin1());
}

QByteArray ReadKeyFile(const QString& FileName) {
  QString error;
  TRegularFileRefusal refusal = rfr_None;
  const std::optional<QByteArray> text = ReadRegularFile(FileName, &error, kKeyFileMaxSize, &refusal);
  if (!text) {
    // A missing file is the normal state before the first password is protected, so only other
    // refusals are logged.
    if (refusal != rfr_Missing)
      qCWarning(lcProgramSettings).noquote() << "Program settings key file" << FileName << "not read:" << error;
    return {};
  }
  return DecodeKey(*text);
}

// Makes the key file with a new random key, readable by its owner only. The file appears complete or not at all:
// the key is written to a temporary file that is then linked to the final name, which fails when another process
// made the file first; that file's key is then used.
QByteArray CreateKeyFile(const QString& FileName) {
  QByteArray key(ProgramSettingsSecretKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) return {};
  const QFileInfo info(FileName);
  if (!QDir().mkpath(info.absolutePath())) return {};
  const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
  // The temporary file lies in the same folder because a hard link cannot cross file systems, and
  // the process id keeps two processes apart. A leftover of that name is removed first, since
  // O_EXCL would fail on it.
  const QByteArray tempName = finalName + ".tmp" + QByteArray::number(static_cast<qint64>(::getpid()));
  ::unlink(tempName.constData());
  const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const QByteArray text = key.toBase64() + '\n';
  // A short write counts as failure. fsync and close stand before "&& ok" so that they run even
  // then, and the data is flushed before the final name appears.
  bool ok = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::link(tempName.constData(), finalName.constData()) != 0) {
    // Saved before unlink, which may overwrite errno.
    const int err = errno;
    ::unlink(tempName.constData());
    return err == EEXIST ? ReadKeyFile(FileName) : QByteArray();
  }
  ::unlink(tempName.constData());
  return ok ? key : QByteArray();
}

// The key in force; empty when there is none. Create makes the key file when no other source has a key.
QByteArray LookupKey(bool Create) {
  // Held through the file access as well, so two threads cannot both find no key and make one
  // each.
  std::lock_guard<std::mutex> guard(gKeyLock);
  if (!gExplicitKey.isEmpty()) return gExplicitKey;
  if (!gCachedKey.isEmpty()) return gCachedKey;
  QByteArray key = KeyFromInstallationFile();
  const QString keyFile = gKeyFileName.isEmpty() ? DefaultKeyFile() : gKeyFileName;
  if (key.isEmpty() && !keyFile.isEmpty()) {
    key = ReadKeyFile(keyFile);
    // An existing file that yields no key is left alone; the result stays empty and ProtectSecret
    // throws.
    if (key.isEmpty() && Create && !QFileInfo::exists(keyFile)) key = CreateKeyFile(keyFile);
  }
  // An empty result does not count as cached, so the next call searches again. A key once found
  // stays in use, whatever happens to its file, until a setter clears it.
  gCachedKey = key;
  return key;
}

// Returns nonce, ciphertext and tag, or empty on failure; even an empty Plain gives 28 bytes, so
// the two cannot be confused. Each call draws a fresh nonce, because GCM loses its protection when
// a nonce repeats under one key.
QByteArray Encrypt(const QByteArray& Key, const QByteArray& Plain, const QByteArray& Aad) {
  QByteArray nonce(NonceSize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), NonceSize) != 1) return {};
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return {};
  const auto* k = reinterpret_cast<const unsigned char*>(Key.constData());
  const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
  int len = 0;
  // The nonce length must be set before the key and nonce go in, hence the two init calls. The
  // update without an output buffer feeds in the associated data, which is authenticated but not
  // stored.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, n) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(Aad.constData()),
                        static_cast<int>(Aad.size())) != 1)
    return {};
  QByteArray out = nonce;
  out.resize(NonceSize + Plain.size() + TagSize);
  auto* c = reinterpret_cast<unsigned char*>(out.data()) + NonceSize;
  int total = 0;
  if (EVP_EncryptUpdate(ctx.get(), c, &len, reinterpret_cast<const unsigned char*>(Plain.constData()),
                        static_cast<int>(Plain.size())) != 1)
    return {};
  total = len;
  if (EVP_EncryptFinal_ex(ctx.get(), c + total, &len) != 1) return {};
  total += len;
  if (total != Plain.size() || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, c + total) != 1) return {};
  return out;
}

bool Decrypt(const QByteArray& Key, const QByteArray& Data, const QByteArray& Aad, QByteArray& Plain) {
  if (Data.size() < NonceSize + TagSize) return false;
  const qsizetype cipherSize = Data.size() - NonceSize - TagSize;
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  const auto* k = reinterpret_cast<const unsigned char*>(Key.constData());
  const auto* n = reinterpret_cast<const unsigned char*>(Data.constData());
  QByteArray tag = Data.right(TagSize);
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, n) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(Aad.constData()),
                        static_cast<int>(Aad.size())) != 1)
    return false;
  QByteArray out(cipherSize, '\0');
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                        reinterpret_cast<const unsigned char*>(Data.constData()) + NonceSize,
                        static_cast<int>(cipherSize)) != 1)
    return false;
  int total = len;
  // The final call checks the tag, so it fails for a wrong key, a changed byte or another purpose.
  // Plain is assigned only after that, so unverified text never reaches the caller.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
    return false;
  total += len;
  out.truncate(total);
  Plain = out;
  return true;
}

}  // namespace

bool IsProtectedSecret(const QString& Stored) { return Stored.startsWith(QLatin1String(ProtectedSecretMark)); }

QString ProtectSecret(const QString& Plain, const QString& Purpose) {
  const QByteArray key = LookupKey(true);
  if (key.isEmpty()) throw Exception(QStringLiteral("No key is available to protect the password \"%1\"").arg(Purpose));
  const QByteArray data = Encrypt(key, Plain.toUtf8(), Purpose.toUtf8());
  if (data.isEmpty()) throw Exception(QStringLiteral("The password \"%1\" could not be protected").arg(Purpose));
  return QLatin1String(ProtectedSecretMark) + QString::fromLatin1(data.toBase64());
}

// Looks the key up without creating one, since a new random key could not decipher an existing
// value. Purpose must equal the one given to ProtectSecret.
bool UnprotectSecret(const QString& Stored, const QString& Purpose, QString& Plain) {
  if (!IsProtectedSecret(Stored)) return false;
  const auto decoded =
      QByteArray::fromBase64Encoding(Stored.mid(static_cast<qsizetype>(qstrlen(ProtectedSecretMark))).toLatin1(),
                                     QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return false;
  const QByteArray key = LookupKey(false);
  if (key.isEmpty()) return false;
  QByteArray plain;
  if (!Decrypt(key, decoded.decoded, Purpose.toUtf8(), plain)) return false;
  Plain = QString::fromUtf8(plain);
  return true;
}

bool SetProgramSettingsSecretKey(const QByteArray& Key) {
  if (!Key.isEmpty() && Key.size() != ProgramSettingsSecretKeySize) return false;
  std::lock_guard<std::mutex> guard(gKeyLock);
  gExplicitKey = Key;
  gCachedKey.clear();
  return true;
}

void SetProgramSettingsKeyFile(const QString& FileName) {
  std::lock_guard<std::mutex> guard(gKeyLock);
  gKeyFileName = FileName;
  gCachedKey.clear();
}

QString ProgramSettingsKeyFile() {
  std::lock_guard<std::mutex> guard(gKeyLock);
  return gKeyFileName.isEmpty() ? DefaultKeyFile() : gKeyFileName;
}

void SetProgramSettingsInstallationFile(const QString& FileName) {
  std::lock_guard<std::mutex> guard(gKeyLock);
  if (FileName.isEmpty())
    gInstallationFile.reset();
  else
    gInstallationFile = FileName;
  gCachedKey.clear();
}
