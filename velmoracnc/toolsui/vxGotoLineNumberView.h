// "Go to" line and column of the G-code editor. The fields are read as integers when asked: a text that is no
// integer raises EConvertError, which GotoLineNumber catches at its top (Qt's event loop carries no exceptions), so
// the caret stays where it was and the error box tells why. Main thread only.
#pragma once

#include <QDialog>

#include <cstdint>

class IGCodeEditor;
class QLineEdit;
class QPushButton;

class TGotoLineNumberView final : public QDialog {
  Q_OBJECT
 public:
  explicit TGotoLineNumberView(QWidget* Parent = nullptr);

  // Write: the decimal text into the field. Read: the field's text as an integer (EConvertError when it is none).
  int32_t Line() const;
  void SetLine(int32_t Value);
  int32_t Char() const;
  void SetChar(int32_t Value);

  QLineEdit* LineNumber() const { return FLineNumber; }
  QLineEdit* ColumnNumber() const { return FColumnNumber; }
  QPushButton* GotoButton() const { return FGotoButton; }

 private:
  QLineEdit* FLineNumber = nullptr;
  QLineEdit* FColumnNumber = nullptr;
  QPushButton* FGotoButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};

// Moves the editor's caret to the dialog's line and column. A field that is no integer leaves the caret where it
// was and answers false with the conversion error's text in Error.
bool ApplyGotoLineNumber(const TGotoLineNumberView& View, IGCodeEditor& Editor, QString& Error);

// The editor action: the dialog prefilled with the caret's line and column; "Go to" moves the caret there. A field
// that is no integer shows the conversion error and moves nothing.
void GotoLineNumber(IGCodeEditor& Editor, QWidget* Parent = nullptr);
