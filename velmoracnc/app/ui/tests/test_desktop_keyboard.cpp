// The Esc key as the core's abort key: the hook the windowed program installs asks the keyboard, and the hook found
// before comes back at its end.
#include "vxDesktopKeyboard.h"
#include "vxUiHooks.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopKeyboard, TheEscHookAsksTheKeyboardAndPutsBackTheOneBefore) {
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "a hook before" : "no hook before");
    TUiHooks hooks;
    if (before) hooks.EscapeKeyDown = [] { return true; };
    hooks.BeginBusyCursor = [] {};
    SetUiHooks(hooks);
    {
      const TEscapeKeyHook escapeKey;
      const std::function<bool()> installed = GetUiHooks().EscapeKeyDown;
      ASSERT_TRUE(installed);
      for (const bool held : {true, false, true}) {
        SetEscapeKeyHeldProbe([held] { return held; });
        EXPECT_EQ(installed(), held);
      }
      SetEscapeKeyHeldProbe({});
      // The keyboard's own answer: nobody holds the key in a test run.
      EXPECT_FALSE(installed());
      EXPECT_TRUE(GetUiHooks().BeginBusyCursor) << "the other hooks stay";
    }
    const TUiHooks after = GetUiHooks();
    EXPECT_EQ(static_cast<bool>(after.EscapeKeyDown), before);
    if (before) {
      EXPECT_TRUE(after.EscapeKeyDown());
    }
    EXPECT_TRUE(after.BeginBusyCursor);
  }
  SetUiHooks(TUiHooks());
}

}  // namespace
