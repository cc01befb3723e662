#include "vxSynHighlighterCNC.h"

#include "vxGNUGetTextUtils.h"
#include "vxQtColor.h"

#include <Qsci/qsciscintilla.h>

#include <array>

namespace {

// The attributes as created (colours 0x00BBGGRR); the program settings then recolour every one but the space.
struct TGCodeAttribute {
  const char* DisplayName;
  bool Translated;
  TColor Foreground;
  bool Bold;
};

const std::array<TGCodeAttribute, gcsCount>& Attributes() {
  static const std::array<TGCodeAttribute, gcsCount> table = {{
      {"Default", false, 0x000000, false},  // tkNull: the editor's plain colours
      {"Block", true, 0xFF00FF, false},
      {"Comment", true, 0x008000, false},
      {"Identifier", true, 0x000000, false},
      {"Reserved Word", true, 0x800000, true},
      {"G-Code", false, 0x800000, true},
      {"M-Code", false, 0x800000, true},
      {"NOP-Code", false, 0x000000, true},
      {"Number", true, 0xFF0000, false},
      {"Space", true, 0x000000, false},
      {"String", true, 0x000080, false},
      {"Symbol", true, 0x0000FF, false},
      {"Variable", false, 0x800080, false},
  }};
  return table;
}

constexpr std::array<TGCodeStyle, tkVariable + 1> StyleOfKind = {
    gcsBlockDelete,  // tkBlockDelete
    gcsComment,      // tkComment
    gcsGCode,        // tkGCode
    gcsIdentifier,   // tkIdentifier
    gcsKey,          // tkKey
    gcsMCode,        // tkMCode
    gcsNOPCode,      // tkNOPCode
    gcsDefault,      // tkNull
    gcsNumber,       // tkNumber
    gcsSpace,        // tkSpace
    gcsString,       // tkString
    gcsSymbol,       // tkSymbol
    gcsSymbol,       // tkUnknown
    gcsVariable,     // tkVariable
};

}  // namespace

TGCodeStyle GCodeStyleOfKind(TtkTokenKind Kind) { return StyleOfKind[Kind]; }

TSynHighlighterCNC::TSynHighlighterCNC(QObject* Parent) : QsciLexerCustom(Parent) {}

QString TSynHighlighterCNC::description(int Style) const {
  if (Style < 0 || Style >= gcsCount) return {};
  const TGCodeAttribute& a = Attributes()[static_cast<size_t>(Style)];
  return a.Translated ? _(a.DisplayName) : QString::fromLatin1(a.DisplayName);
}

QColor TSynHighlighterCNC::defaultColor(int Style) const {
  if (Style < 0 || Style >= gcsCount) return QsciLexerCustom::defaultColor(Style);
  return TColorToQColor(Attributes()[static_cast<size_t>(Style)].Foreground);
}

QColor TSynHighlighterCNC::defaultPaper(int Style) const { return Qt::white; }

QFont TSynHighlighterCNC::defaultFont(int Style) const {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(13);
  font.setBold(Style >= 0 && Style < gcsCount && Attributes()[static_cast<size_t>(Style)].Bold);
  return font;
}

void TSynHighlighterCNC::SetFontNameAndSize(const QString& Name, int PointSize) {
  for (int style = 0; style < gcsCount; ++style) {
    QFont f(Name);
    f.setStyleHint(QFont::TypeWriter);
    if (PointSize > 0) f.setPointSize(PointSize);
    f.setBold(Attributes()[static_cast<size_t>(style)].Bold);
    setFont(f, style);
  }
  QFont plain(Name);
  plain.setStyleHint(QFont::TypeWriter);
  if (PointSize > 0) plain.setPointSize(PointSize);
  setDefaultFont(plain);
}

void TSynHighlighterCNC::SetBlockDelete(bool Value) {
  if (FBlockDelete == Value) return;
  FBlockDelete = Value;
  if (QsciScintilla* ed = editor()) {
    // Drops the styling of the whole text; the editor asks again for the lines it shows.
    ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, 0L);
    ed->viewport()->update();
  }
}

// Styles whole lines, from the line holding Start to the line holding End. Each line is scanned on its own; the
// style bytes of many lines are handed to the editor in one call, since every call notifies the editor's watchers.
void TSynHighlighterCNC::styleText(int Start, int End) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  using B = QsciScintillaBase;
  const long length = ed->SendScintilla(B::SCI_GETLENGTH);
  const long firstLine = ed->SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(Start));
  const long lastLine = ed->SendScintilla(B::SCI_LINEFROMPOSITION, static_cast<unsigned long>(End));
  const long from = ed->SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
  long to = ed->SendScintilla(B::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
  if (to < from || to > length) to = length;
  if (to <= from) return;
  const auto* text = reinterpret_cast<const char*>(
      ed->SendScintilla(B::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
  if (!text) return;
  ed->SendScintilla(B::SCI_STARTSTYLING, static_cast<unsigned long>(from), 0L);
  auto flush = [&] {
    if (FStyles.empty()) return;
    ed->SendScintilla(B::SCI_SETSTYLINGEX, static_cast<unsigned long>(FStyles.size()), FStyles.data());
    FStyles.clear();
  };
  // Styles of about this many bytes are set at once (a longer line goes whole).
  constexpr size_t FlushBytes = 1 << 20;
  const long n = to - from;
  long pos = 0;
  while (pos < n) {
    long end = pos;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    long next = end;
    if (next < n) next += (text[next] == '\r' && next + 1 < n && text[next + 1] == '\n') ? 2 : 1;
    const size_t base = FStyles.size();
    FStyles.resize(base + static_cast<size_t>(next - pos), static_cast<char>(gcsDefault));
    TGCodeLineScanner scanner(std::string_view(text + pos, static_cast<size_t>(end - pos)), FBlockDelete);
    while (!scanner.AtEnd()) {
      scanner.Next();
      const char style = static_cast<char>(GCodeStyleOfKind(scanner.TokenKind()));
      std::fill_n(FStyles.begin() + static_cast<std::ptrdiff_t>(base) + scanner.TokenPos(), scanner.TokenLength(),
                  style);
    }
    pos = next;
    if (FStyles.size() >= FlushBytes) flush();
  }
  flush();
}
