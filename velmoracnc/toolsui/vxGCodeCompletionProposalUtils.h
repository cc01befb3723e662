// The lists of the G-code completion popup and the rule that picks one from what the user typed before the caret.
// Pure functions over fixed tables: no widget, so the choice can be tested on its own.
#pragma once

#include <QString>

#include <vector>

struct TGCodeCompletionItem {
  // Coded items (G-codes, M-codes, system parameters) show the code in bold red and the description in a column;
  // plain items (named parameters, macro arguments, families) show Text after one blank.
  bool Coded = false;
  QString Text;  // the code, or the plain item's text
  QString Description;
  QString Insert;  // what replaces the current input when the item is picked
};
using TGCodeCompletionItems = std::vector<TGCodeCompletionItem>;

enum class TGCodeCompletionList { None, GCodes, MCodes, SystemParameters, MacroArguments, NamedParameters, Families };

struct TGCodeCompletionChoice {
  TGCodeCompletionList List = TGCodeCompletionList::None;
  QString Title;         // empty: no title line
  QString CurrentInput;  // the part of the input the picked item replaces
  // Text whose width in the item font is the width of the code column of coded items; empty for plain lists.
  QString ColumnSample;
  TGCodeCompletionItems Items;
};

// The fixed lists, in the order they are offered.
const TGCodeCompletionItems& GCodeCompletionGCodes();
const TGCodeCompletionItems& GCodeCompletionMCodes();
const TGCodeCompletionItems& GCodeCompletionSystemParameters();
const TGCodeCompletionItems& GCodeCompletionMacroArguments();
const TGCodeCompletionItems& GCodeCompletionNamedParameters();
const TGCodeCompletionItems& GCodeCompletionFamilies();

// The list for the current input (the text before the caret back to a blank or one of "()[]"):
// G... the G-codes, M... the M-codes, anything holding "#5" the system parameters, "#<_" the macro arguments,
// "#<" the named parameters followed by the macro arguments, a leading "#" the families; otherwise no list.
// Except for G and M the current input is cut to its tail from the last "#5", "#<_" or "#<", so that what stands
// before it (an address letter) stays when an item is picked.
TGCodeCompletionChoice GCodeCompletionExecute(const QString& CurrentInput);

// The current input: the text before the caret (LineBeforeCaret) back to a blank, a control character or one of
// "()[]".
QString GCodeCompletionCurrentInput(const QString& LineBeforeCaret);

// An item stays in the popup while its insert text starts with the current input, in any case.
bool GCodeCompletionMatches(const TGCodeCompletionItem& Item, const QString& CurrentInput);

// 1-based position of the last occurrence of Sub in Text (occurrences found left to right without overlap); 0: none.
int LastPos(const QString& Sub, const QString& Text);
