// The main window's way into the macros manager: the window modally, with the dimmer off while it is shown (it
// covers most of the screen and the operator works in it).
#pragma once

class QWidget;
class TCNCManager;

void OpenMacrosManagement(TCNCManager& Manager, QWidget* Parent = nullptr);
