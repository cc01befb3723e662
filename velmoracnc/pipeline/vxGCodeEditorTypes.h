// Plain types of the G-code editor that the layers below the windows pass around: the colours and font an editor is
// drawn with, the marked program lines, and the rule by which every editor brings a line into view.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

// 1-based program lines (the start/resume-point marks of an editor).
using TGCodeLinePoints = std::vector<int32_t>;

// Font, tab size and colours of one editor. Colours are 0x00BBGGRR, or a system colour (0xFF in the top byte and
// the system colour index in the lowest byte), as the program settings store them. Each field has a program-settings
// twin named with the prefix "Editor", in the same order.
struct TGCodeEditorSettings {
  QString FontName;
  int32_t FontSize = 0;  // points
  int32_t TabSize = 0;   // characters
  uint32_t BackgroundInEditColor = 0;
  uint32_t BackgroundInRunColor = 0;
  uint32_t BlockDeleteColor = 0;
  uint32_t CommentColor = 0;
  uint32_t IdentifierColor = 0;
  uint32_t KeywordColor = 0;
  uint32_t GCodeColor = 0;
  uint32_t MCodeColor = 0;
  uint32_t NOPColor = 0;
  uint32_t NumberColor = 0;
  uint32_t StringColor = 0;
  uint32_t SymbolColor = 0;
  uint32_t VariableColor = 0;
  // The two active-line colours travel with the record but are applied by the editor's owners.
  uint32_t ActiveLineRunColor = 0;
  uint32_t ActiveLineEditColor = 0;
  uint32_t ActiveLineIconColor = 0;
  uint32_t StartResumePointIconColor = 0;

  bool operator==(const TGCodeEditorSettings&) const = default;
};

// First line of the window (1-based) after bringing Line into view: unchanged while Line lies at least Limits lines
// inside a window of LinesInWindow lines starting at TopLine, else the line that puts Line in the middle (at least 1).
// So with Limits 2 a visible line that is not within 2 lines of either edge does not scroll the view.
constexpr int32_t GCodeEditorCenteredTopLine(int32_t Line, int32_t Limits, int32_t TopLine, int32_t LinesInWindow) {
  if (Line >= TopLine + Limits && Line <= TopLine + LinesInWindow - Limits) return TopLine;
  const int32_t top = Line - LinesInWindow / 2;
  return top < 1 ? 1 : top;
}
