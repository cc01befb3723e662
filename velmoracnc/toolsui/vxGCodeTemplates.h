// Code templates of the G-code editor (the auto-completion dictionary "autocomplete.dic"): the user types a
// template's name and presses Ctrl+J, and the name is replaced by the template's text.
//
// File format (UTF-8 text, any line ends):
//   [name]             starts a template; the name is made of letters, digits and "_", matched in any case
//   [name|comment]     the same with a comment for the reader of the file
//   any other line     belongs to the text of the template above it; empty lines at the end of a text are dropped
//   // comment         lines that start with "//" are comments anywhere in the file
// In a text, the first "|" marks where the caret goes after the expansion (the "|" itself is removed); without one
// the caret goes to the end of the text. The lines after the first are indented like the line where the name was
// typed. Text before the first template, a bad name and a repeated name are skipped and logged; the rest loads.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcGCodeEditor)

struct TGCodeTemplate {
  QString Name;
  QString Comment;
  QString Text;  // lines joined by "\n", caret mark included
};

struct TGCodeTemplateExpansion {
  QString Text;               // what replaces the name
  qsizetype CaretOffset = 0;  // caret position within Text
};

class TGCodeTemplates {
 public:
  // False when the file cannot be read (the list is then empty).
  bool LoadFromFile(const QString& FileName);
  void LoadFromLines(const QStringList& Lines);

  const std::vector<TGCodeTemplate>& Items() const { return FItems; }
  // The template of that name (any case), nullptr when there is none.
  const TGCodeTemplate* Find(const QString& Name) const;
  // The template's text for a name typed on a line indented by Indent.
  static TGCodeTemplateExpansion Expand(const TGCodeTemplate& Template, const QString& Indent);

 private:
  std::vector<TGCodeTemplate> FItems;
};
