// The windows that put a running program's request to the operator: a user message (text) or a user media item
// (picture), with a Stop button, a Continue button or both, and optional numeric input fields.
//
// The project manager asks the installed views on the main thread and waits for the answer (the window runs modally);
// the windowed program installs its message and media windows, tests install a host of their own. Without installed
// views a request is answered as Stop: nobody could ever continue it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Window types of a request, as the board gives them.
enum TUserRequestWindowType : int32_t {
  urwt_Continue = 0,        // Continue only
  urwt_Stop = 1,            // Stop only
  urwt_StopContinue = 2,    // Stop or Continue
  urwt_ValueOrStop = 3,     // one value, or Stop
  urwt_HeadUpOrLog = 4,     // user messages only: no window, a head-up text or a log line
  urwt_ValuesOrStop = 100,  // several values, or Stop
};

// What one window shows.
struct TUserRequestView {
  bool Media = false;  // a user media window, else a user message window
  int32_t WindowType = urwt_Continue;
  QString Text;                // message window: the text as HTML (the program's text escaped, tool tags expanded)
  QString MediaFileName;       // media window: the file inside the media folder; empty when there is none
  std::vector<double> Values;  // initial values of the input fields, one per field (types 3 and 100)
};

// How the operator answered.
struct TUserRequestAnswer {
  bool Stop = true;
  std::vector<double> Values;  // Continue of types 3 and 100: one number per field, in field order
};

class IUserRequestViews {
 public:
  virtual ~IUserRequestViews();
  // Main thread: shows the window modally and answers once it is closed. A window closed by its watchdog (the
  // machine left the running states, the link dropped) answers Stop.
  virtual TUserRequestAnswer ShowUserRequestView(const TUserRequestView& View) = 0;
};

// Installs the views (not owned; nullptr removes them).
void SetUserRequestViews(IUserRequestViews* Views);
IUserRequestViews* GetUserRequestViews();
