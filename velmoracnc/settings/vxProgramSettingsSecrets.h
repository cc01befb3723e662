// Protection of the passwords held in the program settings (the FTP server password, the IP camera password).
//
// The program needs those passwords back in clear to serve FTP and to log in to a camera, so they are enciphered,
// not hashed: AES-256-GCM with a random 96-bit nonce per value, the attribute's name as associated data (a value
// cannot be moved to another attribute), written as
//     "vxsec1:" Base64(nonce | ciphertext | 16-byte tag)
// The mark "vxsec1:" tells a protected value from the plain text that files of earlier versions hold.
//
// The 256-bit key is never stored in the settings. It is taken, in this order, from:
//   1. a key set by the program (SetProgramSettingsSecretKey), e.g. from the operating system's key store;
//   2. the installation file (velmoracnc-installation.ini beside the program), section [program_settings],
//      key secret_key: the key in Base64 — so that one key serves every user of an installation;
//   3. the per-user key file (ProgramSettingsKeyFile(), by default "program_settings.key" in the user data folder),
//      readable by its owner only, made with a random key the first time a password is protected.
// A settings file carried to another installation therefore keeps its passwords unreadable; there they read as
// empty and have to be entered again.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr const char* ProtectedSecretMark = "vxsec1:";
inline constexpr int ProgramSettingsSecretKeySize = 32;

// True when the stored text carries the mark of a protected value.
bool IsProtectedSecret(const QString& Stored);
// The protected form of Plain for the attribute Purpose. Raises Exception when no key can be had (neither set, nor
// in the installation file, nor in a key file that exists or can be made).
QString ProtectSecret(const QString& Plain, const QString& Purpose);
// Plain from a protected value of the attribute Purpose; false (Plain untouched) when the text is not a protected
// value, there is no key, or the value does not decrypt and verify with the key.
bool UnprotectSecret(const QString& Stored, const QString& Purpose, QString& Plain);

// A key of ProgramSettingsSecretKeySize bytes used before every other source; an empty array removes it. A key of
// any other size is refused (false).
bool SetProgramSettingsSecretKey(const QByteArray& Key);
// The per-user key file; an empty name restores the default (<generic data folder>/VelmoraCNC-1/program_settings.key).
void SetProgramSettingsKeyFile(const QString& FileName);
QString ProgramSettingsKeyFile();
// The installation file consulted for the key; an empty name restores the default (the access levels' installation
// file beside the program).
void SetProgramSettingsInstallationFile(const QString& FileName);
