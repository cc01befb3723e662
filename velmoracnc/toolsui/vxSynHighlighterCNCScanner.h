// Token scanner of the G-code highlighter: one line of text in, its coloured tokens out. No widget and no state
// between lines, so the editor can style any line on its own and tests can check the rules line by line.
//
// The scanner works on the UTF-8 bytes of a line, the unit in which the editor stores and styles text. Every
// character the rules name is ASCII; a multi-byte character is either inside a token or one symbol token of its own.
// The line may be given with or without its line-end characters: a CR or LF ends every scanner as the line end does.
//
// Each scanner is linear in the length of the line, also for lines of a megabyte: the searches that could run to the
// line end again and again (the closing ">" of a named parameter, the blanks before a block-delete "/") remember
// their result for the rest of the line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Token kinds, in the highlighter's order. The scanner never produces tkSpace or tkSymbol (one-character tokens are
// tkUnknown, drawn with the symbol colours).
enum TtkTokenKind : uint8_t {
  tkBlockDelete,
  tkComment,
  tkGCode,
  tkIdentifier,
  tkKey,
  tkMCode,
  tkNOPCode,
  tkNull,
  tkNumber,
  tkSpace,
  tkString,
  tkSymbol,
  tkUnknown,
  tkVariable
};

struct TGCodeToken {
  TtkTokenKind Kind = tkNull;
  int32_t Pos = 0;  // 0-based byte offset in the line
  int32_t Len = 0;  // bytes
  bool operator==(const TGCodeToken&) const = default;
};

// Keyword hash table: 4561 buckets, a word hashed over its identifier characters (digits, letters, "_") as
// h := h * 197 + code * 14 in 32-bit unsigned arithmetic, then h mod 4561.
constexpr uint32_t GCodeKeywordBuckets = 4561;
// The hash of the identifier that starts Text (Length: the number of identifier characters taken).
uint32_t GCodeKeyHash(std::string_view Text, int32_t* Length = nullptr);
// The 37 keywords, all of kind tkKey.
const std::vector<std::string_view>& GCodeKeywords();
// Kind of the identifier that starts Text: tkKey when it is one of the keywords exactly as written (lower case),
// else tkIdentifier. Length: the identifier's length.
TtkTokenKind GCodeIdentKind(std::string_view Text, int32_t* Length = nullptr);

class TGCodeLineScanner {
 public:
  TGCodeLineScanner(std::string_view Line, bool BlockDelete) : FLine(Line), FBlockDelete(BlockDelete) {}

  bool AtEnd() const { return FRun >= static_cast<int32_t>(FLine.size()); }
  // Scans the token at the scan position. Call only while !AtEnd().
  void Next();
  TtkTokenKind TokenKind() const { return FTokenID; }
  int32_t TokenPos() const { return FTokenPos; }
  int32_t TokenLength() const { return FRun - FTokenPos; }

 private:
  int32_t Size() const { return static_cast<int32_t>(FLine.size()); }
  char At(int32_t I) const { return FLine[static_cast<size_t>(I)]; }
  bool IsLineEnd(int32_t I) const { return I >= Size() || At(I) == '\r' || At(I) == '\n'; }

  void StringProc();
  void VariableProc();
  void CommentProc();
  void NumberProc();
  void BlockDeleteProc();
  void LineCommentProc();
  void GWordProc();
  void MWordProc();
  void NOPWordProc();
  void IdentProc();
  void UnknownProc();
  void ToLineEnd();
  // First ">" at or after From, or the line end; answered from the last search when it still holds.
  int32_t NextGreater(int32_t From);
  // True when only blanks, tabs and control characters stand before Pos.
  bool OnlyBlanksBefore(int32_t Pos);

  std::string_view FLine;
  bool FBlockDelete;
  int32_t FRun = 0;
  int32_t FTokenPos = 0;
  TtkTokenKind FTokenID = tkNull;
  int32_t FGreaterFrom = -1;  // the last search for ">" started here ...
  int32_t FGreaterAt = -1;    // ... and found one here (or the line end)
  int32_t FFirstSolid = -1;   // first character that is no blank, tab or control character; -1: not known yet
};

// All tokens of a line, in order.
std::vector<TGCodeToken> TokenizeGCodeLine(std::string_view Line, bool BlockDelete);
