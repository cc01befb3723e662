// The feed and spindle frame docked at the top of the main window's spindle/feed panel: up to three feed rows and up
// to five spindle rows of board values in large digits, each shown or hidden by the program settings and, when the
// machine builder customises it, shown through a factor, an offset and decimals with a description and unit of the
// custom message catalogue.
#pragma once

#include "vxDesktopComponents.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class IMachineSettingsLink;
class IMachineStateLink;
class QLabel;
class TGradientArea;
class TProgramSettings;

// A customised board value: x = Value * Factor + Offset; with Decimals <= 0 the integer part of x (truncated), else
// x / 10^Decimals with exactly Decimals decimals. The decimals scale the board integer and set the digits shown.
QString FormatCustomizedValue(double Value, double Factor, double Offset, int32_t Decimals);

// The eight rows, in their order: three feed rows, five spindle rows.
enum TFeedSpindleRow {
  fsrProgrammedFeed,
  fsrTargetFeed,
  fsrReferenceFeed,
  fsrProgrammedSpeed,
  fsrTargetSpeed,
  fsrActualSpeed,
  fsrSpindleLoad,
  fsrSpindleTorque
};
constexpr int kFeedSpindleRowCount = 8;

class TFeedSpindleFrame final : public QWidget, public IDesktopFrame {
 public:
  static constexpr int kRowPitch = 35;
  static constexpr int kTitleHeight = 23;

  TFeedSpindleFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void UpdateObjects() override;

  QWidget* FeedPanel() const { return FSections[0].Panel; }
  QWidget* FeedContainer() const { return FSections[0].Container; }
  QWidget* SpindlePanel() const { return FSections[1].Panel; }
  QWidget* SpindleContainer() const { return FSections[1].Container; }
  QLabel* ValueLabel(TFeedSpindleRow Row) const { return FRows[size_t(Row)].Value; }
  QLabel* DescriptionLabel(TFeedSpindleRow Row) const { return FRows[size_t(Row)].Description; }
  QLabel* UnitLabel(TFeedSpindleRow Row) const { return FRows[size_t(Row)].Unit; }
  TGradientArea* Separator(int Section, int Index) const;

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  struct TRowLabels {
    QLabel* Description = nullptr;
    QLabel* Value = nullptr;
    QLabel* Unit = nullptr;
  };
  struct TSection {
    QWidget* Panel = nullptr;
    QWidget* TitlePanel = nullptr;
    QLabel* TitleLabel = nullptr;
    QWidget* Container = nullptr;
    std::array<TGradientArea*, 4> Separators{};
  };
  void LayoutRows(const TProgramSettings& Settings);
  void RowTexts(const TProgramSettings& Settings);
  void ShowRow(int Row, const TProgramSettings& Settings, bool Enabled, int32_t Value);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  std::array<TSection, 2> FSections;
  std::array<TRowLabels, kFeedSpindleRowCount> FRows;
};
