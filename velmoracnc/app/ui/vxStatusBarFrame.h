// The two-row status bar at the bottom of the main window: eight numbered HTML text places (status fields 1 to 8)
// and one progress bar. The main window writes them; the frame only places, formats and animates them.
//
//   row A (19 px): field 1 (312) | field 2 (246) | field 3 (102) | progress (97) | field 4 (rest)
//   row B (19 px): field 5 (312) | field 6 (246) | field 7 (199) | field 8 (rest, minus 19 for the size grip)
//
// What the main window puts there: 1 work coordinate system, 2 tool in use, 3 machine state, 4 compile message,
// 5 connection state, 6 software-update banner, 7 safe or machine mode, 8 spindle phase. Fields 6 and 8 blink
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

  // Fields 1, 2, 3, 5, 7: the trimmed text; 4: the same, red and bold when it begins with "["; 6 and 8: the text as
  // given. Replaced only when its trimmed form differs from the current one; repainted at once with ForceRepaint.
  // Other IDs: nothing.
  void UpdateStatusBarText(int32_t ID, const QString& Text, bool ForceRepaint);
  // Enabled: position := Progress and the percentage shown; otherwise position 0 and no percentage. Each property is
  // written only when it changes.
  void UpdateStatusBarProgress(bool Enabled, int32_t Progress, bool ForceRepaint);

  // Raised by a double click on status field 4 with the field's ID.
  std::function<void(TStatusBarFrame* Sender, int32_t ID)> OnDblClickObject;

  // The label of a status field (1..8); nullptr otherwise.
  THTMLStaticText* Field(int32_t ID) const;
  TStatusProgressBar* ProgressBar() const { return FProgress; }
  QTimer& UpdateTimer() { return FUpdateTimer; }
  // One tick of the blink timer: fields 6 and 8 take the current blink half.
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
