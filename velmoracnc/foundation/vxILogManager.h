// The on-screen log: lines collected from any thread and shown in a memo on the main thread.
#pragma once

#include <QString>
#include <QStringList>

// The control that shows the lines (a multi-line text view in the windowed program). Main thread only.
class ILogMemo {
 public:
  virtual ~ILogMemo();
  // Appends the lines inside one update bracket.
  virtual void AppendLines(const QStringList& Lines) = 0;
  virtual void ClearLines() = 0;
  virtual bool HasInputFocus() const = 0;
  // Brings the newest line into view.
  virtual void ScrollToCaret() = 0;
};

class ILogManager {
 public:
  virtual ~ILogManager();
  // Any thread. The line is kept only while a memo is attached.
  virtual void Add(const QString& Item) = 0;
  // Attaches the memo (not owned); nullptr is ignored and the previous memo stays.
  virtual void SetMemo(ILogMemo* Memo) = 0;
  // Clears what the memo shows; lines added earlier are not shown again.
  virtual void Clear() = 0;
  // Detaches the memo.
  virtual void ResetMemo() = 0;
};
