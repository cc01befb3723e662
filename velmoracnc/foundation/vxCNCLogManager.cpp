/*
 * Builds the records of a text log and hands them to one writer thread, so that the threads adding
 * them do not wait for the disk. The Add overloads turn a text, a format or a log item into one
 * text, and Enqueue appends it with its time stamp to FPending under FLock. WriterLoop swaps that
 * buffer out and writes it with the lock released. The counters and wake flags are shared under
 * FLock, while FFd belongs to the writer until it has ended. Flush waits until the records queued
 * before it have been handled.
 */
#include "vxCNCLogManager.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxRegularFile.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Banner[5] = {
    "#   #      #                      ### #  #  ###", "#   #  ##  # ## #   ##  # #  ##  #    ## # #   ",
    "#   # #### # # # # #  # ##    ## #    # ## #   ", " # #  #    # # # # #  # #   # ## #    #  # #   ",
    "  #    ### # #   #  ##  #    ###  ### #  #  ###",
};

const QString CRLF = QStringLiteral("\r\n");

// A burst of records is written together: the writer waits this long after the first one, or until this many
// bytes are pending.
constexpr int BatchLingerMs = 2;
constexpr size_t BatchBytes = 256 * 1024;

QString BoolText(const TFormatArgs& Args, size_t Index) {
  if (Index < Args.size() && Args[Index].IsBoolean())
    return Args[Index].AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
  return QStringLiteral("??");
}

// The argument at index; a missing one is a building error.
const TFormatArg& Arg(const TFormatArgs& Args, size_t Index) {
  if (Index >= Args.size()) throw std::out_of_range("log item argument");
  return Args[Index];
}

// Throws on a missing argument or one of another type; the Add overload for log items catches this
// and drops the whole record.
int64_t IntArg(const TFormatArgs& Args, size_t Index) {
  const TFormatArg& arg = Arg(Args, Index);
  if (!arg.IsInteger()) throw std::invalid_argument("log item argument");
  return arg.AsInteger();
}

QString TextArg(const TFormatArgs& Args, size_t Index) {
  const TFormatArg& arg = Arg(Args, Index);
  if (!arg.IsText()) throw std::invalid_argument("log item argument");
  return arg.AsText();
}

// For "cnc.start" and "True" this gives: Command "cnc.start" [True].
QString Quoted(const char* Command, const QString& Result) {
  return QStringLiteral("Command \"%1\" [%2]").arg(QLatin1String(Command), Result);
}

// Commands recorded as their name and whether they were accepted (the first argument).
struct TCommandLogName {
  TCNCLogItem Item;
  const char* Command;
};
constexpr TCommandLogName CommandLogNames[] = {
    {clgi_CNCContinue, "cnc.continue"},
    {clgi_CNCPause, "cnc.pause"},
    {clgi_CNCResume, "cnc.resume"},
    {clgi_CNCStart, "cnc.start"},
    {clgi_CNCStop, "cnc.stop"},
    {clgi_ResetAlarms, "reset.alarms"},
    {clgi_ResetAlarmsHistory, "reset.alarms.history"},
    {clgi_ResetWarnings, "reset.warnings"},
    {clgi_ResetWarningsHistoy, "reset.warnings.history"},
};

// A null result tells Add that the item is not a plain accepted-or-refused command and has to be
// handled by its switch.
const char* CommandLogName(TCNCLogItem Item) {
  for (const TCommandLogName& entry : CommandLogNames)
    if (entry.Item == Item) return entry.Command;
  return nullptr;
}

// One write may take only part of the data, so the loop goes on from the first byte not yet
// written, and it repeats a call interrupted by a signal. Ok is only ever set to false, so the
// caller must set it to true beforehand.
void WriteAll(int Fd, const char* Data, size_t Size, bool& Ok) {
  while (Size > 0) {
    const ssize_t n = ::write(Fd, Data, Size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Ok = false;
      return;
    }
    Data += n;
    Size -= static_cast<size_t>(n);
  }
}

}  // namespace

namespace {

// These names appear between the brackets of each record. The switch has no default label, so a
// compiler can warn about an enumerator without a name; a value outside the enumeration reads as
// INFOS.
const char* EventTypeNameLatin1(TEventType EventType) {
  switch (EventType) {
    case etHeader: return "HEADER";
    case etInfo: return "INFOS";
    case etSuccess: return "SUCCESS";
    case etWarning: return "WARNING";
    case etError: return "ERROR";
    case etCritical: return "CRITICAL";
    case etException: return "EXCEPTION";
    case etDebug: return "DEBUG";
    case etTrace: return "TRACE";
    case etDone: return "DONE";
    case etCustom1: return "STATE";
    case etCustom2: return "USCMD";
  }
  return "INFOS";
}

}  // namespace

QString EventTypeName(TEventType EventType) { return QLatin1String(EventTypeNameLatin1(EventType)); }

QString ConnectionStateLogName(int64_t State) {
  switch (State) {
    case 0: return QStringLiteral("DISCONNECTED");
    case 1: return QStringLiteral("CONNECTING");
    case 2: return QStringLiteral("CONNECTED");
    case 3: return QStringLiteral("ERROR");
    default: return QStringLiteral("UNKNOWN");
  }
}

// The state is the index into the table, so the order of the names is part of the meaning: 5 gives
// IDLE and 8 gives RUN. Outside 0 to 17 the result is empty.
QString StateMachineLogName(int64_t State) {
  static const char* const names[] = {"DISCONNECTED", "SIMULATOR",       "INIT",     "INIT FIELDBUS", "ALARM",
                                      "IDLE",         "HOMING",          "JOG",      "RUN",           "PAUSE",
                                      "LIMIT",        "MEASURE TOOL",    "SCANNING", "SAFETY JOG",    "CHANGE TOOL",
                                      "SAFETY",       "WAIT MAIN POWER", "RETRACT"};
  if (State < 0 || State >= static_cast<int64_t>(std::size(names))) return {};
  return QLatin1String(names[State]);
}

// Where the platform offers the adaptive type, a thread spins briefly before it sleeps, which
// suits the short sections held under FLock. Elsewhere the default mutex type is used.
TCNCLogManager::TSpinThenSleepMutex::TSpinThenSleepMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
#endif
  pthread_mutex_init(&FMutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

TCNCLogManager::TSpinThenSleepMutex::~TSpinThenSleepMutex() { pthread_mutex_destroy(&FMutex); }

// The lower-case names lock and unlock are what std::lock_guard and std::unique_lock call, so they
// must stay as they are.
void TCNCLogManager::TSpinThenSleepMutex::lock() { pthread_mutex_lock(&FMutex); }

void TCNCLogManager::TSpinThenSleepMutex::unlock() { pthread_mutex_unlock(&FMutex); }

// Makes control characters visible so that a text stays on one line of the log. The C1 range and
// the Unicode line and paragraph separators count as controls too. Enqueue does not call this, so
// a caller that needs it must apply it before adding the text.
QString EscapeLogText(const QString& Text) {
  auto isControl = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; };
  qsizetype first = 0;
  while (first < Text.size() && !isControl(Text[first].unicode())) ++first;
  if (first == Text.size()) return Text;  // the common case: nothing to escape, no copy
  QString out = Text.left(first);
  out.reserve(Text.size() + 16);
  for (qsizetype i = first; i < Text.size(); ++i) {
    const char16_t c = Text[i].unicode();
    if (!isControl(c)) {
      out += QChar(c);
      continue;
    }
    switch (c) {
      case u'\r': out += QLatin1String("\\r"); break;
      case u'\n': out += QLatin1String("\\n"); break;
      case u'\t': out += QLatin1String("\\t"); break;
      default:
        out += c > 0xFF ? QLatin1String("\\u") : QLatin1String("\\x");
        out += QString::number(c, 16).toUpper().rightJustified(c > 0xFF ? 4 : 2, u'0');
        break;
    }
  }
  return out;
}

TCNCLogOptions TCNCLogOptions::FromApplication() {
  TCNCLogOptions options;
  options.Arguments = CmdLineParams();
  options.MillisecondsInTimestamps =
      HasCmdLineSwitch(QStringLiteral("/log_milliseconds_in_timestamps")) || HasCmdLineSwitch(QStringLiteral("/lmit"));
  options.Environment = EnvironmentInfo();
  return options;
}

// Gives one record that spans several lines: only its first line carries the time stamp and event
// type, since AppendRecord puts them in front of the whole text.
QString TCNCLogManager::SessionStartText(const TCNCLogOptions& Options) {
  QString text = QStringLiteral("Session START") + CRLF;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) text += CRLF;
    text += QLatin1String(Banner[i]);
  }
  text += CRLF;
  // A single entry prints no argument line; from two on, all of them are printed, the first
  // included.
  if (Options.Arguments.size() > 1) {
    text += QStringLiteral("· Command-line arguments:");
    for (const QString& argument : Options.Arguments) text += u' ' + argument;
  }
  const TEnvironmentInfo& env = Options.Environment;
  if (env.HypervisorPresent) {
    text += CRLF + QStringLiteral("· Operative System is virtualized");
    text += CRLF + QStringLiteral("  CPU Vendor Name : %1").arg(env.CPUVendorName);
    text += CRLF + QStringLiteral("  Hypervisor Name : %1").arg(env.HypervisorName);
  }
  if (env.RunningInWine) {
    text += CRLF + QStringLiteral("· Program is running in WINE");
    text += CRLF + QStringLiteral("  WINE version    : %1").arg(env.WineVersion);
  }
  // The system allocator keeps no leak report at shutdown.
  const QString leakReport = QStringLiteral("OFF");
  text += CRLF;
  text += CRLF + QStringLiteral("· Memory Manager: ") + QStringLiteral("RTL");
  text += CRLF + QStringLiteral("  - Minium Block Alignment             : %1").arg(alignof(std::max_align_t));
  text += CRLF + QStringLiteral("  - Report Memory Leaks On Shutdown    : %1").arg(leakReport);
  text += CRLF + QStringLiteral("  - Never Sleep On MM Thread Contetion : %1").arg(QStringLiteral("ON"));
  text += CRLF;
  return text;
}

// The order matters: an old file is removed before the writer can open it, the entry point is set
// before the thread starts, and the session start is queued before a caller can add anything.
TCNCLogManager::TCNCLogManager(const QString& FileName, const TCNCLogOptions& Options)
    : FFileName(FileName), FOptions(Options) {
  if (FOptions.CleanAtStart) QFile::remove(FFileName);
  FWriter.MainEntryPoint = [this](TThreadWrapper*) {
    // A flush that waits is released however the body ends.
    struct TEndMark {
      TCNCLogManager& Log;
      ~TEndMark() {
        {
          // The flag is set under the lock so that a Flush between testing its condition and going
          // to sleep cannot miss the notification.
          std::lock_guard<TSpinThenSleepMutex> guard(Log.FLock);
          Log.FWriterEnded = true;
        }
        Log.FWritten.notify_all();
      }
    } end{*this};
    WriterLoop();
  };
  FWriter.Start();
  Add(clgi_SessionStart);
}

// The stop record is queued before FStop is set, and the writer leaves only when nothing is
// pending, so earlier records are still handled. FFd is closed after the wait because the writer
// uses it until then. No other thread may add records by this time.
TCNCLogManager::~TCNCLogManager() {
  Add(clgi_SessionStop);
  {
    std::lock_guard<TSpinThenSleepMutex> guard(FLock);
    FStop = true;
  }
  FWake.notify_all();
  // The writer never calls the main thread: a plain wait, serving nothing meanwhile.
  FWriter.wait();
  if (FFd >= 0) ::close(FFd);
}

// Milliseconds used for durations only; the record stamps come from the wall clock in Enqueue. A
// TickClock in the options replaces the normal clock.
int64_t TCNCLogManager::Tick() const {
  if (FOptions.TickClock) return FOptions.TickClock();
  return Clock().NowMs();
}

// An empty text makes no record. Exceptions are reported to the foundation log and stop here, so
// logging does not break the caller's work.
void TCNCLogManager::Add(const QString& Text, TEventType EventType) {
  try {
    if (!Text.isEmpty()) Enqueue(Text, EventType);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
}

void TCNCLogManager::Add(const QString& Format, const TFormatArgs& Args, TEventType EventType) {
  try {
    // A format that does not fit its arguments gives no text, and then no record is made.
    if (const auto text = TryFormat(Format, Args)) Add(*text, EventType);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
  }
}

void TCNCLogManager::AddError(const QString& Format, const TFormatArgs& Args) { Add(Format, Args, etError); }

void TCNCLogManager::AddError(const QString& Text) { Add(Text, etError); }

// Items fall into three groups: simple commands found in CommandLogNames, items with their own
// text in the switch, and the rest, which leave no record.
void TCNCLogManager::Add(TCNCLogItem Item, const TFormatArgs& Args) {
  try {
    QString text;
    if (const char* command = CommandLogName(Item)) {
      Add(Quoted(command, BoolText(Args, 0)), etCustom2);
      return;
    }
    TEventType eventType = etInfo;
    switch (Item) {
      // Only notes the start time. The same field later holds the duration, so each end item needs
      // its own begin item before it: a start at 1000 and an end at 1250 give 250 ms.
      case clgi_ExecuteProgramAnalysisBegin: FExecuteProgramAnalysisTime = Tick(); return;
      case clgi_ExecuteProgramAnalysisEnd:
        FExecuteProgramAnalysisTime = Tick() - FExecuteProgramAnalysisTime;
        text = QStringLiteral("Command \"program.analysis\" [%1] in %2 ms")
                   .arg(BoolText(Args, 0))
                   .arg(FExecuteProgramAnalysisTime);
        break;
      // The values are read from argument 1 on; argument 0 is not used. The free text is filled in
      // last, so a "%1" inside it is not taken for a place marker.
      case clgi_CatchedAlarmCurrent:
      case clgi_CatchedWarningCurrent:
        text = QStringLiteral("Current %1, Code:%2, Info1:%3, Info2:%4, Text:%5")
                   .arg(Item == clgi_CatchedAlarmCurrent ? QStringLiteral("Alarm") : QStringLiteral("Warning"))
                   .arg(IntArg(Args, 1))
                   .arg(IntArg(Args, 2))
                   .arg(IntArg(Args, 3))
                   .arg(TextArg(Args, 4));
        break;
      case clgi_ChangeConnectionState:
        eventType = etCustom1;
        text = QStringLiteral("Connection State from \"%1\" to \"%2\"")
                   .arg(ConnectionStateLogName(IntArg(Args, 0)), ConnectionStateLogName(IntArg(Args, 1)));
        break;
      case clgi_ChangeStateMachine:
        eventType = etCustom1;
        text = QStringLiteral("NC State from \"%1\" to \"%2\"")
                   .arg(StateMachineLogName(IntArg(Args, 0)), StateMachineLogName(IntArg(Args, 1)));
        break;
      case clgi_CNCHoming:
        eventType = etCustom2;
        text = QStringLiteral("Command \"cnc.homing\", \"axes.mask\": %1 [%2]")
                   .arg(IntArg(Args, 0))
                   .arg(BoolText(Args, 1));
        break;
      case clgi_CompileMessageEvent: {
        eventType = etError;
        const int64_t code = IntArg(Args, 0);
        const int64_t line = IntArg(Args, 1);
        const int64_t fileLine = IntArg(Args, 2);
        const QString fileName = TextArg(Args, 3);
        const QString message = TextArg(Args, 4);
        // A file line of 0 selects the shorter form, without file line and file name. In both
        // forms the free texts are filled in last, so that percent signs in them stay as they are.
        if (fileLine != 0)
          text = QStringLiteral("Compile Error with Code:%1, Line:%2, File Line:%3, File Name:\"%4\", Msg:\"%5\"")
                     .arg(code)
                     .arg(line)
                     .arg(fileLine)
                     .arg(fileName, message);
        else
          text = QStringLiteral("Compile Error with Code:%1, Line:%2, Msg:\"%3\"").arg(code).arg(line).arg(message);
        break;
      }
      case clgi_ProjectFileLoadBegin:
        text = QStringLiteral("Command \"program.load\" of \"%1\" BEGIN").arg(TextArg(Args, 0));
        // Written at once instead of after the switch, so that the clock starts after the record
        // is queued and its cost is not counted as loading time.
        Add(text, etInfo);
        FProjectFileLoadTime = Tick();
        return;
      case clgi_ProjectFileLoadEnd:
        FProjectFileLoadTime = Tick() - FProjectFileLoadTime;
        text = QStringLiteral("Command \"program.load\" of \"%1\" FINISHED [%2] in %3 ms")
                   .arg(TextArg(Args, 0), BoolText(Args, 1))
                   .arg(FProjectFileLoadTime);
        break;
      case clgi_SessionStart: text = SessionStartText(FOptions); break;
      case clgi_SessionStop: text = QStringLiteral("Session STOP"); break;
      default:
        // Jog and MDI commands, resume/start from line or point, program and project file actions: not logged.
        return;
    }
    Add(text, eventType);
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    // A record that cannot be built is not written.
  }
}

void TCNCLogManager::Enqueue(const QString& Text, TEventType EventType) {
  // The conversion is done before taking the lock, to keep the time other threads wait short.
  QByteArray utf8 = Text.toUtf8();
  // A text from outside (a board answer, a processor's name) may carry NUL bytes: the log is a text file, so each
  // becomes a blank.
  utf8.replace('\0', ' ');
  bool wake = false;
  {
    std::lock_guard<TSpinThenSleepMutex> guard(FLock);
    // The time is read under the lock so that the stamps follow the order of the records in the
    // buffer, as long as the clock itself does not go back.
    const auto now = FOptions.WallClock ? FOptions.WallClock() : std::chrono::system_clock::now();
    AppendRecord(now, EventType, utf8);
    ++FPendingCount;
    ++FEnqueued;
    // The writer is woken only when it sleeps; while it writes, records gather in the buffer.
    wake = FWriterSleeping;
    // Clearing the flag here means that only the first record of a burst pays for a notification;
    // the writer sets it again before it next sleeps.
    FWriterSleeping = false;
  }
  if (wake) FWake.notify_one();
}

// Waits for the records queued up to this call; later ones do not lengthen the wait. It must not
// be called on the writer thread, which would wait for itself.
void TCNCLogManager::Flush() {
  std::unique_lock<TSpinThenSleepMutex> lock(FLock);
  const uint64_t target = FEnqueued;
  // Cuts short the writer's gathering pause. If nothing is pending the flag stays set, and the
  // next batch goes out without that pause.
  FFlushRequested = true;
  FWake.notify_all();
  FWritten.wait(lock, [&] { return FWrittenCount >= target || FWriterEnded; });
}

// Called by the writer before each batch, so a file that could not be opened is tried again with
// the next one.
bool TCNCLogManager::EnsureOpen() {
  if (FFd >= 0) return true;
  const QByteArray path = QFile::encodeName(FFileName);
  // O_NONBLOCK: a FIFO in the log's place would otherwise hold the writer (and every flush) until a reader comes.
  // (Without a reader the open fails at once; with one, the file is refused below all the same.)
  FFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  struct stat st {};
  // When the open failed, the path itself is examined, so that a directory or a FIFO without a
  // reader can still be named as the reason.
  const bool examined = FFd >= 0 ? ::fstat(FFd, &st) == 0 : ::stat(path.constData(), &st) == 0;
  if (examined && !S_ISREG(st.st_mode)) {
    // The warning is given once per log object, not for each batch that is refused.
    if (!FNotRegularReported) {
      FNotRegularReported = true;
      qCWarning(lcFoundation).noquote() << "CNC log" << FFileName << "not written:" << NotRegularFileReason(st.st_mode);
    }
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    return false;
  }
  if (FFd < 0) return false;
  ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
  // Only an empty file gets the UTF-8 byte order mark; a session appended to an existing log must
  // not put one in the middle.
  if (st.st_size == 0) {
    bool ok = true;
    WriteAll(FFd, "\xEF\xBB\xBF", 3, ok);
  }
  return true;
}

// The caller holds FLock, which protects FPending and the cached stamp.
void TCNCLogManager::AppendRecord(std::chrono::system_clock::time_point Time, TEventType EventType,
                                  const QByteArray& Text) {
  std::string& out = FPending;
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(Time.time_since_epoch()).count();
  int64_t second = ms / 1000;
  int64_t milli = ms % 1000;
  // Division rounds toward zero, so a time before 1970 needs correcting: -1 ms gives second 0 and
  // -1, which becomes second -1 and 999.
  if (milli < 0) {
    milli += 1000;
    --second;
  }
  // The local time conversion and formatting are done once per second of log time; further records
  // in that second reuse the stamp.
  if (second != FCachedSecond) {
    const time_t t = static_cast<time_t>(second);
    struct tm local {};
    localtime_r(&t, &local);
    std::snprintf(FCachedStamp, sizeof FCachedStamp, "%02d-%02d-%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    FCachedMidnightSecond = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
    FCachedSecond = second;
  }
  out += FCachedStamp;
  if (FOptions.MillisecondsInTimestamps) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, ".%03d", static_cast<int>(milli));
    out += buffer;
  }
  // There are normally two blanks before the bracket, as in "14:05:09  [INFOS]", but just one when
  // the time is exactly midnight to the millisecond.
  if (!(FCachedMidnightSecond && milli == 0)) out += ' ';
  out += " [";
  out += EventTypeNameLatin1(EventType);
  out += "] ";
  out.append(Text.constData(), static_cast<size_t>(Text.size()));
  out += "\r\n";
}

void TCNCLogManager::WriterLoop() {
  std::string out;
  for (;;) {
    uint64_t count = 0;
    {
      std::unique_lock<TSpinThenSleepMutex> lock(FLock);
      // The loop guards against wake-ups without a record and sets the flag on each pass, since
      // Enqueue may have cleared it.
      while (!FStop && FPendingCount == 0) {
        FWriterSleeping = true;
        FWake.wait(lock);
      }
      FWriterSleeping = false;
      // Pending records take precedence over the stop request, so the last batch is handled before
      // the thread ends.
      if (FPendingCount == 0 && FStop) return;
      // Let a burst gather for a moment (at most BatchLingerMs) so that it goes out in one write; a flush
      // or the end of the log cuts the wait short.
      FWake.wait_for(lock, std::chrono::milliseconds(BatchLingerMs),
                     [&] { return FStop || FFlushRequested || FPending.size() >= BatchBytes; });
      FFlushRequested = false;
      out.clear();
      // Swapping takes the whole batch in constant time under the lock and lets the two strings
      // exchange their buffers, which saves allocations.
      out.swap(FPending);
      count = FPendingCount;
      FPendingCount = 0;
    }
    if (EnsureOpen()) {
      bool ok = true;
      WriteAll(FFd, out.data(), out.size(), ok);
      if (!ok) {
        // Write failures stay inside the log: the file is opened again for the next batch.
        ::close(FFd);
        FFd = -1;
      }
    }
    {
      std::lock_guard<TSpinThenSleepMutex> guard(FLock);
      // The batch is counted even when the file could not be opened or written: Flush waits for
      // this number and would otherwise never return.
      FWrittenCount += count;
    }
    FWritten.notify_all();
  }
}
