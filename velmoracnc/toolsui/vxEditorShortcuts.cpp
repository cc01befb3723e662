/*
 * Keeps the editor's key commands in one constant table and puts them into force in a QScintilla
 * editor. Each entry's modifier and key texts are joined and parsed into a Qt key code, the form
 * in which the command set compares and stores keys. Binding goes over the table twice, first
 * freeing the listed keys from their present holders and then giving them to the listed commands.
 * The same entries are handed out as a read-only span, so a change to the table changes both the
 * bindings and whatever is drawn from it.
 */
#include "vxEditorShortcuts.h"

#include <QKeySequence>
#include <QString>

#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <array>

namespace {

using C = QsciCommand;

// A command has two key slots, so it can stand here at most twice, once with Alternate false and
// once with true: SelectionCopy has Ctrl+C as its key and Ctrl+Ins as its alternate. A second
// entry for the same slot would replace the first, and a key listed for two commands would end up
// on both. Controls and Key must be names that QKeySequence knows in its portable form, such as
// "PgDown" or "Ins".
constexpr std::array kShortcuts = {
    TEditorShortcut{"Move caret up", "", "Up", C::LineUp, false},
    TEditorShortcut{"Move caret down", "", "Down", C::LineDown, false},
    TEditorShortcut{"Move caret left", "", "Left", C::CharLeft, false},
    TEditorShortcut{"Move caret right", "", "Right", C::CharRight, false},
    TEditorShortcut{"Select up", "Shift", "Up", C::LineUpExtend, false},
    TEditorShortcut{"Select down", "Shift", "Down", C::LineDownExtend, false},
    TEditorShortcut{"Select left", "Shift", "Left", C::CharLeftExtend, false},
    TEditorShortcut{"Select right", "Shift", "Right", C::CharRightExtend, false},
    TEditorShortcut{"Scroll up one line", "Ctrl", "Up", C::LineScrollUp, false},
    TEditorShortcut{"Scroll down one line", "Ctrl", "Down", C::LineScrollDown, false},
    TEditorShortcut{"Word left", "Ctrl", "Left", C::WordLeft, false},
    TEditorShortcut{"Word right", "Ctrl", "Right", C::WordRight, false},
    TEditorShortcut{"Select word left", "Ctrl+Shift", "Left", C::WordLeftExtend, false},
    TEditorShortcut{"Select word right", "Ctrl+Shift", "Right", C::WordRightExtend, false},
    TEditorShortcut{"Page up", "", "PgUp", C::PageUp, false},
    TEditorShortcut{"Page down", "", "PgDown", C::PageDown, false},
    TEditorShortcut{"Select page up", "Shift", "PgUp", C::PageUpExtend, false},
    TEditorShortcut{"Select page down", "Shift", "PgDown", C::PageDownExtend, false},
    TEditorShortcut{"Line start", "", "Home", C::VCHome, false},
    TEditorShortcut{"Line end", "", "End", C::LineEnd, false},
    TEditorShortcut{"Select to line start", "Shift", "Home", C::VCHomeExtend, false},
    TEditorShortcut{"Select to line end", "Shift", "End", C::LineEndExtend, false},
    TEditorShortcut{"Program start", "Ctrl", "Home", C::DocumentStart, false},
    TEditorShortcut{"Program end", "Ctrl", "End", C::DocumentEnd, false},
    TEditorShortcut{"Select to program start", "Ctrl+Shift", "Home", C::DocumentStartExtend, false},
    TEditorShortcut{"Select to program end", "Ctrl+Shift", "End", C::DocumentEndExtend, false},
    TEditorShortcut{"Toggle insert mode", "", "Ins", C::EditToggleOvertype, false},
    TEditorShortcut{"Copy", "Ctrl", "Ins", C::SelectionCopy, true},
    TEditorShortcut{"Cut", "Shift", "Del", C::SelectionCut, true},
    TEditorShortcut{"Paste", "Shift", "Ins", C::Paste, true},
    TEditorShortcut{"Delete left", "", "Backspace", C::DeleteBack, false},
    TEditorShortcut{"Delete left", "Shift", "Backspace", C::DeleteBack, true},
    TEditorShortcut{"Delete right", "", "Del", C::Delete, false},
    TEditorShortcut{"Delete word left", "Ctrl", "Backspace", C::DeleteWordLeft, false},
    TEditorShortcut{"Delete word right", "Ctrl", "Del", C::DeleteWordRight, false},
    TEditorShortcut{"Undo", "Alt", "Backspace", C::Undo, true},
    TEditorShortcut{"Redo", "Alt+Shift", "Backspace", C::Redo, true},
    TEditorShortcut{"Line break", "", "Return", C::Newline, false},
    TEditorShortcut{"Line break", "Shift", "Return", C::Newline, true},
    TEditorShortcut{"Tab", "", "Tab", C::Tab, false},
    TEditorShortcut{"Back tab", "Shift", "Tab", C::Backtab, false},
    TEditorShortcut{"Select all", "Ctrl", "A", C::SelectAll, false},
    TEditorShortcut{"Copy", "Ctrl", "C", C::SelectionCopy, false},
    TEditorShortcut{"Paste", "Ctrl", "V", C::Paste, false},
    TEditorShortcut{"Cut", "Ctrl", "X", C::SelectionCut, false},
    TEditorShortcut{"Undo", "Ctrl", "Z", C::Undo, false},
    TEditorShortcut{"Redo", "Ctrl+Shift", "Z", C::Redo, false},
    TEditorShortcut{"Block indent", "Ctrl+Shift", "I", C::Tab, true},
    TEditorShortcut{"Block unindent", "Ctrl+Shift", "U", C::Backtab, true},
    TEditorShortcut{"Delete word", "Ctrl", "T", C::DeleteWordRight, true},
    TEditorShortcut{"Delete line", "Ctrl", "Y", C::LineDelete, false},
    TEditorShortcut{"Delete to line end", "Ctrl+Shift", "Y", C::DeleteLineRight, false},
};

}  // namespace

// The span points into the constant table, so it stays valid for the whole run.
std::span<const TEditorShortcut> EditorShortcuts() { return kShortcuts; }

int EditorShortcutKey(const TEditorShortcut& Shortcut) {
  const QString controls = QString::fromLatin1(Shortcut.Controls);
  // The plus sign is added only when there are modifiers: "Ctrl+Shift" and "Left" give
  // "Ctrl+Shift+Left", while "" and "Up" give just "Up".
  const QString text = (controls.isEmpty() ? QString() : controls + QLatin1Char('+')) + QLatin1String(Shortcut.Key);
  // Portable text is read the same way whatever the system's language, unlike the native form.
  const QKeySequence sequence(text, QKeySequence::PortableText);
  // Only the first chord counts. Key and modifiers share one integer: Ctrl+A is 0x04000000 | 0x41
  // = 0x04000041. An empty sequence gives 0, which means no key.
  return sequence.isEmpty() ? 0 : sequence[0].toCombined();
}

void BindEditorShortcuts(QsciScintilla& Editor) {
  QsciCommandSet& commands = *Editor.standardCommands();
  // Each listed key first leaves whatever command held it, so no key runs two commands.
  for (const TEditorShortcut& s : kShortcuts) {
    const int key = EditorShortcutKey(s);
    // 0 also marks an empty slot, so it must not be searched for as a key.
    if (key == 0) continue;
    // Repeats until no command holds the key, since several may. Each round clears the slot that
    // matched, main or alternate, and that is what ends the loop.
    while (QsciCommand* holder = commands.boundTo(key)) {
      if (holder->key() == key) holder->setKey(0);
      if (holder->alternateKey() == key) holder->setAlternateKey(0);
    }
  }
  // Only the slot named by the entry is written. The command's other slot, and commands not in the
  // table, keep their keys unless the first pass took them.
  for (const TEditorShortcut& s : kShortcuts) {
    QsciCommand* command = commands.find(s.Command);
    // A command that the editor's set does not contain is passed over; its key then stays unbound.
    if (!command) continue;
    if (s.Alternate)
      command->setAlternateKey(EditorShortcutKey(s));
    else
      command->setKey(EditorShortcutKey(s));
  }
}
