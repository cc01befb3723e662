// Whether the Escape key is held down right now (the operator holds it while the main window opens to keep it from
// connecting to the board). Asked of the X server on the xcb platform; never held elsewhere (offscreen, Wayland).
#pragma once

#include <functional>

bool EscapeKeyHeld();
// Replaces the question (tests); an empty function restores the keyboard's answer.
void SetEscapeKeyHeldProbe(std::function<bool()> Probe);
