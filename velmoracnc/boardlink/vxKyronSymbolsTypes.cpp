/*
 * Converts tagged board values to the type a caller asks for, and numbers to and from their
 * hexadecimal wire form. A scalar is first widened to a Scalar, either a 64-bit integer or a
 * double, and then narrowed to the target by a Convert overload; arrays take the same path element
 * by element. Results are built aside and handed over when complete, so a failed conversion yields
 * zero or an empty array.
 */
#include "vxKyronSymbolsTypes.h"

#include <bit>
#include <cmath>
#include <type_traits>

#include "vxSysUtils.h"

// Assigning a fresh object brings back the member initialisers of the header, so a new field with
// an initialiser needs no change here.
void TKyrelSymbolInfo::Init() { *this = TKyrelSymbolInfo{}; }

void TKyrelReferenceSymbols::Init() {
  Base.clear();
  First.clear();
  Second.clear();
}

void TKyrelSymbolData::Init() {
  Symbol.clear();
  Info.Init();
}

void TKyrelVariant::Init() { *this = TKyrelVariant{}; }

namespace {

// One source value of a variant: an integer or a floating-point number.
struct Scalar {
  // Selects which of the two number fields counts; the other stays zero.
  bool IsFloat = false;
  int64_t I = 0;
  double X = 0.0;
};

// Rounds toward zero, so -2.7 becomes -2. Out is left alone on failure.
bool Truncate(double X, int64_t& Out) {
  if (std::isnan(X)) return false;
  const double t = std::trunc(X);
  // The upper bound is exclusive: 2^63 exists as a double but not as int64_t, and casting it would
  // be undefined. Infinities fail here too.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return false;
  Out = static_cast<int64_t>(t);
  return true;
}

// Values too large for the target wrap instead of failing: 300 read as int8_t gives 44, and 200
// gives -56. A floating-point source fails when it is not a number or beyond 64 bits.
template <typename Int>
bool ToInteger(const Scalar& S, Int& Out) {
  int64_t v = S.I;
  if (S.IsFloat && !Truncate(S.X, v)) return false;
  // Narrowing keeps the low bits.
  using U = std::make_unsigned_t<Int>;
  Out = static_cast<Int>(static_cast<U>(static_cast<uint64_t>(v)));
  return true;
}

bool Convert(const Scalar& S, int8_t& Out) { return ToInteger(S, Out); }
bool Convert(const Scalar& S, int16_t& Out) { return ToInteger(S, Out); }
bool Convert(const Scalar& S, int32_t& Out) { return ToInteger(S, Out); }
bool Convert(const Scalar& S, float& Out) {
  // A float holds 24 significant bits, so larger integers may round: 16777217 becomes 16777216.
  Out = S.IsFloat ? static_cast<float>(S.X) : static_cast<float>(S.I);
  return true;
}
bool Convert(const Scalar& S, double& Out) {
  Out = S.IsFloat ? S.X : static_cast<double>(S.I);
  return true;
}
bool Convert(const Scalar& S, bool& Out) {
  // Compared without truncation, so 0.4 is true; a NaN is true as well, because it differs from
  // zero.
  Out = S.IsFloat ? (S.X != 0.0) : (S.I != 0);
  return true;
}

Scalar OfInt(int64_t V) { return Scalar{false, V, 0.0}; }
Scalar OfFloat(double V) { return Scalar{true, 0, V}; }

Scalar ScalarOf(const TKyrelVariant& V) {
  switch (V.SymbolType) {
    case symtp_Flag: return OfInt(V.F ? 1 : 0);
    case symtp_Byte: return OfInt(V.B);
    case symtp_Word: return OfInt(V.W);
    case symtp_Long: return OfInt(V.L);
    case symtp_Single: return OfFloat(V.S);
    case symtp_Double: return OfFloat(V.D);
  }
  // Reached when SymbolType holds a value outside the enumeration.
  return OfInt(0);
}

template <typename T>
bool NormalizeScalar(const TKyrelVariant& V, T& Out) {
  // Zeroed before the first check, so every false return leaves the default value behind.
  Out = T{};
  if (!V.HasData) return false;
  T r{};
  if (V.SymbolType == symtp_Flag) {
    if constexpr (std::is_same_v<T, bool>) {
      Out = V.F;
      return true;
    }
  }
  if (!Convert(ScalarOf(V), r)) return false;
  Out = r;
  return true;
}

// IsFloat must match Src: passing false for a floating-point source would cut the fractions in the
// cast to int64_t. One element that cannot be converted fails the whole array and leaves Out as it
// was.
template <typename Src, typename T>
bool ConvertArray(const std::vector<Src>& src, std::vector<T>& Out, bool IsFloat) {
  std::vector<T> r(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    const Scalar s = IsFloat ? OfFloat(static_cast<double>(src[i])) : OfInt(static_cast<int64_t>(src[i]));
    if (!Convert(s, r[i])) return false;
  }
  Out = std::move(r);
  return true;
}

template <typename T>
bool NormalizeArray(const TKyrelVariant& V, std::vector<T>& Out) {
  Out.clear();
  // A flag has no array field to read from.
  if (!V.HasData || V.SymbolType == symtp_Flag) return false;
  bool ok = false;
  switch (V.SymbolType) {
    case symtp_Byte: ok = ConvertArray(V.A_B, Out, false); break;
    case symtp_Word: ok = ConvertArray(V.A_W, Out, false); break;
    case symtp_Long: ok = ConvertArray(V.A_L, Out, false); break;
    case symtp_Single: ok = ConvertArray(V.A_S, Out, true); break;
    case symtp_Double: ok = ConvertArray(V.A_D, Out, true); break;
    default: break;
  }
  if (!ok) {
    Out.clear();
    return false;
  }
  // An empty source array converts without error but is still reported as no value.
  return !Out.empty();
}

constexpr char kDigits[] = "0123456789ABCDEF";

// Fills from the last digit backwards, so the result is padded with zeros: 0x1A3 with 4 digits is
// "01A3". Bits above the requested digits are lost.
std::string ToHex(uint64_t V, int Digits) {
  std::string s(static_cast<size_t>(Digits), '0');
  for (int i = Digits - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[V & 0xF];
    V >>= 4;
  }
  return s;
}

// Digit value as the wire decoder reads it: below 'A' the digit, otherwise code - 55.
uint64_t LenientHexValue(const std::string& Hex) {
  uint64_t v = 0;
  for (unsigned char c : Hex) {
    // 'F' is 70, and 70 - 55 is 15. Nothing is rejected: 'a' (97) counts as 42 and spills into the
    // digit above.
    const uint64_t d = c < 'A' ? static_cast<uint64_t>(c - '0') : static_cast<uint64_t>(c - 55);
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

bool TKyrelVariant::Normalized(int8_t& Value) const { return NormalizeScalar(*this, Value); }
bool TKyrelVariant::Normalized(int16_t& Value) const { return NormalizeScalar(*this, Value); }
bool TKyrelVariant::Normalized(int32_t& Value) const { return NormalizeScalar(*this, Value); }
bool TKyrelVariant::Normalized(float& Value) const { return NormalizeScalar(*this, Value); }
bool TKyrelVariant::Normalized(double& Value) const { return NormalizeScalar(*this, Value); }
bool TKyrelVariant::Normalized(bool& Value) const { return NormalizeScalar(*this, Value); }
bool TKyrelVariant::Normalized(Kyrel_BYTE_DynArray& Value) const { return NormalizeArray(*this, Value); }
bool TKyrelVariant::Normalized(Kyrel_WORD_DynArray& Value) const { return NormalizeArray(*this, Value); }
bool TKyrelVariant::Normalized(Kyrel_LONG_DynArray& Value) const { return NormalizeArray(*this, Value); }
bool TKyrelVariant::Normalized(Kyrel_SINGLE_DynArray& Value) const { return NormalizeArray(*this, Value); }
bool TKyrelVariant::Normalized(Kyrel_DOUBLE_DynArray& Value) const { return NormalizeArray(*this, Value); }

// The mask makes negative values come out in two's complement: -2 is "FE" here and "FFFE" in
// WordToHex.
std::string ByteToHex(int64_t Value) { return ToHex(static_cast<uint64_t>(Value) & 0xFFu, 2); }
std::string WordToHex(int64_t Value) { return ToHex(static_cast<uint64_t>(Value) & 0xFFFFu, 4); }
std::string LongToHex(int64_t Value) { return ToHex(static_cast<uint64_t>(Value) & 0xFFFFFFFFu, 8); }
// The bit pattern is written, not the number: 1.0 gives "3F800000".
std::string SingleToHex(float Value) { return ToHex(std::bit_cast<uint32_t>(Value), 8); }
std::string DoubleToHex(double Value) { return ToHex(std::bit_cast<uint64_t>(Value), 16); }
// These are the character codes of '1' and '0' in hexadecimal.
std::string BooleanToHex(bool Value) { return Value ? "31" : "30"; }

float HexToSingle(const std::string& Hex) {
  if (Hex.size() != 8) return std::bit_cast<float>(uint32_t{0xFFC00000u});
  return std::bit_cast<float>(static_cast<uint32_t>(LenientHexValue(Hex)));
}

double HexToDouble(const std::string& Hex) {
  if (Hex.size() != 16) return std::bit_cast<double>(uint64_t{0xFFF8000000000000ull});
  return std::bit_cast<double>(LenientHexValue(Hex));
}

bool TryHexToUInt64(const std::string& Hex, uint64_t& Value) {
  // Sixteen digits fill the 64 bits exactly, so the shift below cannot push out a digit. Value is
  // written on success alone.
  if (Hex.empty() || Hex.size() > 16) return false;
  uint64_t v = 0;
  for (char c : Hex) {
    const int d = HexDigitValue(QLatin1Char(c));
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  Value = v;
  return true;
}
