// TImageButton: a small push button drawn entirely from pictures of an image list, one per state (disabled, released,
// under the mouse, pressed). Dragging out of it with the left button held keeps the pressed picture until the release;
// OnChangeState reports every change of state, also when the pictures of both states are the same.
#pragma once

#include "vxSysUtils.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class TPictureList;

enum TImageButtonState : uint8_t { ibstDisabled, ibstReleased, ibstFocused, ibstPressed };

class TImageButton : public QWidget {
  Q_OBJECT
 public:
  explicit TImageButton(QWidget* Parent = nullptr);

  TPictureList* ImageList() const { return FImageList; }
  void SetImageList(TPictureList* List);
  // Picture index per state; -1 draws nothing in that state.
  int32_t StateDisabledImageIndex = -1;
  int32_t StateReleasedImageIndex = -1;
  int32_t StateFocusedImageIndex = -1;
  int32_t StatePressedImageIndex = -1;
  // The background behind the picture.
  TColor Color = static_cast<TColor>(0xFF00000Fu);  // clBtnFace

  TImageButtonState State() const { return FState; }
  std::function<void(TImageButton*, TImageButtonState)> OnChangeState;
  std::function<void(TImageButton*)> OnClick;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void SetState(TImageButtonState State);
  TPictureList* FImageList = nullptr;
  TImageButtonState FState;
};
