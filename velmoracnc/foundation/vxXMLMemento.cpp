// Our own memento writer rather than pugixml's: the file layout (CR LF, two-space indent, text-only elements on one
// line, character references in the ASCII encoding, UTF-16 output) must come out byte for byte as stored files have it.
#include "vxXMLMemento.h"

#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxFoundationLog.h"
#include "vxRegularFile.h"
#include "vxSysUtils.h"

#include <QFile>
#include <QIODevice>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The document shared by all mementos taken from it. A load replaces its content and moves it to a new generation;
// mementos of an older generation then stand on nothing.
class TXMLDocument {
 public:
  pugi::xml_document Doc;
  uint64_t Generation = 0;
  size_t SizeHint = 0;  // size of the last text read or written, to size the output buffer
};

namespace {

// Whitespace-only text between elements is layout and is dropped; an element holding only whitespace keeps it.
// Comments and processing instructions are kept; a document type declaration is skipped; entities are never expanded.
constexpr unsigned ParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_comments | pugi::parse_pi;

const char* EncodingName(int Encoding) {
  switch (Encoding) {
    case MementoEncodingUTF8: return "utf-8";
    case MementoEncodingUTF16: return "utf-16";
    default: return "us-ascii";
  }
}

QString FromUtf8(const char* S) { return QString::fromUtf8(S, static_cast<qsizetype>(std::strlen(S))); }

// An attribute name as UTF-8, for names the character-wise comparison cannot match (see SameAsciiName).
class TAttributeName {
 public:
  explicit TAttributeName(const QString& Name) : FUtf8(Name.toUtf8()) {}
  // Whether the attribute name A (UTF-8) is this name; the name ends at a NUL it holds, as a C string does.
  bool Matches(const char* A) const { return std::strcmp(A, FUtf8.constData()) == 0; }

 private:
  QByteArray FUtf8;
};

// Element names match ignoring ASCII case only (QByteArray's comparison folds nothing else). A NUL inside B matches
// nothing, as A ends at its first.
bool AsciiEqualsIgnoreCase(const char* A, const QByteArray& B) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
  const qsizetype n = B.size();
  const char* b = B.constData();
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char a = static_cast<unsigned char>(A[i]);
    if (!a || fold(a) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return A[n] == '\0';
}

// ---------------------------------------------------------------------------------------------------------------------
// Writer of the memento file layout.

class TMementoWriter {
 public:
  explicit TMementoWriter(int Encoding) : FAscii(Encoding != MementoEncodingUTF8 && Encoding != MementoEncodingUTF16) {}

  std::string& Out() { return FOut; }

  // The element and everything below it, without recursion: a document nested as deep as memory allows is written
  // as well as a flat one.
  void Element(const pugi::xml_node& Root, int depth) {
    struct TOpen {
      pugi::xml_node Node;
      pugi::xml_node Next;  // the child to write next
      int Depth;
      bool Indent;  // element children each on a line of their own
    };
    std::vector<TOpen> open;
    auto start = [&](const pugi::xml_node& node, int d) {
      if (d > MaxMementoDepth) throw Exception(QStringLiteral("elements nested deeper than %1").arg(MaxMementoDepth));
      FOut += '<';
      FOut += node.name();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        FOut += ' ';
        FOut += a.name();
        FOut += "=\"";
        Escape(a.value(), true);
        FOut += '"';
      }
      const pugi::xml_node first = node.first_child();
      if (!first) {
        FOut += "/>";
        return;
      }
      FOut += '>';
      open.push_back({node, first, d, Indents(node)});
    };
    start(Root, depth);
    while (!open.empty()) {
      TOpen& top = open.back();
      if (!top.Next) {
        if (top.Indent) NewLine(top.Depth - 1);
        FOut += "</";
        FOut += top.Node.name();
        FOut += '>';
        open.pop_back();
        continue;
      }
      const pugi::xml_node c = top.Next;
      top.Next = c.next_sibling();
      if (c.type() != pugi::node_element) {
        Other(c);
        continue;
      }
      const bool indent = top.Indent;
      const int d = top.Depth;  // top is gone once start pushes
      if (indent) NewLine(d);
      start(c, d + 1);
    }
  }

 private:
  // Whether the children of node are written one element a line. Text-only content stays as it is, and so does mixed
  // content (text beside elements): line breaks put into it would become part of its text and grow at every save.
  static bool Indents(const pugi::xml_node& Node) {
    bool allText = true;
    bool text = false;
    bool element = false;
    for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling()) {
      const bool isText = c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata;
      allText = allText && isText;
      text = text || isText;
      element = element || c.type() == pugi::node_element;
    }
    return !allText && !(text && element);
  }

  void NewLine(int Depth) {
    FOut += "\r\n";
    FOut.append(static_cast<size_t>(2 * Depth), ' ');
  }

  void Other(const pugi::xml_node& C) {
    switch (C.type()) {
      case pugi::node_pcdata: Escape(C.value(), false); break;
      case pugi::node_cdata:
        FOut += "<![CDATA[";
        FOut += C.value();
        FOut += "]]>";
        break;
      case pugi::node_comment:
        FOut += "<!--";
        FOut += C.value();
        FOut += "-->";
        break;
      case pugi::node_pi:
        FOut += "<?";
        FOut += C.name();
        if (*C.value()) {
          FOut += ' ';
          FOut += C.value();
        }
        FOut += "?>";
        break;
      default: break;
    }
  }

  void CharRef(uint32_t Code) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "&#%u;", Code);
    FOut.append(buf, static_cast<size_t>(n));
  }

  // Characters that need a replacement: 1 in text and attributes, 2 in attributes only.
  struct TEscapeTable {
    uint8_t Flags[256];
    constexpr TEscapeTable() : Flags{} {
      for (int c = 0; c < 32; ++c) Flags[c] = (c == '\n' || c == '\r' || c == '\t') ? 2 : 1;
      Flags[static_cast<unsigned char>('&')] = 1;
      Flags[static_cast<unsigned char>('<')] = 1;
      Flags[static_cast<unsigned char>('>')] = 1;
      Flags[static_cast<unsigned char>('"')] = 2;
    }
  };

  void Escape(const char* S, bool Attribute) {
    static constexpr TEscapeTable table;
    const uint8_t mask = Attribute ? 3 : 1;
    const char* run = S;  // start of the characters not yet copied
    const char* p = S;
    for (;;) {
      unsigned char c = static_cast<unsigned char>(*p);
      while (c && !(table.Flags[c] & mask) && !(c >= 0x80 && FAscii)) c = static_cast<unsigned char>(*++p);
      if (p > run) FOut.append(run, static_cast<size_t>(p - run));
      if (!c) break;
      switch (c) {
        case '&':
          FOut += "&amp;";
          ++p;
          break;
        case '<':
          FOut += "&lt;";
          ++p;
          break;
        case '>':
          FOut += "&gt;";
          ++p;
          break;
        case '"':
          FOut += "&quot;";
          ++p;
          break;
        default:
          if (c < 32) {
            // Control characters never reach the file raw.
            CharRef(c);
            ++p;
          } else {
            uint32_t code = 0;
            p += DecodeUtf8(p, code);
            CharRef(code);
          }
          break;
      }
      run = p;
    }
  }

  static int DecodeUtf8(const char* P, uint32_t& Code) {
    const unsigned char c = static_cast<unsigned char>(P[0]);
    int len = 1;
    if ((c & 0xE0) == 0xC0) {
      Code = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      Code = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      Code = c & 0x07;
      len = 4;
    } else {
      Code = '?';
      return 1;
    }
    for (int i = 1; i < len; ++i) {
      const unsigned char cc = static_cast<unsigned char>(P[i]);
      if ((cc & 0xC0) != 0x80) {
        Code = '?';
        return i;
      }
      Code = (Code << 6) | (cc & 0x3F);
    }
    return len;
  }

  std::string FOut;
  bool FAscii;
};

// The declaration, CR LF and the root element, after an optional prefix (a byte-order mark).
std::string DocumentText(const pugi::xml_document& Doc, int Encoding, size_t SizeHint, const char* Prefix = "") {
  TMementoWriter w(Encoding);
  std::string& out = w.Out();
  out.reserve(std::max<size_t>(4096, SizeHint + SizeHint / 8));
  out += Prefix;
  out += "<?xml version=\"1.0\" encoding=\"";
  out += EncodingName(Encoding);
  out += "\"?>\r\n";
  if (pugi::xml_node root = Doc.document_element()) w.Element(root, 1);
  return std::move(out);
}

// Whether elements below root (root counting as 1) nest deeper than limit; walks the tree without recursion.
bool NestedDeeperThan(const pugi::xml_node& Root, int Limit) {
  int depth = 1;
  pugi::xml_node n = Root;
  for (;;) {
    if (pugi::xml_node c = n.first_child()) {
      if (c.type() == pugi::node_element && depth + 1 > Limit) return true;
      n = c;
      ++depth;
      continue;
    }
    while (n != Root && !n.next_sibling()) {
      n = n.parent();
      --depth;
    }
    if (n == Root) return false;
    n = n.next_sibling();
  }
}

// The parsed document moves into Target when it is one a memento can stand on.
bool TakeParsed(pugi::xml_document& Target, pugi::xml_document& Parsed, const pugi::xml_parse_result& R) {
  if (R.status != pugi::status_ok || !Parsed.document_element()) return false;
  if (NestedDeeperThan(Parsed.document_element(), MaxMementoDepth)) {
    qCWarning(lcFoundation) << "XML document refused: elements nested deeper than" << MaxMementoDepth;
    return false;
  }
  Target = std::move(Parsed);
  return true;
}

bool ParseInto(pugi::xml_document& Target, const void* Data, size_t Size, pugi::xml_encoding Encoding) {
  pugi::xml_document parsed;
  return TakeParsed(Target, parsed, parsed.load_buffer(Data, Size, ParseOptions, Encoding));
}

// A buffer of pugixml's allocation, handed to the document that is parsed in it.
struct TParserBufferDeleter {
  void operator()(char* P) const { pugi::get_memory_deallocation_function()(P); }
};
using TParserBuffer = std::unique_ptr<char, TParserBufferDeleter>;

// Parses Buffer in place: the document takes it over, whether the parse succeeds or not.
bool ParseInPlaceInto(pugi::xml_document& Target, TParserBuffer Buffer, size_t Size) {
  pugi::xml_document parsed;
  return TakeParsed(Target, parsed,
                    parsed.load_buffer_inplace_own(Buffer.release(), Size, ParseOptions, pugi::encoding_auto));
}

QString DecodeCharacterReferences(const QString& S) {
  if (!S.contains(QLatin1String("&#"))) return S;
  QString r;
  r.reserve(S.size());
  const qsizetype n = S.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = S[i];
    if (c != QLatin1Char('&')) {
      r.append(c);
      ++i;
      continue;
    }
    const qsizetype semi = S.indexOf(QLatin1Char(';'), i);
    if (semi >= 0 && n - i > 2 && S[i + 1] == QLatin1Char('#')) {
      const bool hex = S[i + 2] == QLatin1Char('x') || S[i + 2] == QLatin1Char('X');
      const qsizetype start = i + (hex ? 3 : 2);
      bool valid = semi > start;
      uint64_t value = 0;
      for (qsizetype k = start; valid && k < semi; ++k) {
        const int digit = HexDigitValue(S[k]);
        if (digit < 0 || digit >= (hex ? 16 : 10)) {
          valid = false;
          break;
        }
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value > 0x7FFFFFFF) valid = false;
      }
      if (valid) {
        r.append(QChar(static_cast<ushort>(value % 65536)));
        i = semi + 1;
        continue;
      }
    }
    r.append(c);
    ++i;
  }
  return r;
}

[[noreturn]] void ConvertFailed(const QString& Name, const char* Text, const char* Kind) {
  throw EConvertError(
      QStringLiteral("'%1' is not a valid %2 value (attribute \"%3\")").arg(FromUtf8(Text), QLatin1String(Kind), Name));
}

}  // namespace

// =====================================================================================================================
// Scrambled form

namespace {

constexpr uint32_t ScrambleAddend = 0x2D8F6B3Bu;
constexpr uint32_t ScrambleMultiplier = 0x0001B5A7u;

QByteArray RunScrambler(const QByteArray& In, int32_t StartKey, bool Scramble) {
  QByteArray out(In.size(), Qt::Uninitialized);
  uint32_t key = static_cast<uint32_t>(StartKey);
  const auto* src = reinterpret_cast<const unsigned char*>(In.constData());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  for (qsizetype i = 0; i < In.size(); ++i) {
    const unsigned char b = src[i];
    const unsigned char o = static_cast<unsigned char>(b ^ ((key >> 8) & 0xFF));
    dst[i] = o;
    const unsigned char scrambled = Scramble ? o : b;
    key = ScrambleAddend - (key + scrambled) * ScrambleMultiplier;
  }
  return out;
}

}  // namespace

QByteArray ScrambleBytes(const QByteArray& Plain, int32_t StartKey) { return RunScrambler(Plain, StartKey, true); }

QByteArray UnscrambleBytes(const QByteArray& Scrambled, int32_t StartKey) {
  return RunScrambler(Scrambled, StartKey, false);
}

bool IsScrambledContent(const QByteArray& Data) {
  const qsizetype n = Data.size();
  if (n <= 4) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(Data.constData());
  static const char xml[] = "<?xml";
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    if (n - 3 <= 4) return false;
    return std::memcmp(b + 3, xml, 5) != 0;
  }
  const bool le = b[0] == 0xFF && b[1] == 0xFE;
  const bool be = b[0] == 0xFE && b[1] == 0xFF;
  if ((le || be) && n >= 10) {
    if (n - 2 < 10) return true;
    for (int k = 0; k < 5; ++k) {
      const unsigned char lo = b[2 + 2 * k + (le ? 0 : 1)];
      const unsigned char hi = b[2 + 2 * k + (le ? 1 : 0)];
      if (hi != 0 || lo != static_cast<unsigned char>(xml[k])) return true;
    }
    return false;
  }
  return std::memcmp(b, xml, 5) != 0;
}

// =====================================================================================================================
// Typed value texts

QString MementoFormatDouble(double Value) {
  if (std::isnan(Value)) return QStringLiteral("NAN");
  if (std::isinf(Value)) return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (Value == 0) return QStringLiteral("0");
  // The shortest digits that read back as the same double (at most 17): fifteen digits rounded the largest doubles
  // above the range (1.79769313486232E308), and such a file no longer loaded.
  char buf[64];
  const std::to_chars_result written =
      std::to_chars(buf, buf + sizeof buf - 1, std::fabs(Value), std::chars_format::scientific);
  *written.ptr = '\0';
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string r;
  if (Value < 0) r += '-';
  if (exponent >= 15 || exponent < -5) {
    r += digits[0];
    if (digits.size() > 1) {
      r += '.';
      r.append(digits, 1, std::string::npos);
    }
    r += 'E';
    r += std::to_string(exponent);
  } else if (exponent >= 0) {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      r += digits;
      r.append(intDigits - digits.size(), '0');
    } else {
      r.append(digits, 0, intDigits);
      r += '.';
      r.append(digits, intDigits, std::string::npos);
    }
  } else {
    r += "0.";
    r.append(static_cast<size_t>(-exponent - 1), '0');
    r += digits;
  }
  return QString::fromLatin1(r.c_str());
}

double MementoParseDouble(const QString& Text) {
  const QString t = Text.trimmed();
  if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) return std::numeric_limits<double>::quiet_NaN();
  if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0 ||
      t.compare(QLatin1String("+INF"), Qt::CaseInsensitive) == 0)
    return std::numeric_limits<double>::infinity();
  if (t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) return -std::numeric_limits<double>::infinity();
  double v = 0;
  if (!TryStrToFloat(t, v)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
  return v;
}

namespace {

// A stored number in its common form (ASCII without surrounding blanks) read without the way through QString;
// any other text takes MementoParseDouble's way, so that results and errors stay the same.
double ParseStoredDouble(const char* Text) {
  const size_t n = std::strlen(Text);
  bool plain = n > 0 && static_cast<unsigned char>(Text[0]) > ' ' && static_cast<unsigned char>(Text[n - 1]) > ' ';
  for (size_t i = 0; plain && i < n; ++i) plain = static_cast<unsigned char>(Text[i]) < 0x80;
  double v = 0;
  if (plain && TryAsciiToFloat(std::string_view(Text, n), v)) return v;
  return MementoParseDouble(FromUtf8(Text));
}

// A stored integer in its common form (an optional "-" and at most 18 decimal digits, which cannot overflow) read
// without the way through QString; false for any other text, which takes StrToInt's way.
bool ParsePlainInteger(const char* Text, int64_t& Value) {
  const char* p = Text;
  const bool negative = *p == '-';
  if (negative) ++p;
  constexpr int kMaxDigits = 18;
  int64_t acc = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (++digits > kMaxDigits) return false;
    acc = acc * 10 + (*p - '0');
  }
  if (*p != '\0' || digits == 0) return false;
  Value = negative ? -acc : acc;
  return true;
}

}  // namespace

// =====================================================================================================================
// Unit functions

IMementoPtr CreateXMLMemento(const QString& RootName) {
  auto doc = std::make_shared<TXMLDocument>();
  pugi::xml_node decl = doc->Doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  pugi::xml_node root = doc->Doc.append_child(RootName.toUtf8().constData());
  return std::make_shared<TXMLMemento>(doc, root.internal_object());
}

namespace {

IMementoPtr LoadXMLMementoFile(const QString& FileName, QString& Error, bool& Missing) {
  QString error;
  IMementoPtr m = CallProtected(lcFoundation, Q_FUNC_INFO, [&]() -> IMementoPtr {
    TRegularFileReader file(FileName);
    if (!file.IsOpen()) {
      error = file.Error();
      Missing = file.Refusal() == rfr_Missing;
      return nullptr;
    }
    auto doc = std::make_shared<TXMLDocument>();
    // A plain file is parsed in the buffer it is read into; a scrambled one by way of its plain copy.
    const qint64 size = file.Size();
    QByteArray data;
    if (size > 0) {
      TParserBuffer buffer(static_cast<char*>(pugi::get_memory_allocation_function()(static_cast<size_t>(size))));
      if (!buffer) {
        error = QStringLiteral("no memory for %1 bytes").arg(size);
        return nullptr;
      }
      if (!file.ReadExactly(buffer.get(), size)) {
        error = file.Error();
        return nullptr;
      }
      const QByteArray bytes = QByteArray::fromRawData(buffer.get(), static_cast<qsizetype>(size));
      if (!IsScrambledContent(bytes)) {
        if (!ParseInPlaceInto(doc->Doc, std::move(buffer), static_cast<size_t>(size))) {
          error = QStringLiteral("not a well-formed XML document");
          return nullptr;
        }
        doc->SizeHint = static_cast<size_t>(size);
        return std::make_shared<TXMLMemento>(doc, doc->Doc.document_element().internal_object());
      }
      data = UnscrambleBytes(bytes);
    }
    if (!ParseInto(doc->Doc, data.constData(), static_cast<size_t>(data.size()), pugi::encoding_auto)) {
      error = QStringLiteral("not a well-formed XML document");
      return nullptr;
    }
    doc->SizeHint = static_cast<size_t>(data.size());
    return std::make_shared<TXMLMemento>(doc, doc->Doc.document_element().internal_object());
  });
  if (!m && error.isEmpty()) error = QStringLiteral("cannot be read");  // an exception, logged where it was caught
  Error = m ? QString() : error;
  return m;
}

}  // namespace

IMementoPtr LoadXMLMemento(const QString& FileName) {
  QString error;
  bool missing = false;
  IMementoPtr m = LoadXMLMementoFile(FileName, error, missing);
  // A missing file is an answer of its own (callers fall back on defaults); any other refusal is told here, once.
  if (!m && !missing) qCWarning(lcFoundation).noquote() << "XML file" << FileName << "not loaded:" << error;
  return m;
}

IMementoPtr LoadXMLMemento(const QString& FileName, QString* Error) {
  QString error;
  bool missing = false;
  IMementoPtr m = LoadXMLMementoFile(FileName, error, missing);
  if (Error) *Error = error;
  return m;
}

IMementoPtr LoadOrCreateXMLMemento(const QString& FileName, const QString& RootName) {
  IMementoPtr m = LoadXMLMemento(FileName);
  if (!m || m->GetName() != RootName) return CreateXMLMemento(RootName);
  return m;
}

IPersistablePtr AsPersistable(const IMementoPtr& Memento) { return std::dynamic_pointer_cast<IPersistable>(Memento); }

// =====================================================================================================================
// TXMLMemento

TXMLMemento::TXMLMemento(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Element)
    : FDocument(std::move(Document)), FElement(Element), FGeneration(FDocument ? FDocument->Generation : 0) {}

TXMLMemento::~TXMLMemento() = default;

IMementoPtr TXMLMemento::CreateFromString(const QString& S) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&]() -> IMementoPtr {
    auto doc = std::make_shared<TXMLDocument>();
    const QByteArray utf8 = S.toUtf8();
    if (!ParseInto(doc->Doc, utf8.constData(), static_cast<size_t>(utf8.size()), pugi::encoding_utf8)) return nullptr;
    return std::make_shared<TXMLMemento>(doc, doc->Doc.document_element().internal_object());
  });
}

pugi::xml_node_struct* TXMLMemento::Element() const {
  if (!FDocument || FGeneration != FDocument->Generation) return nullptr;
  return FElement;
}

IMementoPtr TXMLMemento::Wrap(pugi::xml_node_struct* Node) const {
  if (!Node) return nullptr;
  return std::make_shared<TXMLMemento>(FDocument, Node);
}

namespace {

// Whether the attribute name A (UTF-8) is Name, compared character by character without converting Name. Only a name
// of characters 1 .. 0x7F can match so: for any other, false, and the caller compares its UTF-8 form.
bool SameAsciiName(const char* A, const char16_t* Name, qsizetype Size) {
  // Name[i] - 1 below 0x7F: a character 1 .. 0x7F. A NUL of A never equals one, so A is not read past its end.
  for (qsizetype i = 0; i < Size; ++i)
    if (static_cast<unsigned char>(A[i]) != Name[i] || static_cast<char16_t>(Name[i] - 1) >= 0x7F) return false;
  return A[Size] == '\0';
}

bool IsAsciiName(const QString& Name) {
  return std::all_of(Name.begin(), Name.end(), [](QChar c) { return c.unicode() > 0 && c.unicode() < 0x80; });
}

}  // namespace

template <typename Match>
const char* TXMLMemento::FindAttribute(const pugi::xml_node_struct* Element, const Match& Matches) const {
  // Readers take the attributes in the order they were written: the search starts after the last one found and
  // wraps round to the first. Searched here rather than by pugixml's hinted look-up, whose builds with assertions
  // walk the whole list to check the hint at every call.
  const pugi::xml_attribute hint(FAttributeHint);
  auto found = [this](const pugi::xml_attribute& a) {
    FAttributeHint = a.next_attribute().internal_object();
    return a.value();
  };
  for (pugi::xml_attribute a = hint; a; a = a.next_attribute())
    if (Matches(a.name())) return found(a);
  const pugi::xml_node node(const_cast<pugi::xml_node_struct*>(Element));
  for (pugi::xml_attribute a = node.first_attribute(); a && a != hint; a = a.next_attribute())
    if (Matches(a.name())) return found(a);
  return nullptr;
}

const char* TXMLMemento::Attribute(const QString& Name) const {
  const pugi::xml_node_struct* element = Element();
  // No attribute has an empty name (the parser makes none, and one set with an empty name has no name at all).
  if (!element || Name.isEmpty()) return nullptr;
  const char16_t* name = reinterpret_cast<const char16_t*>(Name.constData());
  const qsizetype size = Name.size();
  if (const char* v = FindAttribute(element, [&](const char* a) { return SameAsciiName(a, name, size); })) return v;
  if (IsAsciiName(Name)) return nullptr;
  // A name with other characters: its UTF-8 form compared byte for byte.
  const TAttributeName utf8(Name);
  return FindAttribute(element, [&](const char* a) { return utf8.Matches(a); });
}

void TXMLMemento::SetAttribute(const QString& Name, const QByteArray& Utf8Value) {
  pugi::xml_node node(Element());
  if (!node || node.type() != pugi::node_element) return;
  const QByteArray name = Name.toUtf8();
  pugi::xml_attribute a = node.attribute(name.constData());
  if (!a) a = node.append_attribute(name.constData());
  a.set_value(Utf8Value.constData());
}

IMementoPtr TXMLMemento::CreateChild(const QString& Name) {
  pugi::xml_node node(Element());
  if (!node) return nullptr;
  pugi::xml_node child = node.append_child(Name.toUtf8().constData());
  return Wrap(child.internal_object());
}

IMementoPtr TXMLMemento::ForceChild(const QString& Name) {
  if (IMementoPtr c = GetChild(Name)) return c;
  return CreateChild(Name);
}

IMementoPtr TXMLMemento::GetChild(const QString& Name) const {
  const pugi::xml_node node(Element());
  if (!node) return nullptr;
  const QByteArray name = Name.toUtf8();
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && AsciiEqualsIgnoreCase(c.name(), name)) return Wrap(c.internal_object());
  return nullptr;
}

IMementoPtr TXMLMemento::GetChild() const { return nullptr; }

IMementoArray TXMLMemento::GetChildren(const QString& Name) const {
  IMementoArray result;
  const pugi::xml_node node(Element());
  if (!node) return result;
  const QByteArray name = Name.toUtf8();
  std::vector<pugi::xml_node_struct*> children;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && (name.isEmpty() || AsciiEqualsIgnoreCase(c.name(), name)))
      children.push_back(c.internal_object());
  if (children.empty()) return result;
  // The children's mementos are made in one block, one allocation for a list of thousands of elements; each pointer
  // shares the block's lifetime. The block never grows, so its mementos never move.
  const auto block = std::make_shared<std::vector<TXMLMemento>>();
  block->reserve(children.size());
  result.reserve(children.size());
  for (pugi::xml_node_struct* c : children) {
    block->emplace_back(FDocument, c);
    result.push_back(IMementoPtr(block, &block->back()));
  }
  return result;
}

IMementoArray TXMLMemento::GetChildren() const { return IMementoArray(); }

QString TXMLMemento::GetName() const {
  const pugi::xml_node node(Element());
  if (!node) return QString();
  if (node.type() == pugi::node_document) return QStringLiteral("#document");
  return FromUtf8(node.name());
}

IMementoPtr TXMLMemento::GetParent() const {
  const pugi::xml_node node(Element());
  if (!node) return nullptr;
  return Wrap(node.parent().internal_object());
}

IMementoPtr TXMLMemento::GetRoot() const {
  if (!FDocument) return nullptr;
  return Wrap(FDocument->Doc.document_element().internal_object());
}

bool TXMLMemento::GetBoolean(const QString& Name, bool& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  Value = FromUtf8(v).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  return true;
}

bool TXMLMemento::GetCardinal(const QString& Name, uint32_t& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  Value = StrToCardinal(FromUtf8(v));
  return true;
}

bool TXMLMemento::GetColor(const QString& Name, int32_t& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  const QString t = FromUtf8(v).trimmed();
  bool ok = !t.isEmpty() && t.size() <= 8;
  uint32_t c = 0;
  for (QChar ch : t) {
    const int d = HexDigitValue(ch);
    if (d < 0) {
      ok = false;
      break;
    }
    c = (c << 4) | static_cast<uint32_t>(d);
  }
  if (!ok) ConvertFailed(Name, v, "colour");
  Value = static_cast<int32_t>(c);
  return true;
}

bool TXMLMemento::GetDateTime(const QString& Name, double& Value) const { return GetDouble(Name, Value); }

bool TXMLMemento::GetDouble(const QString& Name, double& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  Value = ParseStoredDouble(v);
  return true;
}

bool TXMLMemento::GetEnum(const QString& Name, uint8_t& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  Value = static_cast<uint8_t>(StrToInt(FromUtf8(v)) & 0xFF);
  return true;
}

bool TXMLMemento::GetGUID(const QString& Name, QUuid& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  const QString t = FromUtf8(v);
  bool ok = t.size() == 38 && t.front() == QLatin1Char('{') && t.back() == QLatin1Char('}');
  for (int i = 1; ok && i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24)
      ok = t[i] == QLatin1Char('-');
    else
      ok = HexDigitValue(t[i]) >= 0;
  }
  if (!ok) ConvertFailed(Name, v, "GUID");
  Value = QUuid::fromString(t);
  return true;
}

bool TXMLMemento::GetInt64(const QString& Name, int64_t& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  if (!ParsePlainInteger(v, Value)) Value = StrToInt64(FromUtf8(v));
  return true;
}

bool TXMLMemento::GetInteger(const QString& Name, int32_t& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  int64_t plain = 0;
  if (ParsePlainInteger(v, plain) && plain >= std::numeric_limits<int32_t>::min() &&
      plain <= std::numeric_limits<int32_t>::max())
    Value = static_cast<int32_t>(plain);
  else
    Value = StrToInt(FromUtf8(v));
  return true;
}

bool TXMLMemento::GetString(const QString& Name, QString& Value) const {
  const char* v = Attribute(Name);
  if (!v) return false;
  // The parser has decoded the file's escapes already; "&#...;" is decoded a second time because stored files keep
  // characters outside their encoding with the "&" of the reference escaped ("&amp;#233;" for an e acute), and those
  // must read back as the character. The cost, that a value holding the text "&#65;" reads back as "A", is the
  // format's own.
  // A "&#" in the text is the same two bytes in UTF-8: without them there is nothing to decode.
  Value = std::strchr(v, '&') && std::strstr(v, "&#") ? DecodeCharacterReferences(FromUtf8(v)) : FromUtf8(v);
  return true;
}

bool TXMLMemento::GetTextData(QString& Value) const {
  const pugi::xml_node node(Element());
  if (!node) return false;
  QString text;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += FromUtf8(c.value());
  text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  Value = text;
  return true;
}

void TXMLMemento::PutBoolean(const QString& Name, bool Value) {
  SetAttribute(Name, Value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

void TXMLMemento::PutCardinal(const QString& Name, uint32_t Value) { SetAttribute(Name, QByteArray::number(Value)); }

void TXMLMemento::PutColor(const QString& Name, int32_t Value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.8X", static_cast<uint32_t>(Value));
  SetAttribute(Name, QByteArray(buf));
}

void TXMLMemento::PutDateTime(const QString& Name, double Value) { PutDouble(Name, Value); }

void TXMLMemento::PutDouble(const QString& Name, double Value) {
  SetAttribute(Name, MementoFormatDouble(Value).toLatin1());
}

void TXMLMemento::PutEnum(const QString& Name, uint8_t Value) { SetAttribute(Name, QByteArray::number(Value)); }

void TXMLMemento::PutGUID(const QString& Name, const QUuid& Value) {
  SetAttribute(Name, Value.toString(QUuid::WithBraces).toUpper().toLatin1());
}

void TXMLMemento::PutInt64(const QString& Name, int64_t Value) {
  SetAttribute(Name, QByteArray::number(static_cast<qlonglong>(Value)));
}

void TXMLMemento::PutInteger(const QString& Name, int32_t Value) { SetAttribute(Name, QByteArray::number(Value)); }

namespace {

// XML 1.0 allows tab, LF and CR of the control characters and neither U+FFFE nor U+FFFF, not even as character
// references: a file holding one is no XML for other tools. Each is written as U+FFFD instead, with a warning.
QString WithoutForbiddenCharacters(const QString& Value, const QString& Where) {
  const auto forbidden = [](QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
  };
  if (std::none_of(Value.begin(), Value.end(), forbidden)) return Value;
  QString text = Value;
  for (QChar& c : text)
    if (forbidden(c)) c = QChar(QChar::ReplacementCharacter);
  qCWarning(lcFoundation).noquote() << "characters that XML forbids written as U+FFFD in" << Where;
  return text;
}

}  // namespace

void TXMLMemento::PutString(const QString& Name, const QString& Value) {
  // Tab, CR and LF are written as character references, which read back as the same characters.
  SetAttribute(Name, WithoutForbiddenCharacters(Value, Name).toUtf8());
}

void TXMLMemento::PutTextData(const QString& Value) {
  try {
    pugi::xml_node node(Element());
    if (!node || node.type() != pugi::node_element) return;
    for (pugi::xml_node c = node.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) node.remove_child(c);
      c = next;
    }
    if (Value.isEmpty()) return;
    QString text = WithoutForbiddenCharacters(Value, GetName());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    pugi::xml_node t = node.prepend_child(pugi::node_pcdata);
    t.set_value(text.toUtf8().constData());
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
}

// ---------------------------------------------------------------------------------------------------------------------
// IPersistable

bool TXMLMemento::Reload(const QByteArray& Data, bool Utf8) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (!FDocument) return false;
    if (!ParseInto(FDocument->Doc, Data.constData(), static_cast<size_t>(Data.size()),
                   Utf8 ? pugi::encoding_utf8 : pugi::encoding_auto))
      return false;
    FDocument->SizeHint = static_cast<size_t>(Data.size());
    ++FDocument->Generation;
    FGeneration = FDocument->Generation;
    FElement = FDocument->Doc.document_element().internal_object();
    FAttributeHint = nullptr;
    return true;
  });
}

bool TXMLMemento::LoadFromBytes(const QByteArray& Data) { return Reload(Data, false); }

bool TXMLMemento::LoadFromFile(const QString& FileName) {
  QString error;
  TRegularFileRefusal refusal = rfr_None;
  const std::optional<QByteArray> data = ReadRegularFile(FileName, &error, kMachineFileMaxSize, &refusal);
  if (!data) {
    if (refusal != rfr_Missing) qCWarning(lcFoundation).noquote() << "XML file" << FileName << "not loaded:" << error;
    return false;
  }
  return LoadFromBytes(*data);
}

bool TXMLMemento::LoadFromStream(QIODevice& Stream) {
  if (!Stream.isReadable() || !Stream.seek(0)) return false;
  return LoadFromBytes(Stream.readAll());
}

bool TXMLMemento::LoadFromString(const QString& Text) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] { return Reload(Text.toUtf8(), true); });
}

QByteArray TXMLMemento::SaveToBytes(int Encoding) const {
  if (Encoding != MementoEncodingUTF8 && Encoding != MementoEncodingUTF16) Encoding = MementoEncodingASCII;
  static const pugi::xml_document empty;
  const size_t hint = FDocument ? FDocument->SizeHint : 0;
  if (Encoding == MementoEncodingUTF16) {
    const std::string text = DocumentText(FDocument ? FDocument->Doc : empty, Encoding, hint);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QByteArray out;
    out.reserve(2 + s.size() * 2);
    out.append('\xFF');
    out.append('\xFE');
    for (QChar c : s) {
      const ushort u = c.unicode();
      out.append(static_cast<char>(u & 0xFF));
      out.append(static_cast<char>(u >> 8));
    }
    return out;
  }
  const std::string text = DocumentText(FDocument ? FDocument->Doc : empty, Encoding, hint,
                                        Encoding == MementoEncodingUTF8 ? "\xEF\xBB\xBF" : "");
  if (FDocument) FDocument->SizeHint = text.size();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool TXMLMemento::SaveToFile(const QString& FileName, int Encoding, bool Scrambled) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (Encoding == MementoEncodingUTF8 && !Scrambled && FDocument) {
      // The common case goes straight from the text to the file.
      const std::string text = DocumentText(FDocument->Doc, Encoding, FDocument->SizeHint, "\xEF\xBB\xBF");
      FDocument->SizeHint = text.size();
      return WriteFileAtomic(FileName, text.data(), static_cast<qint64>(text.size()));
    }
    QByteArray data = SaveToBytes(Encoding);
    if (Scrambled) data = ScrambleBytes(data);
    return WriteFileAtomic(FileName, data);
  });
}

bool TXMLMemento::SaveToStream(QIODevice& Stream, int Encoding) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    const QByteArray data = SaveToBytes(Encoding);
    return Stream.write(data) == data.size();
  });
}

bool TXMLMemento::SaveToString(QString& Text, int Encoding) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (Encoding != MementoEncodingUTF8 && Encoding != MementoEncodingUTF16) Encoding = MementoEncodingASCII;
    static const pugi::xml_document empty;
    const std::string text =
        DocumentText(FDocument ? FDocument->Doc : empty, Encoding, FDocument ? FDocument->SizeHint : 0);
    Text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return true;
  });
}
