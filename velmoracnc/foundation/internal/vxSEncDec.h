// The text scrambler of older settings files: each UTF-8 byte XORed with the high byte of a running 16-bit key,
// written as two upper-case hexadecimal digits. It hides nothing from a determined reader; new files store salted
// password hashes instead (vxPasswordHash.h) and keep the scrambler only to read older ones.
#pragma once

#include <QString>

#include <cstdint>

// The starting key of the passwords in the access-level settings.
constexpr uint16_t AccessLevelMementoKey = 0x7A41;

QString EncodeText(const QString& Text, uint16_t Key);
// Empty when any pair of digits is not hexadecimal; a trailing single digit is ignored.
QString DecodeText(const QString& Text, uint16_t Key);
