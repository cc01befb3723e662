// The search and replace dialogs of the G-code editor: the search text with its history, the options and the
// direction; the replace dialog adds the replacement text with its history. Closing with OK puts the typed texts at
// the top of their histories. The stored history is the first 10 entries, joined by CR LF. Main thread only.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QRadioButton;

// Entries of a history that are stored.
constexpr int TextHistoryStored = 10;

class TTextSearchDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTextSearchDialog(QWidget* Parent = nullptr);

  bool SearchBackwards() const;
  void SetSearchBackwards(bool Value);
  bool SearchCaseSensitive() const;
  void SetSearchCaseSensitive(bool Value);
  bool SearchFromCursor() const;
  void SetSearchFromCursor(bool Value);
  bool SearchInSelectionOnly() const;
  void SetSearchInSelectionOnly(bool Value);
  bool SearchRegularExpression() const;
  void SetSearchRegularExpression(bool Value);
  bool SearchWholeWords() const;
  void SetSearchWholeWords(bool Value);
  QString SearchText() const;
  void SetSearchText(const QString& Value);
  // Read: the first 10 entries joined by CR LF. Write: the lines of the text become the entries.
  QString SearchTextHistory() const;
  void SetSearchTextHistory(const QString& Value);

  QComboBox* SearchTextCombo() const { return FSearchText; }
  QCheckBox* RegularExpressionBox() const { return FRegularExpression; }

  void accept() override;

 protected:
  // The layout's row for a subclass's own fields, below the search text.
  int ExtraRow() const { return 1; }
  class QGridLayout* Grid() const {
    return FGrid;
  }

 private:
  QGridLayout* FGrid = nullptr;
  QComboBox* FSearchText = nullptr;
  QCheckBox* FCaseSensitive = nullptr;
  QCheckBox* FWholeWords = nullptr;
  QCheckBox* FFromCursor = nullptr;
  QCheckBox* FSelectedOnly = nullptr;
  QCheckBox* FRegularExpression = nullptr;
  QRadioButton* FForward = nullptr;
  QRadioButton* FBackward = nullptr;
};

class TTextReplaceDialog final : public TTextSearchDialog {
  Q_OBJECT
 public:
  explicit TTextReplaceDialog(QWidget* Parent = nullptr);

  QString ReplaceText() const;
  void SetReplaceText(const QString& Value);
  QString ReplaceTextHistory() const;
  void SetReplaceTextHistory(const QString& Value);

  QComboBox* ReplaceTextCombo() const { return FReplaceText; }

  void accept() override;

 private:
  QComboBox* FReplaceText = nullptr;
};
