// The monospaced fonts of the G-code editors and the two cursors of the 3D view, carried in the program's own
// resources so that they exist on any machine. The fonts are registered for this process only (other programs do not
// see them) at start-up and removed at shutdown. Inconsolata and Hack are embedded font files; Cascadia Mono,
// Consolas and Klartext Mono are not free to carry, so their names are mapped to an embedded family of the same kind
// (a font asked for by one of these names gets the embedded one when the machine has none of its own).
// Main thread only, with a QGuiApplication.
#pragma once

#include <QString>

#include <span>
#include <vector>

struct TEmbeddedFont {
  const char* Resource;    // the resource's name
  const char* Family;      // the family it provides
  const char* FontFile;    // Qt resource path of the font file; nullptr: the family is mapped to Substitute
  const char* Substitute;  // embedded family that stands in for Family (nullptr for a font file)
};

// The five fonts in their order of registration: CASCADIA, CONSOLAS, INCONSOLATA, HACK_REGULAR, KLARTEXT.
std::span<const TEmbeddedFont> EmbeddedFonts();

// Registers every font of the table; one that fails (missing resource, unreadable font) is skipped and the next goes
// on. Registering again first removes what the previous call registered.
void RegisterEmbeddedFonts(std::span<const TEmbeddedFont> Fonts);
void RegisterEmbeddedFonts();
// Removes every registered font and mapping, in the reverse order.
void UnregisterEmbeddedFonts();
// The resources registered now, in their order (diagnostics and tests).
std::vector<QString> RegisteredEmbeddedFonts();

// Cursor 1 (the 3D view's pan, right button held) and cursor 2 (its rotation, left button held), drawn by the
// program, given to the 3D view.
void LoadCustomCursors();
