// The machine's CNC log (velmoracnc1.log in the machine folder): UTF-8 with a byte-order mark, appended across
// sessions. Each record is
//     dd-mm-yyyy hh:nn:ss[.zzz]<space unless exactly midnight> [NAME] text CR LF
// Records may be added from any thread; they are queued and written by the log's own writer thread in the order in
// which they were added. A burst of records goes out in one write a moment (2 ms) after its first record.
#pragma once

#include "vxFormatArgs.h"
#include "vxTThreadWrapper.h"
#include "vxVMCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>

// Event types of a log record; the log uses etInfo ("INFOS"), etError ("ERROR"), etCustom1 ("STATE") and
// etCustom2 ("USCMD").
enum TEventType : uint8_t {
  etHeader,
  etInfo,
  etSuccess,
  etWarning,
  etError,
  etCritical,
  etException,
  etDebug,
  etTrace,
  etDone,
  etCustom1,
  etCustom2
};

// The predefined events of the log.
enum TCNCLogItem : uint8_t {
  clgi_ExecuteProgramAnalysisBegin,
  clgi_ExecuteProgramAnalysisEnd,
  clgi_CatchedAlarmCurrent,
  clgi_CatchedWarningCurrent,
  clgi_ChangeConnectionState,
  clgi_ChangeStateMachine,
  clgi_CNCContinue,
  clgi_CNCHoming,
  clgi_CNCJogCommand,
  clgi_CNCMDICommand,
  clgi_CNCPause,
  clgi_CNCResume,
  clgi_CNCResumeFromLine,
  clgi_CNCResumeFromPoint,
  clgi_CNCStart,
  clgi_CNCStartFromLine,
  clgi_CNCStartFromPoint,
  clgi_CNCStop,
  clgi_CompileMessageEvent,
  clgi_ProgramLoad,
  clgi_ProgramNew,
  clgi_ProgramSave,
  clgi_ProgramSaveAs,
  clgi_ProjectFileLoadBegin,
  clgi_ProjectFileLoadEnd,
  clgi_ProjectFileNew,
  clgi_ProjectFileSave,
  clgi_ProjectFileSaveAs,
  clgi_ResetAlarms,
  clgi_ResetAlarmsHistory,
  clgi_ResetWarnings,
  clgi_ResetWarningsHistoy,
  clgi_SessionStart,
  clgi_SessionStop
};

// The name written for an event type ("INFOS", "ERROR", "STATE", "USCMD", ...).
QString EventTypeName(TEventType EventType);
// Names of connection states (0..3) and NC states (0..17) as the log writes them.
QString ConnectionStateLogName(int64_t State);
QString StateMachineLogName(int64_t State);

// Text from outside the program (a remote client's request or log line) with its control characters written
// visibly: CR, LF and TAB as \r, \n, \t, the other C0 and C1 controls and DEL as \xHH, the line and paragraph
// separators as \u2028 and \u2029. One entry is then always one line, and a client cannot forge a record.
QString EscapeLogText(const QString& Text);

struct TCNCLogOptions {
  // Delete the file before the session starts: the caller's ("/log_clean_at_start", "/lcas", which the Develop Team
  // Options page may change while the program runs).
  bool CleanAtStart = false;
  // Time stamps carry milliseconds ("/log_milliseconds_in_timestamps", "/lmit").
  bool MillisecondsInTimestamps = false;
  // The program's command-line arguments without the program name; listed when there are more than one.
  QStringList Arguments;
  TEnvironmentInfo Environment;
  // Wall clock of the time stamps (local time is taken from it); system clock when empty.
  std::function<std::chrono::system_clock::time_point()> WallClock;
  // Monotonic milliseconds of the timed events; the program's clock when empty.
  std::function<int64_t()> TickClock;

  // Options of the running program: switches and arguments from the command line, the detected environment
  // (CleanAtStart left off).
  static TCNCLogOptions FromApplication();
};

class TCNCLogManager {
 public:
  // Configures the file target (deleting the file first when asked) and writes the session-start block.
  explicit TCNCLogManager(const QString& FileName, const TCNCLogOptions& Options = TCNCLogOptions::FromApplication());
  // Writes "Session STOP" and every record still queued.
  ~TCNCLogManager();
  TCNCLogManager(const TCNCLogManager&) = delete;
  TCNCLogManager& operator=(const TCNCLogManager&) = delete;

  // One record; nothing for an empty text.
  void Add(const QString& Text, TEventType EventType = etInfo);
  // A record formatted from format and args; a formatting error writes nothing.
  void Add(const QString& Format, const TFormatArgs& Args, TEventType EventType = etInfo);
  // The record of a predefined event; items that write nothing, unknown items and bad arguments write nothing.
  void Add(TCNCLogItem Item, const TFormatArgs& Args = {});
  void AddError(const QString& Format, const TFormatArgs& Args);
  void AddError(const QString& Text);

  // Waits until every record added before the call is in the file.
  void Flush();

  const QString& FileName() const { return FFileName; }

  // The text of the session-start record for these options.
  static QString SessionStartText(const TCNCLogOptions& Options);

 private:
  void Enqueue(const QString& Text, TEventType EventType);
  void WriterLoop();
  bool EnsureOpen();
  // Appends one record in the file's layout (under FLock).
  void AppendRecord(std::chrono::system_clock::time_point Time, TEventType EventType, const QByteArray& Text);
  int64_t Tick() const;

  const QString FFileName;
  const TCNCLogOptions FOptions;

  int64_t FExecuteProgramAnalysisTime = 0;
  int64_t FProjectFileLoadTime = 0;

  // Adding threads format their record into FPending under FLock; the writer swaps the buffer out and writes it
  // outside the lock, so the order of the records is the order in which the lock was taken.
  // A mutex that spins briefly before it sleeps: the adding threads hold it only while they append one record.
  class TSpinThenSleepMutex {
   public:
    TSpinThenSleepMutex();
    ~TSpinThenSleepMutex();
    void lock();
    void unlock();

   private:
    pthread_mutex_t FMutex;
  };
  TSpinThenSleepMutex FLock;
  std::condition_variable_any FWake;
  std::condition_variable_any FWritten;
  std::string FPending;
  uint64_t FPendingCount = 0;
  uint64_t FEnqueued = 0;
  uint64_t FWrittenCount = 0;
  bool FStop = false;
  bool FWriterSleeping = false;
  bool FFlushRequested = false;
  bool FWriterEnded = false;  // the writer's body has returned (however it ended)
  TThreadWrapper FWriter;
  int64_t FCachedSecond = INT64_MIN;
  char FCachedStamp[64] = {};
  bool FCachedMidnightSecond = false;

  // Writer thread only.
  int FFd = -1;
  bool FNotRegularReported = false;  // the writer thread told once that the file is no regular file
};
