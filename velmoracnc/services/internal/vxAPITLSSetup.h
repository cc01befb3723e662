// The TLS set-up of the service servers, built once per start from the PEM files of the certificates folder: a Qt
// configuration for the API server's sockets, and the OpenSSL context that the FTP sessions use directly.
#pragma once

#include "vxServiceServersTypes.h"

#include <QSslConfiguration>
#include <QString>

#include <memory>

struct ssl_ctx_st;
using TServerTLSContext = std::shared_ptr<ssl_ctx_st>;

// Empties this thread's OpenSSL error queue into one text, the errors joined by "; "; WhenEmpty when it held none.
QString TakeOpenSSLErrors(const QString& WhenEmpty);

// A server context: lowest version by the policy (1.2 or 1.3), security level 2 with the library's default cipher
// list, the certificate chain of "server-cert.pem", the key of "server-key.pem" (no pass phrase, checked against the
// certificate), "root-cert.pem" as the trusted root, no client certificate asked. Empty with the cause in Error when a
// file is missing, unreadable, or refused at security level 2 (a 1024-bit key, for example).
TServerTLSContext MakeServerTLSContext(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                       QString& Error);

// The same settings as MakeServerTLSContext for QSslSocket (the files are checked through that context first, so that
// a refusal names OpenSSL's reason). False with the cause in Error when the TLS library is missing or a file is
// refused.
bool BuildAPIServerTLSConfiguration(TConnectionSecurityPolicy Policy, const QString& CertificatesPath,
                                    QSslConfiguration& Configuration, QString& Error);
