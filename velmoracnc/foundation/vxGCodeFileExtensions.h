// The extensions of G-code program files, in the order of the "File g-code" filter of the file dialogs. Every reader
// takes them from here: the main window's open and save dialogs, the file chooser of the work-order page, and the
// remote API's check of the names a program may be written to.
#pragma once

#include <QString>

#include <array>
#include <string_view>

constexpr std::array<std::string_view, 11> kGCodeFileExtensions = {"iso", "dnc", "tap", "nc",    "ncc", "dat",
                                                                   "ngc", "cnc", "g",   "gcode", "txt"};

// The extensions as file masks joined by ";": "*.iso;*.dnc;...;*.txt".
QString GCodeFileMasks();
