// Salted password hashes: "pbkdf2-sha256$<iterations>$<salt>$<digest>" with salt and digest in Base64. No password
// is kept in clear text; a password is checked by deriving its digest again with the record's salt.
#pragma once

#include <QString>

constexpr int DefaultPasswordHashIterations = 10000;

// The work factor of new records (DefaultPasswordHashIterations unless changed).
void SetPasswordHashIterations(int Iterations);
int PasswordHashIterations();

// A new record with a fresh random salt; iterations 0 takes PasswordHashIterations().
QString MakePasswordHash(const QString& Password, int Iterations = 0);
// True when the record is well formed and was made from this password.
bool VerifyPasswordHash(const QString& Record, const QString& Password);
bool IsPasswordHashRecord(const QString& Record);
