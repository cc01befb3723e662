// The small HTML dialect of the desktop client's label: <b>/<strong>, <i>/<em>, <font color="...">, <a href="...">
// and unknown tags, which disappear but must still be closed. Our own scanner because the dialect fixes its own rules
// (kinds are matched, not names; an unreadable tag ends the reading and stays as text; no character references).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// Font styles as a set of bits.
enum THtmlFontStyle : uint32_t {
  hfs_None = 0,
  hfs_Bold = 1,
  hfs_Italic = 2,
  hfs_Underline = 4,
  hfs_StrikeOut = 8,
};
using THtmlFontStyles = uint32_t;

enum class THtmlTagKind { Unsupported, Bold, Italic, Font, Link };

struct THtmlLink {
  int StartPos = 0;  // first character of the link in the shown text
  int EndPos = 0;    // one past its last character
  QString HRef;
  bool operator==(const THtmlLink&) const = default;
};

struct THtmlAttribute {
  QString Name;  // lower-cased
  QString Value;
};

// Font and colour of a tagged stretch. Style replaces the label's font style when set; the colour, when set, is an
// ARGB value, else the label's own colour stays.
struct THtmlTextAttribute {
  std::optional<THtmlFontStyles> Style;
  std::optional<uint32_t> Color;
  bool operator==(const THtmlTextAttribute&) const = default;
};

struct THtmlTag {
  bool IsStartTag = false;
  THtmlTagKind Kind = THtmlTagKind::Unsupported;
  THtmlLink Link;
  int StartPos = 0;  // position of the tag in the text with all earlier tags removed
  std::vector<THtmlAttribute> Attributes;
  std::optional<THtmlTextAttribute> TextAttribute;
  THtmlFontStyles StyleBefore = hfs_None;  // running style when a link opened
};

// One stretch of the shown text with its attribute.
struct THtmlRange {
  int Start = 0;
  int Length = 0;
  THtmlTextAttribute Attribute;
  bool operator==(const THtmlRange&) const = default;
};

// Takes the first tag out of Text and describes it in Tag; false (Text unchanged) when no further tag can be read.
bool TakeHtmlTag(QString& Text, THtmlTag& Tag);

// The three faults of a markup text, raised to the code that set the text.
class THtmlMarkupError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
inline constexpr char HtmlEndTagWithoutStart[] = "HTML end tag without start tag";
inline constexpr char HtmlEndTagMismatch[] = "HTML end tag doesn't match start tag";
inline constexpr char HtmlStartTagWithoutEnd[] = "HTML start tag without end tag";

struct THtmlMarkup {
  QString Text;                    // the shown text, tags removed
  std::vector<THtmlRange> Ranges;  // in the order to apply them: the most recently closed first
  std::vector<THtmlLink> Links;    // in the order their end tags came
};

// Reads Source into Out. THtmlMarkupError on a fault; the links read before it stay in Out.Links.
void ParseHtmlMarkup(const QString& Source, THtmlFontStyles LinkStyle, uint32_t LinkColor, THtmlMarkup& Out);
