// TAggButton: the program's touch-friendly push button. It draws itself completely into an ARGB raster: an optional
// border, a flat or two-colour gradient face with rounded corners, an optional corner marker (the decorator), a
// caption narrowed until it fits, and an SVG icon of a picture collection, recoloured per state and kept rendered
// between paints. It reports a long press to its click handler, ignores presses outside its rounded outline, and shows
// the hot look under a mouse pointer only (never for touch). TAggButtonAction is an action with two more properties
// that it hands to its buttons.
//
// Colours are program colours (TColor, 0x00BBGGRR or a system colour); clNone means "not set": a face, border, marker,
// caption or icon colour not set is not drawn (or falls back as each property says). Main thread only.
#pragma once

#include "vxSysUtils.h"

#include <QAction>
#include <QImage>
#include <QPointer>
#include <QPolygonF>
#include <QStaticText>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QSvgRenderer;
class TPictureList;

enum TAggTextPosition : uint8_t { tatpCenter, tatpLeft, tatpTop, tatpRight, tatpBottom };
enum TAggDecoratorType : uint8_t { tadtNone, tadtRightTopTriangle };

class TAggButtonAction;

class TAggButton : public QWidget {
  Q_OBJECT
 public:
  // Space between the caption and the edges or the icon, and the room a caption keeps free at its sides.
  static constexpr int kCaptionMargin = 6;
  static constexpr TColor kDefaultButtonColor = 8421504;  // grey 0x808080

  explicit TAggButton(QWidget* Parent = nullptr);
  ~TAggButton() override;

  // ---- Properties (a setter of an unchanged value does nothing; a change repaints unless an update is open) ----
  TColor ButtonBorderColor() const { return FButtonBorderColor; }
  void SetButtonBorderColor(TColor V) { Set(FButtonBorderColor, V); }
  TColor ButtonBorderColorTo() const { return FButtonBorderColorTo; }  // kept; the drawing does not read it
  void SetButtonBorderColorTo(TColor V) { Set(FButtonBorderColorTo, V); }
  double ButtonBorderOffset() const { return FButtonBorderOffset; }
  void SetButtonBorderOffset(double V) { SetSize(FButtonBorderOffset, V); }
  double ButtonBorderRadius() const { return FButtonBorderRadius; }
  void SetButtonBorderRadius(double V) { SetSize(FButtonBorderRadius, V); }
  double ButtonBorderSize() const { return FButtonBorderSize; }
  void SetButtonBorderSize(double V) { SetSize(FButtonBorderSize, V); }
  TColor ButtonColor() const { return FButtonColor; }
  void SetButtonColor(TColor V) { Set(FButtonColor, V); }
  TColor ButtonColorTo() const { return FButtonColorTo; }
  void SetButtonColorTo(TColor V) { Set(FButtonColorTo, V); }
  TColor ButtonDecoratorEnabledColor() const { return FButtonDecoratorEnabledColor; }
  void SetButtonDecoratorEnabledColor(TColor V) { Set(FButtonDecoratorEnabledColor, V); }
  TColor ButtonDecoratorDisabledColor() const { return FButtonDecoratorDisabledColor; }
  void SetButtonDecoratorDisabledColor(TColor V) { Set(FButtonDecoratorDisabledColor, V); }
  TAggDecoratorType ButtonDecoratorType() const { return FButtonDecoratorType; }
  void SetButtonDecoratorType(TAggDecoratorType V) { Set(FButtonDecoratorType, V); }
  TColor ButtonDownColor() const { return FButtonDownColor; }
  void SetButtonDownColor(TColor V) { Set(FButtonDownColor, V); }
  TColor ButtonDownColorTo() const { return FButtonDownColorTo; }
  void SetButtonDownColorTo(TColor V) { Set(FButtonDownColorTo, V); }
  TColor ButtonHotColor() const { return FButtonHotColor; }
  void SetButtonHotColor(TColor V) { Set(FButtonHotColor, V); }
  TColor ButtonHotColorTo() const { return FButtonHotColorTo; }
  void SetButtonHotColorTo(TColor V) { Set(FButtonHotColorTo, V); }
  double ButtonInnerOffset() const { return FButtonInnerOffset; }
  void SetButtonInnerOffset(double V) { SetSize(FButtonInnerOffset, V); }
  TColor CaptionDisabledColor() const { return FCaptionDisabledColor; }
  void SetCaptionDisabledColor(TColor V) { Set(FCaptionDisabledColor, V); }
  TColor CaptionEnabledColor() const { return FCaptionEnabledColor; }
  void SetCaptionEnabledColor(TColor V) { Set(FCaptionEnabledColor, V); }
  TColor CaptionHotColor() const { return FCaptionHotColor; }
  void SetCaptionHotColor(TColor V) { Set(FCaptionHotColor, V); }
  TAggTextPosition CaptionPosition() const { return FCaptionPosition; }
  void SetCaptionPosition(TAggTextPosition V) { Set(FCaptionPosition, V); }
  bool HideContents() const { return FHideContents; }
  void SetHideContents(bool V) { Set(FHideContents, V, true); }
  TPictureList* ImageCollection() const { return FImageCollection; }
  void SetImageCollection(TPictureList* V) { Set(FImageCollection, V, true); }
  TColor ImageDisabledColor() const { return FImageDisabledColor; }
  void SetImageDisabledColor(TColor V) { Set(FImageDisabledColor, V, true); }
  const QString& ImageDisabledName() const { return FImageDisabledName; }
  void SetImageDisabledName(const QString& V) { Set(FImageDisabledName, V, true); }
  TColor ImageEnabledColor() const { return FImageEnabledColor; }
  void SetImageEnabledColor(TColor V) { Set(FImageEnabledColor, V, true); }
  const QString& ImageEnabledName() const { return FImageEnabledName; }
  void SetImageEnabledName(const QString& V) { Set(FImageEnabledName, V, true); }
  TColor ImageHotColor() const { return FImageHotColor; }
  void SetImageHotColor(TColor V) { Set(FImageHotColor, V, true); }
  // Press duration in milliseconds that counts as a long press; 0 = off. Stored without repainting.
  uint32_t LongPressTime() const { return FLongPressTime; }
  void SetLongPressTime(uint32_t V) { FLongPressTime = V; }
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool V) { Set(FShowCaption, V); }
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& V) { Set(FCaption, V); }
  // The control's own colour, the background around the face; default the window colour.
  TColor Color() const { return FColor; }
  void SetColor(TColor V) { Set(FColor, V); }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // The linked action: its caption, enabled state and visibility follow it, a click triggers it.
  void SetAction(QAction* Action);
  QAction* Action() const { return FAction; }

  // True only inside the click that a release after a long press produces.
  bool LongPressTimeReached() const { return FLongPressTimeReached; }

  // Handlers (the base control's events): a press accepted inside the face, a release after an accepted press, the
  // click of a release inside the control (before the action runs).
  std::function<void(TAggButton*, QMouseEvent*)> OnMouseDown;
  std::function<void(TAggButton*, QMouseEvent*)> OnMouseUp;
  std::function<void(TAggButton*)> OnClick;

  // State read by tests and neighbours.
  bool MouseDown() const { return FMouseDown; }
  bool MouseInControl() const { return FMouseInControl; }
  // The whole raster of the last paint.
  const QImage& Raster() const { return FImage; }
  // How many times the icon was rendered from its SVG text.
  int IconRenders() const { return FIconRenders; }

  // Writes every double-quoted fill="#..." and stroke="#..." of Svg (in any case) with Colour (0xRRGGBB); single
  // quotes, "none", named colours and style attributes stay as they are.
  static QString RecolorSVGText(const QString& Svg, uint32_t RGB);
  // The face outline of a rectangle: the plain rectangle for a radius under 1, else a rounded rectangle (the radius
  // limited to half the width and height) starting on the top edge where the top-left arc ends, clockwise. Arc points
  // of the top-right corner are [TopRightBegin, TopRightEnd) of the polygon (empty for the plain rectangle).
  struct TOutline {
    QPolygonF Points;
    int TopRightBegin = 0;
    int TopRightEnd = 0;
  };
  static TOutline Outline(const QRectF& R, double Radius);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  friend class TAggButtonAction;
  template <class T>
  void Set(T& Field, const T& Value, bool SvgChanged = false) {
    if (Field == Value) return;
    BeginUpdate();
    Field = Value;
    if (SvgChanged) FSVGSupportChanged = true;
    EndUpdate();
  }
  void SetSize(double& Field, double Value) {
    if (Value >= 0) Set(Field, Value);
  }
  void PaintRaster(QPainter& Window);
  void ActionChanged();

  TColor FButtonBorderColor = clNone, FButtonBorderColorTo = clNone;
  double FButtonBorderOffset = 0, FButtonBorderRadius = 0, FButtonBorderSize = 0, FButtonInnerOffset = 0;
  TColor FButtonColor = kDefaultButtonColor, FButtonColorTo = clNone;
  TColor FButtonDecoratorEnabledColor = clNone, FButtonDecoratorDisabledColor = clNone;
  TAggDecoratorType FButtonDecoratorType = tadtNone;
  TColor FButtonDownColor = kDefaultButtonColor, FButtonDownColorTo = clNone;
  TColor FButtonHotColor = clNone, FButtonHotColorTo = clNone;
  TColor FCaptionDisabledColor = clNone, FCaptionEnabledColor = clNone, FCaptionHotColor = clNone;
  TAggTextPosition FCaptionPosition = tatpBottom;
  bool FHideContents = false;
  TPictureList* FImageCollection = nullptr;
  TColor FImageDisabledColor = clNone, FImageEnabledColor = clNone, FImageHotColor = clNone;
  QString FImageDisabledName, FImageEnabledName;
  uint32_t FLongPressTime = 0;
  bool FShowCaption = true;
  QString FCaption;
  TColor FColor;
  TColor FFontColor;

  QPointer<QAction> FAction;
  QPolygonF FClickablePath;
  TColor FFillStrokeColor = clNone;
  QImage FImage;
  int64_t FLongPressTimer = 0;  // monotonic ms of the accepted press; 0: none
  bool FLongPressTimeReached = false;
  bool FMouseDown = false;
  bool FMouseInControl = false;
  bool FSVGSupportChanged = true;
  QImage FSVGSupportImage;
  int32_t FSVGItem = -1;  // the item whose text and intrinsic size are kept
  QString FSVGText;
  QSizeF FSVGIntrinsicSize;
  // The caption's last measure: its text, font and room, the font chosen and the text's extent.
  struct TCaptionMeasure {
    QString Text;
    QFont BaseFont;
    int Available = -1;
    QFont Font;
    QRect Rect;
    std::vector<QStaticText> Lines;
  } FCaptionMeasure;
  int FUpdateCount = 0;
  int FIconRenders = 0;
};

// An action with HideContents and ShowCaption for its TAggButtons: a new value reaches every linked button whose own
// value still equals the action's.
class TAggButtonAction : public QAction {
  Q_OBJECT
 public:
  using QAction::QAction;
  bool HideContents() const { return FHideContents; }
  void SetHideContents(bool Value);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);

 private:
  bool FHideContents = false;
  bool FShowCaption = false;
};
