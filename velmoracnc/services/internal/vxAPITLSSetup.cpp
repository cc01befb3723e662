#include "vxAPITLSSetup.h"

#include "vxSysUtils.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>

namespace {

constexpr int SecurityLevel = 2;
// The library's default cipher list at the required security level; Qt hands this to OpenSSL as it is.
constexpr char CipherString[] = "DEFAULT:@SECLEVEL=2";

QString OpenSSLErrors() {
  QStringList texts;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    texts << QString::fromLatin1(buffer);
  }
  return texts.isEmpty() ? QStringLiteral("unknown TLS library error") : texts.join(QStringLiteral("; "));
}

// The key file carries no pass phrase: an empty one is offered, and an encrypted key then fails to load.
int EmptyPassword(char*, int, int, void*) { return 0; }

// Loads the three files the way the server's TLS context will, at security level 2, so that a refusal is reported
// at start with the library's own reason instead of failing every handshake later.
bool CheckWithOpenSSL(TConnectionSecurityPolicy policy, const QByteArray& cert, const QByteArray& key,
                      const QByteArray& root, QString& error) {
  ERR_clear_error();
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx) {
    error = QStringLiteral("cannot create a TLS context: %1").arg(OpenSSLErrors());
    return false;
  }
  SSL_CTX_set_security_level(ctx.get(), SecurityLevel);
  SSL_CTX_set_min_proto_version(ctx.get(), policy == cnsp_sslvTLSv1_3 ? TLS1_3_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_default_passwd_cb(ctx.get(), EmptyPassword);
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), cert.constData()) != 1) {
    error = QStringLiteral("server certificate %1 refused: %2").arg(QFile::decodeName(cert), OpenSSLErrors());
    return false;
  }
  if (SSL_CTX_use_PrivateKey_file(ctx.get(), key.constData(), SSL_FILETYPE_PEM) != 1) {
    error = QStringLiteral("server key %1 refused: %2").arg(QFile::decodeName(key), OpenSSLErrors());
    return false;
  }
  if (SSL_CTX_check_private_key(ctx.get()) != 1) {
    error =
        QStringLiteral("server key %1 does not match the certificate: %2").arg(QFile::decodeName(key), OpenSSLErrors());
    return false;
  }
  if (SSL_CTX_load_verify_locations(ctx.get(), root.constData(), nullptr) != 1) {
    error = QStringLiteral("root certificate %1 refused: %2").arg(QFile::decodeName(root), OpenSSLErrors());
    return false;
  }
  return true;
}

QSslKey LoadKey(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray pem = file.readAll();
  for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) return key;
  }
  return {};
}

}  // namespace

bool BuildAPIServerTLSConfiguration(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                    QSslConfiguration& Configuration, QString& Error) {
  if (!QSslSocket::supportsSsl()) {
    Error = QStringLiteral("no TLS library available (built for %1)").arg(QSslSocket::sslLibraryBuildVersionString());
    return false;
  }
  const QString folder = PathWithDelimiter(CertificatesPath);
  const QString certFile = folder + QStringLiteral("server-cert.pem");
  const QString keyFile = folder + QStringLiteral("server-key.pem");
  const QString rootFile = folder + QStringLiteral("root-cert.pem");
  for (const QString& file : {certFile, keyFile, rootFile}) {
    if (!QFile::exists(file)) {
      Error = QStringLiteral("certificate file %1 not found").arg(file);
      return false;
    }
  }
  if (!CheckWithOpenSSL(Policy, QFile::encodeName(certFile), QFile::encodeName(keyFile), QFile::encodeName(rootFile),
                        Error))
    return false;

  const QList<QSslCertificate> chain = QSslCertificate::fromPath(certFile, QSsl::Pem);
  const QList<QSslCertificate> roots = QSslCertificate::fromPath(rootFile, QSsl::Pem);
  const QSslKey key = LoadKey(keyFile);
  if (chain.isEmpty() || roots.isEmpty() || key.isNull()) {
    Error = QStringLiteral("the certificate files of %1 cannot be read").arg(folder);
    return false;
  }
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setProtocol(Policy == cnsp_sslvTLSv1_3 ? QSsl::TlsV1_3OrLater : QSsl::TlsV1_2OrLater);
  c.setLocalCertificateChain(chain);
  c.setPrivateKey(key);
  c.setCaCertificates(roots);
  c.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificate is asked
  c.setBackendConfigurationOption(QByteArrayLiteral("CipherString"), QByteArray(CipherString));
  Configuration = c;
  return true;
}
