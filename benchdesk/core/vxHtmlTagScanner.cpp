/*
 * Turns label markup into the plain text to show, with style ranges and links that refer to
 * positions in it. ParseHtmlMarkup has TakeHtmlTag cut one tag at a time out of a copy of the
 * source; a start tag goes on a stack, and an end tag pops it and closes its range. Since earlier
 * tags are already gone when the next is found, its position is one in the shown text. Reading
 * stops at the first tag that cannot be read.
 */
#include "vxHtmlTagScanner.h"

#include <array>
#include <utility>

namespace {

bool IsLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

constexpr std::array<std::pair<const char*, THtmlTagKind>, 6> TagNames = {{
    {"b", THtmlTagKind::Bold},
    {"strong", THtmlTagKind::Bold},
    {"i", THtmlTagKind::Italic},
    {"em", THtmlTagKind::Italic},
    {"font", THtmlTagKind::Font},
    {"a", THtmlTagKind::Link},
}};

THtmlTagKind KindOf(const QString& Name) {
  for (const auto& [name, kind] : TagNames)
    if (Name == QLatin1String(name)) return kind;
  return THtmlTagKind::Unsupported;
}

// Reads characters of one tag from a position on; every step answers false when the text ends.
class TCursor {
 public:
  TCursor(const QString& Text, qsizetype At) : FText(Text), FAt(At) {}
  qsizetype At() const { return FAt; }
  bool AtEnd() const { return FAt >= FText.size(); }
  QChar Peek() const { return AtEnd() ? QChar() : FText[FAt]; }
  bool Take(QChar c) {
    if (Peek() != c || AtEnd()) return false;
    ++FAt;
    return true;
  }
  QString Letters() {
    const qsizetype from = FAt;
    while (!AtEnd() && IsLetter(FText[FAt])) ++FAt;
    return FText.mid(from, FAt - from).toLower();
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(FText[FAt])) ++FAt;
  }
  // Everything up to the next double quote, stepping over it; false when none follows.
  bool QuotedRest(QString& Value) {
    const qsizetype end = FText.indexOf(u'"', FAt);
    if (end < 0) return false;
    Value = FText.mid(FAt, end - FAt);
    FAt = end + 1;
    return true;
  }

 private:
  const QString& FText;
  qsizetype FAt;
};

// "#RRGGBB" (any "#" read as the hexadecimal marker) or a decimal number, 0..4294967295.
std::optional<uint32_t> ReadColor(QString Value) {
  // #FF8000 gives 0xFFFF8000 and 255 gives 0xFF0000FF: the top byte is set whatever the text has
  // there. The characters are checked before the conversion because toULongLong would also take
  // surrounding blanks or a 0x prefix; an empty value passes that check but fails the conversion.
  Value.replace(u'#', u'$');
  bool ok = false;
  qulonglong number = 0;
  if (Value.startsWith(u'$')) {
    const QString digits = Value.mid(1);
    for (QChar c : digits)
      if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f')) return std::nullopt;
    number = digits.toULongLong(&ok, 16);
  } else {
    for (QChar c : Value)
      if (c < u'0' || c > u'9') return std::nullopt;
    number = Value.toULongLong(&ok, 10);
  }
  if (!ok || number > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(number) | 0xFF000000u;
}

const THtmlAttribute* FindAttribute(const THtmlTag& Tag, const char* Name) {
  for (const THtmlAttribute& a : Tag.Attributes)
    if (a.Name == QLatin1String(Name)) return &a;
  return nullptr;
}

}  // namespace

bool TakeHtmlTag(QString& Text, THtmlTag& Tag) {
  // Only the first opening bracket is tried. In "a < b" no letter follows it, so reading ends
  // there even when good tags come later.
  const qsizetype open = Text.indexOf(u'<');
  if (open < 0) return false;
  THtmlTag tag;
  tag.StartPos = static_cast<int>(open);
  TCursor c(Text, open + 1);
  tag.IsStartTag = !c.Take(u'/');
  const QString name = c.Letters();
  if (name.isEmpty()) return false;
  tag.Kind = KindOf(name);
  c.SkipBlanks();
  if (tag.IsStartTag) {
    // Each pass needs an equals sign and a quoted value, so a slash or digit right after the name,
    // as in br/ or h1, makes the tag unreadable. A closing bracket inside the quotes belongs to
    // the value.
    while (!c.AtEnd() && c.Peek() != u'>') {
      THtmlAttribute attribute;
      attribute.Name = c.Letters();
      c.SkipBlanks();
      if (!c.Take(u'=')) return false;
      c.SkipBlanks();
      if (!c.Take(u'"') || !c.QuotedRest(attribute.Value)) return false;
      c.SkipBlanks();
      tag.Attributes.push_back(std::move(attribute));
    }
  }
  if (!c.Take(u'>')) return false;
  // Text changes only here, once the whole tag was read. The cursor refers to Text, so its
  // position means nothing afterwards.
  Text.remove(open, c.At() - open);
  Tag = std::move(tag);
  return true;
}

void ParseHtmlMarkup(const QString& Source, THtmlFontStyles LinkStyle, uint32_t LinkColor, THtmlMarkup& Out) {
  Out = {};
  QString text = Source;
  THtmlFontStyles running = hfs_None;
  std::vector<THtmlTag> open;
  std::vector<THtmlRange> closed;
  THtmlTag tag;
  while (TakeHtmlTag(text, tag)) {
    if (tag.IsStartTag) {
      switch (tag.Kind) {
        case THtmlTagKind::Bold:
        case THtmlTagKind::Italic:
          running |= tag.Kind == THtmlTagKind::Bold ? hfs_Bold : hfs_Italic;
          // The attribute holds the whole running set, not just this tag's bit, because a range
          // replaces the style beneath it: italic inside bold gets 3.
          tag.TextAttribute = THtmlTextAttribute{running, std::nullopt};
          break;
        case THtmlTagKind::Font:
          if (const THtmlAttribute* color = FindAttribute(tag, "color"))
            if (const auto argb = ReadColor(color->Value)) tag.TextAttribute = THtmlTextAttribute{std::nullopt, argb};
          break;
        case THtmlTagKind::Link:
          if (const THtmlAttribute* href = FindAttribute(tag, "href")) {
            tag.Link = THtmlLink{tag.StartPos, tag.StartPos, href->Value};
            tag.StyleBefore = running;
            running |= LinkStyle;
            tag.TextAttribute = THtmlTextAttribute{running, LinkColor};
          }
          break;
        case THtmlTagKind::Unsupported: break;
      }
      // Unknown tags and fonts without a readable colour go on the stack too; having no attribute
      // they make no range, but they still need their end tag.
      open.push_back(std::move(tag));
      continue;
    }
    if (open.empty()) throw THtmlMarkupError(HtmlEndTagWithoutStart);
    THtmlTag start = std::move(open.back());
    open.pop_back();
    if (start.Kind != tag.Kind) throw THtmlMarkupError(HtmlEndTagMismatch);
    // With bold around the c of "ac", the start tag stood at 1 and the end tag is found at 2, so
    // the range has start 1 and length 1.
    if (start.TextAttribute)
      closed.push_back(THtmlRange{start.StartPos, tag.StartPos - start.StartPos, *start.TextAttribute});
    switch (tag.Kind) {
      case THtmlTagKind::Bold: running &= ~THtmlFontStyles(hfs_Bold); break;
      case THtmlTagKind::Italic: running &= ~THtmlFontStyles(hfs_Italic); break;
      case THtmlTagKind::Link:
        // Only a link with a target is one; its style ends with it, so later stretches do not inherit it.
        if (start.TextAttribute) {
          start.Link.EndPos = tag.StartPos;
          Out.Links.push_back(start.Link);
          // Restoring the saved set, rather than clearing the LinkStyle bits, keeps a bold that
          // was on before the link when LinkStyle contains bold as well.
          running = start.StyleBefore;
        }
        break;
      case THtmlTagKind::Font:
      case THtmlTagKind::Unsupported: break;
    }
  }
  if (!open.empty()) throw THtmlMarkupError(HtmlStartTagWithoutEnd);
  Out.Text = text;
  // Inner tags close first, so the reversal puts the outer range first and lets the inner one,
  // applied later, win where they overlap.
  Out.Ranges.assign(closed.rbegin(), closed.rend());
}
