// The keyboard commands of the G-code editor: one table that binds the keys in the editor control's command set and
// from which the shortcuts picture is drawn, so the list shown is the list in force.
#pragma once

#include <Qsci/qscicommand.h>

#include <span>

class QsciScintilla;

struct TEditorShortcut {
  const char* Function;  // what the key does, as listed
  const char* Controls;  // modifier keys as listed ("" when none)
  const char* Key;       // the key as listed
  QsciCommand::Command Command;
  bool Alternate;  // bound as the command's second key
};

std::span<const TEditorShortcut> EditorShortcuts();
// The Qt key code of an entry (modifiers included), as the command set takes it.
int EditorShortcutKey(const TEditorShortcut& Shortcut);
// Binds every key of the table in the editor's command set; a key bound before to another command is taken from it.
void BindEditorShortcuts(QsciScintilla& Editor);
