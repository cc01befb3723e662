/*
 * Answers from the replaceable probe or, without one, from a fresh X server query, and lends that
 * answer to the shared UI hooks by reading the whole set, changing one entry and writing the set
 * back.
 */
#include "vxDesktopKeyboard.h"

#include "vxUiHooks.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

std::function<bool()> GProbe;

bool EscapeHeldOnX11() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  const KeyCode code = XKeysymToKeycode(display, XK_Escape);
  // The key map has one bit per key code: code 9 is bit 1 of byte 1. Code 0 means that no key
  // produces Escape.
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

}  // namespace

bool EscapeKeyHeld() { return GProbe ? GProbe() : EscapeHeldOnX11(); }

void SetEscapeKeyHeldProbe(std::function<bool()> Probe) { GProbe = std::move(Probe); }

TEscapeKeyHook::TEscapeKeyHook() {
  TUiHooks hooks = GetUiHooks();
  FPrevious = hooks.EscapeKeyDown;
  hooks.EscapeKeyDown = &EscapeKeyHeld;
  SetUiHooks(hooks);
}

TEscapeKeyHook::~TEscapeKeyHook() {
  TUiHooks hooks = GetUiHooks();
  hooks.EscapeKeyDown = FPrevious;
  SetUiHooks(hooks);
}
