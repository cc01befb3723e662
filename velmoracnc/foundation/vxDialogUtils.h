// The program-wide message boxes, callable from any thread.
//
// The core never shows a window itself: it hands each box to the installed IMessageBoxHost (the windowed program
// installs one that shows task dialogs). A call made on a worker thread is carried out on the main thread while the
// worker waits for the answer; hand-overs from several workers are served one after the other.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

enum TTaskDialogIcon : uint8_t { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };

// Result of the first custom button; the n-th button (from 0) answers CustomButtonBase + n.
constexpr int32_t CustomButtonBase = 100;
// Result when a box could not be shown or was closed without choosing a button.
constexpr int32_t CustomMessageCancelled = 2;

struct TCustomMessageRequest {
  QString Title;
  QString Instruction;
  QString Content;
  QString ExpandedText;
  QStringList Buttons;
  TTaskDialogIcon Icon = tiBlank;
};

struct TErrorMessageRequest {
  QString Title;
  QString Instruction;
  QString Content;
  QString ExpandedText;
  bool SizeToContent = false;
};

// What shows the boxes. Both operations are called on the main thread only.
class IMessageBoxHost {
 public:
  virtual ~IMessageBoxHost();
  // Shows the box modally; answers CustomButtonBase + index of the chosen button, or CustomMessageCancelled.
  virtual int32_t ShowCustomMessage(const TCustomMessageRequest& Request) = 0;
  // Shows the error box modally with its OK button.
  virtual void ShowErrorMessage(const TErrorMessageRequest& Request) = 0;
};

// The hand-over of a box from a worker thread to the main thread: the caller stores the arguments in the class
// variables, runs the class method synchronised with the main thread (waiting until the box is closed) and reads the
// answer back. Hand-overs of several workers are serialised, so one set of class variables serves them all.
class TCustomMessageSynchronized {
 public:
  static TCustomMessageRequest Request;
  static int32_t Result;
  // Main thread: shows the stored box and stores its answer in Result.
  static void ShowCustomMessageSynchronized();
};

class TErrorMessageSynchronized {
 public:
  static TErrorMessageRequest Request;
  // Main thread: shows the stored error box.
  static void ShowErrorMessageSynchronized();
};

// Installs the host (not owned; nullptr removes it). Without a host the boxes are written to the program's
// diagnostic output and a custom box answers CustomMessageCancelled.
void SetMessageBoxHost(IMessageBoxHost* Host);
IMessageBoxHost* GetMessageBoxHost();

// A task dialog with custom buttons; the toggle captions of the details are "Show Details" and "Hide Details".
int32_t ShowCustomMessage(const QString& Title, const QString& Instruction, const QString& Content,
                          const QString& ExpandedText, const QStringList& Buttons, TTaskDialogIcon Icon);

// The box of a window that this build does not have; WindowName is its untranslated name ("Board Monitor").
void ShowNotAvailableMessage(const QString& WindowName);

// The program-wide error box: error icon, OK only, Escape closes it.
void ShowErrorMessage(const QString& Title, const QString& Instruction, const QString& Content,
                      const QString& ExpandedText, bool SizeToContent = false);
