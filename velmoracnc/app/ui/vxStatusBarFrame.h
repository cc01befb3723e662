// The two-row status bar at the bottom of the main window: eight numbered HTML text places (status fields 1 to 8)
// and one progress bar. The main window writes them; the frame only places, formats and animates them.
//
//   row A (19 px): field 1 (312) | field 2 (246) | field 3 (102) | progress (97) | field 4 (rest)
//   row B (19 px): field 5 (312) | field 6 (246) | field 7 (199) | field 8 (rest, minus 19 for the size grip)
//
// What the main window puts there is named by TStatusBarField below. The update banner and the spindle phase blink
// (<BLINK> spans) on the frame's 100 ms timer. Main thread only.
#pragma once

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QSizeGrip;
class THTMLStaticText;

// The status fields by what the main window puts there; the values are the fields' IDs.
enum TStatusBarField : int32_t {
  sbfWorkCoordinates = 1,  // the active work coordinate system and its offsets
  sbfTool = 2,             // the tool in use and its offsets
  sbfMachineState = 3,
  sbfCompileMessage = 4,  // red and bold when it begins with "["; a double click shows the line
  sbfConnection = 5,
  sbfUpdateBanner = 6,  // blinks
  sbfMode = 7,          // safe or machine mode
  sbfSpindlePhase = 8,  // blinks
};
constexpr int32_t kStatusBarFields = 8;

// The progress bar of the status bar: 0..100 drawn as stacked level colours (orange below 10 %, light yellow from 10
// %, light green from 20 %), the percentage written over it while the position is shown.
class TStatusProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusProgressBar(QWidget* Parent = nullptr);
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t Value);
  bool ShowPosition() const { return FShowPosition; }
  void SetShowPosition(bool Value);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  int32_t FPosition = 0;
  bool FShowPosition = false;
};

class TStatusBarFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 19;
  static constexpr int kGripWidth = 19;
  static constexpr int kBlinkIntervalMs = 100;

  explicit TStatusBarFrame(QWidget* Parent = nullptr);
  ~TStatusBarFrame() override;

  // The compile message: the trimmed text, red and bold when it begins with "["; the update banner and the spindle
  // phase: the text as given; the other fields: the trimmed text. Replaced only when its trimmed form differs from
  // the current one; repainted at once with ForceRepaint. An ID that is no TStatusBarField: nothing.
  void UpdateStatusBarText(int32_t ID, const QString& Text, bool ForceRepaint);
  // Enabled: position := Progress and the percentage shown; otherwise position 0 and no percentage. Each property is
  // written only when it changes.
  void UpdateStatusBarProgress(bool Enabled, int32_t Progress, bool ForceRepaint);

  // Raised by a double click on the compile message with its field's ID.
  std::function<void(TStatusBarFrame* Sender, int32_t ID)> OnDblClickObject;

  // The label of a status field (1..8); nullptr otherwise.
  THTMLStaticText* Field(int32_t ID) const;
  TStatusProgressBar* ProgressBar() const { return FProgress; }
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // One tick of the blink timer: the update banner and the spindle phase take the current blink half.
  void UpdateTimerTimer();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void PlaceChildren();

  // Fields 1..8 in ID order.
  std::array<THTMLStaticText*, 8> FFields{};
  TStatusProgressBar* FProgress = nullptr;
  QSizeGrip* FGrip = nullptr;
  QWidget* FRowA = nullptr;
  QWidget* FRowB = nullptr;
  QTimer FUpdateTimer;
};
