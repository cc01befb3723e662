/*
 * Cuts one line of G-code into coloured tokens. Next looks up the first byte of a token in a table
 * built at compile time and hands over to one of the Proc methods, which moves FRun past the token
 * and sets FTokenID; the token is then the bytes from FTokenPos to FRun. Words that reach
 * IdentProc are checked against a hashed keyword table built on first use. Since each Proc takes
 * at least one byte, a loop over Next comes to an end.
 */
#include "vxSynHighlighterCNCScanner.h"

#include <algorithm>
#include <array>

namespace {

// The list is split at the commas as it stands, so a blank after a comma would become part of a
// word. Indexes into it are stored as uint8_t, which limits it to 256 words.
constexpr std::string_view KeywordText =
    "abs,acos,and,asin,atan,break,call,cos,do,elif,else,end,endsub,eq,exists,exp,fix,fup,ge,goto,gt,if,le,ln,lt,mod,"
    "ne,or,return,round,sin,sqrt,sub,tan,then,while,xor";

bool IsIdentChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Which scanner a token starts with, chosen by its first character.
enum TScanStart : uint8_t {
  ssUnknown,
  ssString,
  ssVariable,
  ssComment,
  ssNumber,
  ssBlockDelete,
  ssLineComment,
  ssGWord,
  ssMWord,
  ssNOPWord,
  ssIdent
};

struct TScanStartTable {
  std::array<TScanStart, 256> Entries{};
  constexpr TScanStartTable() {
    for (auto& e : Entries) e = ssUnknown;
    Entries['"'] = ssString;
    Entries['#'] = ssVariable;
    Entries['('] = ssComment;
    for (unsigned char c : std::string_view("+-.0123456789")) Entries[c] = ssNumber;
    Entries['/'] = ssBlockDelete;
    Entries[';'] = ssLineComment;
    Entries['_'] = ssIdent;
    // Order matters: all letters are first entered as identifiers, then the lines below overwrite
    // G, M, N, O and P in both cases.
    for (int c = 'A'; c <= 'Z'; ++c) {
      Entries[c] = ssIdent;
      Entries[c + ('a' - 'A')] = ssIdent;
    }
    for (unsigned char c : std::string_view("Gg")) Entries[c] = ssGWord;
    for (unsigned char c : std::string_view("Mm")) Entries[c] = ssMWord;
    for (unsigned char c : std::string_view("NOPnop")) Entries[c] = ssNOPWord;
  }
};
constexpr TScanStartTable ScanStart;

// Address letters that, followed by a digit, are coloured on their own as a G-code word.
bool IsAddressLetter(char c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'F':
    case 'S':
    case 'X':
    case 'Y':
    case 'Z':
    case 'a':
    case 'b':
    case 'c':
    case 'f':
    case 's':
    case 'x':
    case 'y':
    case 'z': return true;
    default: return false;
  }
}

// Buckets of keyword indexes, each chain in order of keyword length.
struct TKeywordTable {
  std::vector<std::string_view> Words;
  std::vector<std::vector<uint8_t>> Buckets;
  TKeywordTable() : Buckets(GCodeKeywordBuckets) {
    size_t from = 0;
    // The last word has no comma after it: the search is cut to the text size, and from then
    // becomes size + 1, which ends the loop.
    while (from <= KeywordText.size()) {
      const size_t comma = std::min(KeywordText.find(',', from), KeywordText.size());
      Words.push_back(KeywordText.substr(from, comma - from));
      from = comma + 1;
    }
    for (size_t i = 0; i < Words.size(); ++i) {
      auto& chain = Buckets[GCodeKeyHash(Words[i])];
      // Inserting before the first longer word keeps each chain sorted by length, which the early
      // exit in GCodeIdentKind depends on.
      const auto at =
          std::find_if(chain.begin(), chain.end(), [&](uint8_t k) { return Words[k].size() > Words[i].size(); });
      chain.insert(at, static_cast<uint8_t>(i));
    }
  }
};

const TKeywordTable& Keywords() {
  static const TKeywordTable table;
  return table;
}

}  // namespace

// For "if" the sum is 105 * 14 = 1470, then 1470 * 197 + 102 * 14 = 291018, which gives bucket
// 3675. Text that starts with no identifier character gives length 0 and bucket 0.
uint32_t GCodeKeyHash(std::string_view Text, int32_t* Length) {
  uint32_t h = 0;
  size_t i = 0;
  while (i < Text.size() && IsIdentChar(static_cast<unsigned char>(Text[i]))) {
    h = h * 197u + static_cast<unsigned char>(Text[i]) * 14u;
    ++i;
  }
  if (Length) *Length = static_cast<int32_t>(i);
  return h % GCodeKeywordBuckets;
}

const std::vector<std::string_view>& GCodeKeywords() { return Keywords().Words; }

TtkTokenKind GCodeIdentKind(std::string_view Text, int32_t* Length) {
  const TKeywordTable& table = Keywords();
  int32_t len = 0;
  const uint32_t h = GCodeKeyHash(Text, &len);
  if (Length) *Length = len;
  // The whole run of identifier characters is compared, so "sinx" is no keyword although it begins
  // with one.
  const std::string_view token = Text.substr(0, static_cast<size_t>(len));
  for (uint8_t k : table.Buckets[h]) {
    const std::string_view entry = table.Words[k];
    // Chains are sorted by length, so no later entry can be equal once one is longer.
    if (entry.size() > token.size()) break;
    if (entry == token) return tkKey;
  }
  return tkIdentifier;
}

void TGCodeLineScanner::Next() {
  FTokenPos = FRun;
  // The cast matters: bytes of multi-byte characters can be negative as char and would index
  // outside the table.
  switch (ScanStart.Entries[static_cast<unsigned char>(At(FRun))]) {
    case ssString: StringProc(); break;
    case ssVariable: VariableProc(); break;
    case ssComment: CommentProc(); break;
    case ssNumber: NumberProc(); break;
    case ssBlockDelete: BlockDeleteProc(); break;
    case ssLineComment: LineCommentProc(); break;
    case ssGWord: GWordProc(); break;
    case ssMWord: MWordProc(); break;
    case ssNOPWord: NOPWordProc(); break;
    case ssIdent: IdentProc(); break;
    case ssUnknown: UnknownProc(); break;
  }
}

void TGCodeLineScanner::ToLineEnd() {
  while (!IsLineEnd(FRun)) ++FRun;
}

// An unclosed string gets no colour.
void TGCodeLineScanner::StringProc() {
  ++FRun;
  while (!IsLineEnd(FRun) && At(FRun) != '"') ++FRun;
  if (IsLineEnd(FRun)) {
    FTokenID = tkNull;
  } else {
    ++FRun;
    FTokenID = tkString;
  }
}

// #5221, # 12, #<_name>; a "#" followed by anything else is a variable token of its own.
void TGCodeLineScanner::VariableProc() {
  FTokenID = tkVariable;
  ++FRun;
  while (FRun < Size() && At(FRun) == ' ') ++FRun;
  // With no closing ">" the scan position stays on the "<", so the variable token is just the "#"
  // with its blanks and the "<" is scanned next as a symbol.
  if (Size() - FRun >= 2 && At(FRun) == '<') {
    const int32_t gt = NextGreater(FRun + 1);
    if (!IsLineEnd(gt)) FRun = gt + 1;
    return;
  }
  while (FRun < Size() && IsDigit(At(FRun))) ++FRun;
}

// Comments do not nest: the first ")" closes.
void TGCodeLineScanner::CommentProc() {
  FTokenID = tkComment;
  while (!IsLineEnd(FRun) && At(FRun) != ')') ++FRun;
  // An unclosed comment keeps the comment kind up to the line end, unlike an unclosed string.
  if (!IsLineEnd(FRun)) ++FRun;
}

// A sign counts only as the first character: "1-2" gives "1" and "-2". A point directly followed
// by another point ends the number before it.
void TGCodeLineScanner::NumberProc() {
  FTokenID = tkNumber;
  ++FRun;
  while (FRun < Size()) {
    const char c = At(FRun);
    if (c == '.') {
      if (FRun + 1 < Size() && At(FRun + 1) == '.') break;
    } else if (!IsDigit(c)) {
      break;
    }
    ++FRun;
  }
}

// With block delete on, "  /G1 X5" is one token from the slash to the line end. In "#1/2", or with
// the option off, the slash is a single symbol.
void TGCodeLineScanner::BlockDeleteProc() {
  if (FBlockDelete && OnlyBlanksBefore(FRun)) {
    FTokenID = tkBlockDelete;
    ToLineEnd();
  } else {
    FTokenID = tkUnknown;
    ++FRun;
  }
}

void TGCodeLineScanner::LineCommentProc() {
  FTokenID = tkComment;
  ToLineEnd();
}

// G words take the M-code kind; blanks after the number belong to the word.
void TGCodeLineScanner::GWordProc() {
  ++FRun;
  bool digit = false, dot = false;
  while (!IsLineEnd(FRun)) {
    const char c = At(FRun);
    if (c == '.') {
      // A point needs a digit before it and may occur once: "G38.2 X5" gives "G38.2 " with its
      // blank, while "G.5" leaves the "G" uncoloured and starts a number at the point.
      if (!digit || dot) break;
      dot = true;
    } else if (IsDigit(c)) {
      digit = true;
    } else if (c != ' ') {
      break;
    }
    ++FRun;
  }
  FTokenID = digit ? tkMCode : tkNull;
}

// No point is accepted here, so "M3.5" splits into "M3" and the number ".5".
void TGCodeLineScanner::MWordProc() {
  ++FRun;
  bool digit = false;
  while (!IsLineEnd(FRun) && (At(FRun) == ' ' || IsDigit(At(FRun)))) {
    digit = digit || At(FRun) != ' ';
    ++FRun;
  }
  FTokenID = digit ? tkMCode : tkNull;
}

void TGCodeLineScanner::NOPWordProc() {
  ++FRun;
  while (FRun < Size() && IsDigit(At(FRun))) ++FRun;
  FTokenID = tkNOPCode;
}

// X10.5 is the address X (G-code colour) and then the number; I10.5 is the identifier I10 and then the number .5.
void TGCodeLineScanner::IdentProc() {
  if (Size() - FRun >= 2 && IsAddressLetter(At(FRun)) && IsDigit(At(FRun + 1))) {
    ++FRun;
    FTokenID = tkGCode;
    return;
  }
  int32_t len = 0;
  FTokenID = GCodeIdentKind(FLine.substr(static_cast<size_t>(FRun)), &len);
  FRun += len;
}

// One character; a multi-byte character is taken whole.
void TGCodeLineScanner::UnknownProc() {
  const auto lead = static_cast<unsigned char>(At(FRun));
  ++FRun;
  if (lead >= 0xC0) {
    // The lead byte tells how many bytes follow, such as two after 0xE2. The loop takes only real
    // continuation bytes, so a cut-off character does not swallow the text after it.
    const int32_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    for (int32_t i = 0; i < extra && FRun < Size() && (static_cast<unsigned char>(At(FRun)) & 0xC0) == 0x80; ++i)
      ++FRun;
  }
  FTokenID = tkUnknown;
}

int32_t TGCodeLineScanner::NextGreater(int32_t From) {
  // No ">" lies between the start of the last search and its result, so any start within that span
  // has the same answer. In "#<a#<b" the first search runs from 2 to the end at 6, and the second,
  // from 5, is answered without scanning.
  if (FGreaterFrom >= 0 && From >= FGreaterFrom && From <= FGreaterAt) return FGreaterAt;
  int32_t i = From;
  while (!IsLineEnd(i) && At(i) != '>') ++i;
  FGreaterFrom = From;
  FGreaterAt = i;
  return i;
}

bool TGCodeLineScanner::OnlyBlanksBefore(int32_t Pos) {
  if (FFirstSolid < 0) {
    FFirstSolid = 0;
    while (FFirstSolid < Size() && static_cast<unsigned char>(At(FFirstSolid)) <= ' ') ++FFirstSolid;
  }
  return Pos <= FFirstSolid;
}

// Tokens join without gaps and cover the whole line, since each starts where the previous one
// ended. An empty line gives an empty list.
std::vector<TGCodeToken> TokenizeGCodeLine(std::string_view Line, bool BlockDelete) {
  std::vector<TGCodeToken> tokens;
  TGCodeLineScanner scanner(Line, BlockDelete);
  while (!scanner.AtEnd()) {
    scanner.Next();
    tokens.push_back({scanner.TokenKind(), scanner.TokenPos(), scanner.TokenLength()});
  }
  return tokens;
}
