// The windowed run of the program entry: the picture repositories, the Esc key as the core's abort key, the splash
// window while the main window is built, the main window itself, the application's message loop, and everything freed
// again in order.
#pragma once

class TCNCManager;
class QApplication;

// Runs until the main window closes; the exit code of the message loop.
int RunWindowedProgram(QApplication& Application, TCNCManager& Manager);
// Ends the session as the system's log-off does: the main window closes without questions (and saves what it saves
// at any end). Nothing happens outside RunWindowedProgram.
void EndWindowedSession();
