// "Exchange Axes": rewrites every line of a G-code editor so that the X and Y axis words trade places, in slices of
// about 100 ms on a 1 ms timer so that the window stays responsive and the progress bar moves. Works on the editor's
// text in memory; nothing is written to disk. Main thread only.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QsciScintilla;

class TExhangeAxesView final : public QDialog {
  Q_OBJECT
 public:
  // Length of one conversion slice.
  static constexpr int SliceMs = 100;

  explicit TExhangeAxesView(QsciScintilla& Editor, QWidget* Parent = nullptr);

  // Some line changed.
  bool Modified() const { return FModified; }

  // OK: starts the conversion (an editor without lines closes the dialog with OK at once).
  void StartConversion();

  QPushButton* OKButton() const { return FOKButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  QProgressBar* ConversionProgress() const { return FConversionProgress; }

 private:
  void ConvertTimerTimer();
  // Converts line FLine; false when every line is done.
  bool ConvertNextLine();

  QsciScintilla& FEditor;
  int32_t FLine = 0;
  int32_t FLines = 0;
  bool FModified = false;
  QTimer FConvertTimer;
  QLabel* FInfoLabel = nullptr;
  QRadioButton* FXTOYMode = nullptr;
  QLabel* FConversionTypeLabel = nullptr;
  QProgressBar* FConversionProgress = nullptr;
  QPushButton* FOKButton = nullptr;
  QPushButton* FCancelButton = nullptr;
};
