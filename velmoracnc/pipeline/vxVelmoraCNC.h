// Plain records that cross the boundary of the motion library (compiler and offline interpolator), and the library's
// version record.
//
// The layouts are those of the library's exported functions: natural alignment, little-endian, no padding. They are
// pinned by static_assert below so that a change of a record cannot silently shift what the library reads or writes.
// TCNCRuntimeData lives in the foundation (the remote API and the operator requests share it); only its 20 doubles
// cross the boundary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "vxCNCTypes.h"

// The library's positions, lengths and accelerations are thousandths of the program's unit (mm or degree).
constexpr double LibraryUnitsPerUnit = 1000.0;

// One value per machine axis (X, Y, Z, A, B, C), 48 bytes.
struct TCNCAxesData {
  double X = 0, Y = 0, Z = 0, A = 0, B = 0, C = 0;

  double* Data() { return &X; }
  const double* Data() const { return &X; }
  double& operator[](int i) { return Data()[i]; }
  double operator[](int i) const { return Data()[i]; }
  void Init() { *this = TCNCAxesData{}; }
  void Init(double AX, double AY, double AZ, double AA, double AB, double AC) { *this = {AX, AY, AZ, AA, AB, AC}; }
  bool operator==(const TCNCAxesData&) const = default;
};

// A tool-centre-point coordinate triple, 24 bytes.
struct TCNCCartesianData {
  double X = 0, Y = 0, Z = 0;

  double* Data() { return &X; }
  const double* Data() const { return &X; }
  double& operator[](int i) { return Data()[i]; }
  double operator[](int i) const { return Data()[i]; }
  void Init() { *this = TCNCCartesianData{}; }
  void Init(double AX, double AY, double AZ) { *this = {AX, AY, AZ}; }
  bool operator==(const TCNCCartesianData&) const = default;
};

// Per axis, the program line at which the axis went beyond a limit (0 = never), 24 bytes.
struct TCNCAxesTrespassed {
  int32_t X = 0, Y = 0, Z = 0, A = 0, B = 0, C = 0;

  int32_t* Data() { return &X; }
  const int32_t* Data() const { return &X; }
  int32_t& operator[](int i) { return Data()[i]; }
  int32_t operator[](int i) const { return Data()[i]; }
  void Init() { *this = TCNCAxesTrespassed{}; }
  void Init(int32_t AX, int32_t AY, int32_t AZ, int32_t AA, int32_t AB, int32_t AC) {
    *this = {AX, AY, AZ, AA, AB, AC};
  }
  bool operator==(const TCNCAxesTrespassed&) const = default;
};

// The interpolator's last error: F01 the code, F02..F10 its arguments, 40 bytes.
struct TCNCErrorInfo {
  int32_t F01 = 0, F02 = 0, F03 = 0, F04 = 0, F05 = 0, F06 = 0, F07 = 0, F08 = 0, F09 = 0, F10 = 0;

  int32_t* Data() { return &F01; }
  const int32_t* Data() const { return &F01; }
  int32_t operator[](int i) const { return Data()[i]; }
  void Init() { *this = TCNCErrorInfo{}; }
  bool operator==(const TCNCErrorInfo&) const = default;
};

// Integer arguments of the current interpolator block. The library receives the address of Count and that of Args.
struct TCNCBlockArgs {
  static constexpr int32_t Capacity = 10;

  int32_t Count = Capacity;
  std::array<int32_t, Capacity> Args{};

  // Count := capacity, every argument 0.
  void Init() { *this = TCNCBlockArgs{}; }
};

// Key of an enciphered G-code file; 16 zero bytes mean "no key given".
struct TCNCEncryptionKey {
  std::array<uint8_t, 16> Bytes{};

  void ClearEncryptionKey() { Bytes.fill(0); }
  bool IsEncryptionKeyEmpty() const;
};

// The library's version, program side only.
struct TCNCVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Release = 0;
  uint32_t Build = 0;
  QString Version;  // exactly as the library reported it

  void Init() { *this = TCNCVersion{}; }
  // Parses "major.minor.release.build"; any other text clears the whole record.
  void Init(const QString& AVersion);
};

// Layouts fixed by the library's exports.
static_assert(sizeof(TCNCAxesData) == 48 && offsetof(TCNCAxesData, C) == 40);
static_assert(sizeof(TCNCCartesianData) == 24 && offsetof(TCNCCartesianData, Z) == 16);
static_assert(sizeof(TCNCAxesTrespassed) == 24 && offsetof(TCNCAxesTrespassed, C) == 20);
static_assert(sizeof(TCNCErrorInfo) == 40 && offsetof(TCNCErrorInfo, F10) == 36);
static_assert(sizeof(TCNCEncryptionKey) == 16);
static_assert(offsetof(TCNCBlockArgs, Args) == 4 && sizeof(TCNCBlockArgs::Args) == 40);
// The runtime data's 20 values are handed over as one array of doubles.
static_assert(sizeof(TCNCRuntimeData::Data) == 160);
