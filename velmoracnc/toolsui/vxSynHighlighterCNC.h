// The G-code highlighter of the editor control: applies the token scanner (vxSynHighlighterCNCScanner.h) to the lines
// the editor asks for, one line at a time, and holds the twelve colour attributes that the program settings recolour.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <Qsci/qscilexercustom.h>

#include <string>

#include "vxSynHighlighterCNCScanner.h"

// Style numbers of the editor, one per attribute; tkNull tokens keep the editor's plain style 0.
enum TGCodeStyle : int {
  gcsDefault = 0,
  gcsBlockDelete,
  gcsComment,
  gcsIdentifier,
  gcsKey,
  gcsGCode,
  gcsMCode,
  gcsNOPCode,
  gcsNumber,
  gcsSpace,
  gcsString,
  gcsSymbol,
  gcsVariable,
  gcsCount
};

// The style a token kind is drawn with (tkUnknown with the symbol attribute).
TGCodeStyle GCodeStyleOfKind(TtkTokenKind Kind);

// Open-dialog filter of G-code programs.
inline constexpr const char* GCodeDefaultFilter = "G-Code Files (*.ngc *.nc *.tap *.txt)";

class TSynHighlighterCNC : public QsciLexerCustom {
  Q_OBJECT

 public:
  explicit TSynHighlighterCNC(QObject* Parent = nullptr);

  const char* language() const override { return "G-Code"; }
  QString description(int Style) const override;
  void styleText(int Start, int End) override;

  QColor defaultColor(int Style) const override;
  QColor defaultPaper(int Style) const override;
  QFont defaultFont(int Style) const override;

  bool BlockDelete() const { return FBlockDelete; }
  // Block-delete lines are coloured; a change restyles the editor's text.
  void SetBlockDelete(bool Value);

  // Font name and size of every style, the bold ones staying bold.
  void SetFontNameAndSize(const QString& Name, int PointSize);

 private:
  bool FBlockDelete = false;
  std::string FStyles;  // style bytes of the line being styled, kept to avoid an allocation per line
};
