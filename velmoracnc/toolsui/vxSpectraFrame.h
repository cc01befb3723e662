// TSpectraFrame: picks a wavelength range of the visible spectrum (nanometres) with two spin edits under a picture of
// the spectrum, for the colouring of the tool path by velocity or by height. The edits keep the range at least 10 nm
// wide; a change the operator makes raises OnChange once, a value set from code never. The colours are those that
// colour the tool path (WavelengthToRGBComponents).
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QSpinBox;

class TSpectraFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumRange = 10;  // nm between the two edits
  static constexpr int kPictureHeight = 50;

  explicit TSpectraFrame(QWidget* Parent = nullptr);

  int WavelengthMin() const { return FWavelengthMin; }
  void SetWavelengthMin(int Value);
  int WavelengthMax() const { return FWavelengthMax; }
  void SetWavelengthMax(int Value);
  bool ShowTickMarks() const { return FShowTickMarks; }
  void SetShowTickMarks(bool Value);
  int TickMarksInterval() const { return FTickMarksInterval; }
  void SetTickMarksInterval(int Value);
  std::function<void(TSpectraFrame*)> OnChange;

  QSpinBox* WavelengthMinEdit() const { return FMinEdit; }
  QSpinBox* WavelengthMaxEdit() const { return FMaxEdit; }
  // The picture as last drawn.
  const QImage& Spectrum() const { return FBitmapSpectrum; }
  void ReTranslate();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void WriteEdits();
  void EditChange(QSpinBox* Changed);
  void DrawSpectrum();

  QWidget* FImageSpectrum = nullptr;
  QSpinBox* FMinEdit = nullptr;
  QSpinBox* FMaxEdit = nullptr;
  QLabel* FMinLabel = nullptr;
  QLabel* FMaxLabel = nullptr;
  QLabel* FWavelengthLabel = nullptr;
  QImage FBitmapSpectrum;
  bool FInUpdate = false;
  bool FShowTickMarks = true;
  int FTickMarksInterval = 50;
  int FWavelengthMax = 780;
  int FWavelengthMin = 380;
};
