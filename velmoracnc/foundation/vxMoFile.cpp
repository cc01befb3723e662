// Our own .mo reader rather than glibc's gettext: catalogues are opened by path (not by process locale and text
// domain), several at once, in either byte order, and their header fields are read too.
#include "vxMoFile.h"

#include "vxFoundationLog.h"
#include "vxRegularFile.h"

#include <QStringDecoder>

namespace {

// Read in the wrong byte order this number appears as 0xDE120495, so comparing both readings tells
// which order the file uses.
constexpr uint32_t MoMagic = 0x950412DEu;
constexpr qsizetype MoHeaderSize = 28;

// Windows-1252 code points of the bytes 0x80..0x9F (the undefined ones map to themselves).
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reads 32-bit words from catalogue bytes in the order found by DetectOrder. That call must come
// first, since until then words are read as little-endian.
class TMoReader {
 public:
  explicit TMoReader(const QByteArray& Data) : FData(Data) {}

  bool DetectOrder() {
    if (FData.size() < 4) return false;
    if (ReadLE(0) == MoMagic) {
      FBig = false;
      return true;
    }
    if (ReadBE(0) == MoMagic) {
      FBig = true;
      return true;
    }
    return false;
  }

  // Does no range check. Callers make sure of the 28 header bytes before reading header words, and
  // StringAt checks its table position itself.
  uint32_t Word(qsizetype Offset) const { return FBig ? ReadBE(Offset) : ReadLE(Offset); }
  bool BigEndian() const { return FBig; }
  qsizetype Size() const { return FData.size(); }

  // The string described at the table position; nullopt when it does not lie inside the data.
  std::optional<QByteArray> StringAt(qsizetype TablePos) const {
    if (TablePos < 0 || TablePos + 8 > FData.size()) return std::nullopt;
    // A table entry is 8 bytes: the length, then the offset from the start of the data. Both are
    // widened to 64 bits so that their sum cannot wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32 bits
    // and pass the check.
    const uint64_t length = Word(TablePos);
    const uint64_t offset = Word(TablePos + 4);
    if (offset + length > static_cast<uint64_t>(FData.size())) return std::nullopt;
    return FData.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
  }

 private:
  uint32_t ReadLE(qsizetype O) const {
    // Bytes are joined one by one, so neither the alignment of the offset nor the byte order of
    // the machine matters. Unsigned bytes keep values from 0x80 up from being sign-extended into
    // the higher bits.
    const auto* p = reinterpret_cast<const unsigned char*>(FData.constData() + O);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  uint32_t ReadBE(qsizetype O) const {
    const auto* p = reinterpret_cast<const unsigned char*>(FData.constData() + O);
    return uint32_t(p[3]) | (uint32_t(p[2]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 24);
  }

  // Only a reference: the byte array must outlive the reader.
  const QByteArray& FData;
  bool FBig = false;
};

bool TablesInside(const TMoReader& R, uint32_t N, uint32_t O, uint32_t T) {
  const uint64_t size = static_cast<uint64_t>(R.Size());
  // The products are formed in 64 bits. With N = 536870912, 8 * N is 4294967296, which would wrap
  // to 0 in 32 bits and make a huge table seem to fit.
  return uint64_t(O) + 8ull * N <= size && uint64_t(T) + 8ull * N <= size;
}

// Gives nullopt for a missing file without a log entry, since that is an ordinary case; other
// refusals are logged.
std::optional<QByteArray> ReadWhole(const QString& FileName) {
  QString error;
  TRegularFileRefusal refusal = rfr_None;
  std::optional<QByteArray> data = ReadRegularFile(FileName, &error, kMachineFileMaxSize, &refusal);
  if (!data && refusal != rfr_Missing)
    qCWarning(lcFoundation).noquote() << "Catalogue" << FileName << "not read:" << error;
  return data;
}

}  // namespace

QString MoErrorText(TMoError Error) {
  switch (Error) {
    case TMoError::None: return QStringLiteral("no error");
    case TMoError::Unreadable: return QStringLiteral("the catalogue cannot be read");
    case TMoError::TooShort: return QStringLiteral("the catalogue is shorter than its header");
    case TMoError::BadMagic: return QStringLiteral("the catalogue has no valid magic number");
    case TMoError::BadRevision: return QStringLiteral("the catalogue has an unknown format revision");
    case TMoError::BadTables: return QStringLiteral("the catalogue tables reach past its end");
    case TMoError::BadString: return QStringLiteral("a catalogue string reaches past its end");
  }
  return {};
}

QString DecodeMoText(const QByteArray& Bytes) {
  if (Bytes.isEmpty()) return {};
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder converts only when its result is turned into a QString, so this line must stay
  // before hasError and must not become "auto".
  QString text = utf8(Bytes);
  if (!utf8.hasError()) return text;
  text.clear();
  text.reserve(Bytes.size());
  for (const char ch : Bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Outside 0x80..0x9F the byte value is already the code point: 0xE0 becomes U+00E0, while 0x80
    // takes table place 0 and becomes U+20AC.
    text.append(b >= 0x80 && b <= 0x9F ? QChar(Cp1252High[b - 0x80]) : QChar(b));
  }
  return text;
}

// Checks run from the outside in: size, byte order, revision, tables, then each string. Each step
// relies on the earlier ones, as the words can only be read correctly once the size and the order
// are known.
std::optional<TMoCatalogue> TMoCatalogue::FromBytes(const QByteArray& Data, TMoError* Error) {
  auto fail = [Error](TMoError e) -> std::optional<TMoCatalogue> {
    if (Error) *Error = e;
    return std::nullopt;
  };
  if (Data.size() < MoHeaderSize) return fail(TMoError::TooShort);
  TMoReader r(Data);
  if (!r.DetectOrder()) return fail(TMoError::BadMagic);
  // The upper 16 bits are the major revision: 0x00010002 is accepted, 0x00020000 refused.
  if ((r.Word(4) >> 16) > 1) return fail(TMoError::BadRevision);
  const uint32_t n = r.Word(8);
  const uint32_t o = r.Word(12);
  const uint32_t t = r.Word(16);
  // With no entries the table offsets are not looked at, and the result is a valid, empty
  // catalogue.
  if (n != 0 && (o < MoHeaderSize || t < MoHeaderSize || !TablesInside(r, n, o, t))) return fail(TMoError::BadTables);

  TMoCatalogue catalogue;
  catalogue.FBigEndian = r.BigEndian();
  // Must follow the table check, which limits n to less than an eighth of the data size; a false
  // count could otherwise ask for a huge reservation.
  catalogue.FEntries.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto id = r.StringAt(qsizetype(o) + 8 * qsizetype(i));
    const auto str = r.StringAt(qsizetype(t) + 8 * qsizetype(i));
    // One bad string refuses the whole catalogue, whereas ReadMoHeaderFromBytes passes over bad
    // ids.
    if (!id || !str) return fail(TMoError::BadString);
    // Plural entries: the singular id and the first translation come before the first NUL.
    const QByteArray idSingular = id->left(id->indexOf('\0') < 0 ? id->size() : id->indexOf('\0'));
    const QByteArray strFirst = str->left(str->indexOf('\0') < 0 ? str->size() : str->indexOf('\0'));
    const QString key = DecodeMoText(idSingular);
    const QString value = DecodeMoText(strFirst);
    // The header is kept apart from the entries, so it is not counted and cannot be looked up as a
    // message.
    if (key.isEmpty()) {
      if (catalogue.FHeader.isEmpty()) catalogue.FHeader = value;
      continue;
    }
    // When an id occurs twice, the later translation replaces the earlier one.
    catalogue.FEntries.insert(key, value);
  }
  if (Error) *Error = TMoError::None;
  return catalogue;
}

std::optional<TMoCatalogue> TMoCatalogue::FromFile(const QString& FileName, TMoError* Error) {
  const auto data = ReadWhole(FileName);
  if (!data) {
    // Covers a missing file as well as a refused one; callers cannot tell them apart by the error.
    if (Error) *Error = TMoError::Unreadable;
    return std::nullopt;
  }
  return FromBytes(*data, Error);
}

std::optional<QString> TMoCatalogue::Lookup(const QString& Msgid) const {
  const auto it = FEntries.constFind(Msgid);
  // An empty translation counts as untranslated, so Translate falls back to the id instead of
  // showing nothing.
  if (it == FEntries.constEnd() || it->isEmpty()) return std::nullopt;
  return *it;
}

QString TMoCatalogue::Translate(const QString& Msgid) const {
  if (Msgid.isEmpty()) return Msgid;
  return Lookup(Msgid).value_or(Msgid);
}

QMap<QString, QString> ParseMoHeaderText(const QString& Header) {
  QMap<QString, QString> fields;
  QString text = Header;
  text.remove(u'\r');
  const QStringList lines = text.split(u'\n');
  for (const QString& line : lines) {
    // Only the first colon splits, so "X-Note: a:b" gives the key "X-NOTE" and the value "a:b".
    const int colon = line.indexOf(u':');
    if (colon <= 0) continue;
    fields.insert(line.left(colon).trimmed().toUpper(), line.mid(colon + 1).trimmed());
  }
  return fields;
}

// More lenient than FromBytes: the revision is not checked, and strings are read only until the
// header is found.
std::optional<QMap<QString, QString>> ReadMoHeaderFromBytes(const QByteArray& Data) {
  if (Data.size() < MoHeaderSize) return std::nullopt;
  TMoReader r(Data);
  if (!r.DetectOrder()) return std::nullopt;
  const uint32_t n = r.Word(8);
  const uint32_t o = r.Word(12);
  const uint32_t t = r.Word(16);
  if (n == 0 || o == 0 || t == 0 || !TablesInside(r, n, o, t)) return std::nullopt;
  for (uint32_t i = 0; i < n; ++i) {
    const auto id = r.StringAt(qsizetype(o) + 8 * qsizetype(i));
    if (!id) continue;
    // The id is decoded whole, not cut at a NUL as in FromBytes.
    if (!DecodeMoText(*id).isEmpty()) continue;
    const auto str = r.StringAt(qsizetype(t) + 8 * qsizetype(i));
    // The first entry with an empty id decides; if its text lies outside the data, no later entry
    // is tried.
    if (!str) return std::nullopt;
    return ParseMoHeaderText(DecodeMoText(*str));
  }
  return std::nullopt;
}

std::optional<QMap<QString, QString>> ReadMoHeader(const QString& FileName) {
  const auto data = ReadWhole(FileName);
  if (!data) return std::nullopt;
  return ReadMoHeaderFromBytes(*data);
}
