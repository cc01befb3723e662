// The operator's panel of the simulation: the six playback commands and the oscilloscope command, the time line that
// shows and moves the playback position, the playback speed, and a message in place of the time line and speed when
// there is no simulation. The main window hosts it as a floating panel and refreshes it on its update timer; it acts
// only on the simulator of the current program (the project manager's simulator role).
#pragma once

#include "vxPictureList.h"
#include "vxSimulatorFramesContext.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QSlider;
class QToolButton;
class THTMLStaticText;

// The commands of the panel, in the order of their buttons.
enum TSimulatorCommand : uint8_t {
  sicm_Start,
  sicm_Pause,
  sicm_Stop,
  sicm_Continue,
  sicm_StepBackward,
  sicm_StepForward,
  sicm_Oscilloscope,
};
constexpr int kSimulatorCommandCount = 7;

class TSimulatorControlsFrame final : public QWidget {
 public:
  // The gutter colour of a track bar that can be moved.
  static constexpr QColor kActiveGutterColor{132, 192, 0};
  // The hours of planned execution above which no simulation data are made (the compile pipeline's limit).
  static constexpr int kSimulationHoursLimit = 10;

  TSimulatorControlsFrame(TSimulatorFramesContext Context, QWidget* Parent);
  ~TSimulatorControlsFrame() override;

  // The refresh: run by the main window's update timer, after every command and every move of a track bar.
  void UpdateObjects();
  // The border takes the program settings' colour of the floating panels.
  void UpdateProperties();
  // Builds the three state messages in the current language.
  void Retranslate();

  // Raised by the oscilloscope command.
  std::function<void()> OnSimulatorOscilloscopeRequest;

  QToolButton* CommandButton(TSimulatorCommand Command) const { return FButtons[Command]; }
  QLabel* ToolpathTimeLineLabel() const { return FToolpathTimeLineLabel; }
  THTMLStaticText* ToolpathTimeLineValue() const { return FToolpathTimeLineValue; }
  QSlider* ToolpathTimeLine() const { return FToolpathTimeLine; }
  QLabel* PlaybackTimeLabel() const { return FPlaybackTimeLabel; }
  THTMLStaticText* PlaybackTimeValue() const { return FPlaybackTimeValue; }
  QSlider* PlaybackTime() const { return FPlaybackTime; }
  QWidget* ToolpathTimeLinePanel() const { return FToolpathTimeLinePanel; }
  QWidget* PlaybackTimePanel() const { return FPlaybackTimePanel; }
  QWidget* SimulatorInactivePanel() const { return FSimulatorInactivePanel; }
  THTMLStaticText* SimulatorInactiveLabel() const { return FSimulatorInactiveLabel; }
  // The gutter colour a track bar shows now.
  static QColor GutterColor(const QSlider* TrackBar);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void CreateControls();
  void CommandsClick(TSimulatorCommand Command);
  void PlaybackTimeChange();
  void PlaybackTimeDblClick();
  void ToolpathTimeLineChange();

  // The refresh's steps.
  void Refresh();
  void SetButton(TSimulatorCommand Command, bool Enabled);
  void SetAllButtonsDisabled();
  void SetTimeLineDisabled();
  void SetSpeedDisabled();
  void SetTimeLine(bool LabelEnabled, bool BarEnabled, bool Active, uint32_t Range, uint32_t Position,
                   bool ShowPosition);
  void SetSpeedLive();
  void ShowMessage(bool Forced);

  TSimulatorFramesContext FContext;
  TPictureList FImages;
  std::array<QToolButton*, kSimulatorCommandCount> FButtons{};
  QWidget* FToolpathTimeLinePanel = nullptr;
  QLabel* FToolpathTimeLineLabel = nullptr;
  THTMLStaticText* FToolpathTimeLineValue = nullptr;
  QSlider* FToolpathTimeLine = nullptr;
  QWidget* FPlaybackTimePanel = nullptr;
  QLabel* FPlaybackTimeLabel = nullptr;
  THTMLStaticText* FPlaybackTimeValue = nullptr;
  QSlider* FPlaybackTime = nullptr;
  QWidget* FSimulatorInactivePanel = nullptr;
  THTMLStaticText* FSimulatorInactiveLabel = nullptr;
  QLabel* FTitle = nullptr;
  QColor FRootShapeColor;

  bool FInUpdate = false;
  bool FPlaybackTimeInModify = false;
  QString FStateMessage01;
  QString FStateMessage02;
  QString FStateMessage03;
};
