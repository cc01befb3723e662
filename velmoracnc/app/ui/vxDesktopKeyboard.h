// Whether the Escape key is held down right now (the operator holds it while the main window opens to keep it from
// connecting to the board, or during a compilation to abort it). Asked of the X server on the xcb platform; never held
// elsewhere (offscreen, Wayland).
#pragma once

#include <functional>

bool EscapeKeyHeld();
// Replaces the question (tests); an empty function restores the keyboard's answer.
void SetEscapeKeyHeldProbe(std::function<bool()> Probe);

// Gives the core the key as its Esc hook (the way to stop a long wait, such as a compilation) for its lifetime, and
// puts back the hook it found at its end. The windowed program holds one while it runs; headless there is no keyboard
// and the hook stays unset.
class TEscapeKeyHook {
 public:
  TEscapeKeyHook();
  ~TEscapeKeyHook();
  TEscapeKeyHook(const TEscapeKeyHook&) = delete;
  TEscapeKeyHook& operator=(const TEscapeKeyHook&) = delete;

 private:
  std::function<bool()> FPrevious;
};
