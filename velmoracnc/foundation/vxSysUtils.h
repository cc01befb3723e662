// Small concurrency and data tools shared by the managers (locks, bit fields, multi-cast events, main-thread calls)
// and the free helper functions used by every subsystem (text, numbers, files, shell, command line, colours, CRC-32).
#pragma once

#include "vxExceptionUtils.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <typeinfo>
#include <variant>
#include <vector>

class QBuffer;
class QIODevice;

// =====================================================================================================================
// Main thread and calls handed over to it.

// True on the thread that runs the user interface: the thread of the application object, or, before there is one,
// the thread that started the program.
bool IsMainThread();

// Logs the exception that an event handler raised, through the foundation's category (call it in the catch handler).
void LogHandlerException(const char* Where) noexcept;

// Queues fn to run later on the main thread, in the order of queueing; returns at once. An exception raised by fn is
// logged and dropped. Without an application object there is no main loop to deliver to, and fn runs at once on the caller.
void QueueOnMainThread(std::function<void()> Fn);

// Synchronised call: runs fn on the main thread and waits for it. On the main thread fn runs at once. An exception
// raised by fn is raised again in the caller. The main thread must keep serving its events (or call
// ProcessMainThreadCalls while it waits for a worker), or the caller waits for ever.
void SynchronizeOnMainThread(const std::function<void()>& Fn);

// On the main thread: runs the queued and synchronised calls that are pending now. Elsewhere: does nothing.
void ProcessMainThreadCalls();

// True on the main thread while it runs a synchronised call of the thread Caller (nested calls included): Caller then
// waits for the main thread, and the main thread must not wait for Caller.
bool ServesSynchronisedCallOf(std::thread::id Caller);

// =====================================================================================================================
// Locks.

// Re-entrant lock: the thread that holds it may enter again and must leave as often. Not fair.
class TSmartCriticalSection {
 public:
  TSmartCriticalSection() = default;
  TSmartCriticalSection(const TSmartCriticalSection&) = delete;
  TSmartCriticalSection& operator=(const TSmartCriticalSection&) = delete;

  void Enter() { FLock.lock(); }
  bool TryEnter() { return FLock.try_lock(); }
  void Leave() { FLock.unlock(); }

  // BasicLockable, so that std::lock_guard and std::unique_lock work with it.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex FLock;
};

// Holds a TSmartCriticalSection for the length of a scope.
class TCriticalSectionLocker {
 public:
  explicit TCriticalSectionLocker(TSmartCriticalSection& Cs) : FCS(Cs) { FCS.Enter(); }
  ~TCriticalSectionLocker() { FCS.Leave(); }
  TCriticalSectionLocker(const TCriticalSectionLocker&) = delete;
  TCriticalSectionLocker& operator=(const TCriticalSectionLocker&) = delete;

 private:
  TSmartCriticalSection& FCS;
};

// A field that other threads write under Lock, read under it.
template <typename TLockable, typename T>
T LockedValue(TLockable& Lock, const T& Field) {
  std::lock_guard<TLockable> guard(Lock);
  return Field;
}

// A field that other threads read under Lock, written under it.
template <typename TLockable, typename T, typename TValue>
void SetLocked(TLockable& Lock, T& Field, TValue&& Value) {
  std::lock_guard<TLockable> guard(Lock);
  Field = std::forward<TValue>(Value);
}

// =====================================================================================================================
// Bit field, flag state, thread priority.

// Growable bit array: bit i is bit (i mod 8) of byte (i div 8).
class TBitField {
 public:
  TBitField() = default;

  void Clear();
  // Grows the data when needed, raises Count to Index when Index is larger, then sets or clears the bit.
  // A negative index is ignored.
  void SetBit(int32_t Index, bool Value);
  // False when Index is greater than Count, negative, or its byte is not allocated.
  bool GetBit(int32_t Index) const;

  // Highest bit index ever passed to SetBit (an index, not a number of bits); 0 for a new or cleared field.
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

 private:
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  std::vector<uint8_t> FData;
};

// An on/off value that may also be not yet known.
enum TFlagState : uint8_t { flgsUndefined, flgsOFF, flgsON };

// Thread priority levels as the program names them (mapped onto the system's scheduling niceness).
constexpr int32_t THREAD_PRIORITY_IDLE = -15;
constexpr int32_t THREAD_PRIORITY_LOWEST = -2;
constexpr int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;
constexpr int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

// Raises the current thread's priority for the length of a job and puts it back.
struct TPriorityState {
  bool ThreadChanged = false;     // a priority was set and must be put back
  int64_t ThreadHandle = 0;       // the thread whose priority was changed (system thread id)
  int32_t OldThreadPriority = 0;  // its previous priority as the system numbers it (niceness)

  // Clears the record, remembers the current thread's priority and sets the given level (THREAD_PRIORITY_*);
  // ThreadChanged becomes true only when setting succeeded.
  void SetThreadPriority(int32_t Priority);
  // When ThreadChanged: clears it and puts the remembered priority back on the remembered thread.
  void Restore();
};

// =====================================================================================================================
// Methods of objects as event handlers.

// A handler: a method of some object. Two handlers are the same when both their code and their object are the same.
// When the object is a QObject, the handler also knows whether the object still lives.
template <typename Sig>
class TMethod;

template <typename R, typename... Args>
class TMethod<R(Args...)> {
 public:
  TMethod() = default;

  template <class C>
  TMethod(C* object, R (C::*method)(Args...)) : FObject(object), FType(&typeid(method)) {
    StoreCode(method);
    FCall = [object, method](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); };
    Guard(object);
  }

  template <class C>
  TMethod(const C* object, R (C::*method)(Args...) const) : FObject(object), FType(&typeid(method)) {
    StoreCode(method);
    FCall = [object, method](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); };
    Guard(object);
  }

  // A plain function as handler (no object).
  explicit TMethod(R (*function)(Args...)) : FObject(nullptr), FType(&typeid(function)) {
    StoreCode(function);
    FCall = function;
  }

  R operator()(Args... args) const { return FCall(std::forward<Args>(args)...); }

  explicit operator bool() const { return static_cast<bool>(FCall); }
  const void* Object() const { return FObject; }
  // False once a QObject that the handler belongs to has been destroyed; true for other objects.
  bool IsAlive() const { return !FGuarded || !FGuard.isNull(); }

  bool operator==(const TMethod& other) const {
    const bool sameType = (FType == other.FType) || (FType && other.FType && *FType == *other.FType);
    return FObject == other.FObject && sameType && FCode == other.FCode;
  }

 private:
  template <typename P>
  void StoreCode(const P& p) {
    static_assert(sizeof(P) <= sizeof(FCode), "method pointer too large");
    FCode.fill(0);
    std::memcpy(FCode.data(), &p, sizeof(P));
  }

  template <class C>
  void Guard(const C* object) {
    if constexpr (std::is_base_of_v<QObject, C>) {
      FGuard = const_cast<QObject*>(static_cast<const QObject*>(object));
      FGuarded = true;
    }
  }

  const void* FObject = nullptr;
  const std::type_info* FType = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> FCode{};
  std::function<R(Args...)> FCall;
  QPointer<QObject> FGuard;
  bool FGuarded = false;
};

// Handler taking the sender only.
using TNotifyEvent = TMethod<void(void* Sender)>;

// Liveness of one registration of a handler. Queued calls run only while it is valid; revoking it waits for a call
// that is running on another thread, so that after RemoveHandler returns the handler is not called again.
class TSubscriptionToken {
 public:
  void Revoke();
  bool IsValid() const { return FValid.load(); }
  // Runs fn under the token when it is still valid; answers whether it ran.
  bool RunIfValid(const std::function<void()>& Fn);

 private:
  std::recursive_mutex FMutex;
  std::atomic<bool> FValid{true};
};

// Thread-safe multi-cast event. Handlers are kept in registration order without duplicates. A synchronized event
// notified off the main thread queues one call per handler to the main thread; otherwise handlers are called at once.
// A queued call runs only if its registration is still in place and its object still lives when it comes to run:
// removing a handler (or destroying the event) withdraws the calls queued for it.
template <typename T>
class TThreadSafeMultiEvent {
 public:
  // Receives one handler and calls it with the event's arguments (built by the raiser).
  using TInvoker = std::function<void(const T&)>;

  explicit TThreadSafeMultiEvent(bool ASynchronized) : FSynchronized(ASynchronized) {}
  ~TThreadSafeMultiEvent() { RemoveHandlers(); }
  TThreadSafeMultiEvent(const TThreadSafeMultiEvent&) = delete;
  TThreadSafeMultiEvent& operator=(const TThreadSafeMultiEvent&) = delete;

  void AddHandler(const T& AHandler) {
    TCriticalSectionLocker lock(FLock);
    for (const auto& e : FHandlers)
      if (e.Handler == AHandler) return;
    FHandlers.push_back({AHandler, std::make_shared<TSubscriptionToken>()});
  }

  void RemoveHandler(const T& AHandler) {
    std::shared_ptr<TSubscriptionToken> token;
    {
      TCriticalSectionLocker lock(FLock);
      for (auto it = FHandlers.begin(); it != FHandlers.end(); ++it) {
        if (it->Handler == AHandler) {
          token = it->Token;
          FHandlers.erase(it);
          break;
        }
      }
    }
    if (token) token->Revoke();  // outside the event's lock: a running queued call may need to finish first
  }

  void RemoveHandlers() {
    std::vector<TEntry> removed;
    {
      TCriticalSectionLocker lock(FLock);
      removed.swap(FHandlers);
    }
    for (auto& e : removed) e.Token->Revoke();
  }

  bool Contains(const T& AHandler) const {
    TCriticalSectionLocker lock(FLock);
    for (const auto& e : FHandlers)
      if (e.Handler == AHandler) return true;
    return false;
  }

  int64_t Count() const {
    TCriticalSectionLocker lock(FLock);
    return static_cast<int64_t>(FHandlers.size());
  }

  bool Synchronized() const { return FSynchronized; }

  void Notify(const TInvoker& Invoker) {
    std::vector<TEntry> copy;
    {
      TCriticalSectionLocker lock(FLock);
      if (FHandlers.empty()) return;
      copy = FHandlers;
    }
    const bool queue = FSynchronized && !IsMainThread();
    for (const auto& e : copy) {
      try {
        if (queue) {
          QueueOnMainThread([Invoker, handler = e.Handler, token = e.Token]() {
            token->RunIfValid([&]() {
              if (HandlerAlive(handler)) Invoker(handler);
            });
          });
        } else {
          Invoker(e.Handler);
        }
      } catch (...) {
        // A failing handler neither stops the others nor reaches the raiser.
        LogHandlerException(Q_FUNC_INFO);
      }
    }
  }

 private:
  struct TEntry {
    T Handler;
    std::shared_ptr<TSubscriptionToken> Token;
  };

  static bool HandlerAlive(const T& H) {
    if constexpr (requires(const T& x) {
                    { x.IsAlive() } -> std::convertible_to<bool>;
                  })
      return H.IsAlive();
    else
      return true;
  }

  mutable TSmartCriticalSection FLock;
  std::vector<TEntry> FHandlers;
  const bool FSynchronized;
};

// =====================================================================================================================
// General helpers.

QVariant IfThenVariant(bool Condition, const QVariant& TrueValue, const QVariant& FalseValue);
int32_t IfThenInt(bool Condition, int32_t TrueValue, int32_t FalseValue);

// Sets the reference to nil first, then destroys the object. Destructors do not raise (they are noexcept), so the
// reference is never left pointing at a half-destroyed object.
template <typename T>
void FreeAndNilSafe(T*& Obj) noexcept {
  static_assert(std::is_nothrow_destructible_v<T>, "a destructor that raises cannot be freed safely");
  T* p = Obj;
  Obj = nullptr;
  delete p;
}

QString BoolToBitStr(bool Value);  // "1" or "0"

// Value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(QChar C);

// Integer syntax of the program: optional blanks, sign, decimal digits or "$"/"0x" followed by hexadecimal digits.
bool TryStrToInt64(const QString& S, int64_t& Value);
bool TryStrToInt(const QString& S, int32_t& Value);
// Raises EConvertError "%s is not a valid integer value" for text that does not convert.
int32_t StrToInt(const QString& S);
int64_t StrToInt64(const QString& S);

bool TryStrToCardinal(const QString& S, uint32_t& Value);
uint32_t StrToCardinal(const QString& S);

// Number format of the program: "." as decimal separator whatever the user's locale.
bool TryStrToFloat(const QString& S, double& Value);
double StrToFloat(const QString& S);  // raises EConvertError "'%s' is not a valid floating point value"
// The same grammar over ASCII text as it stands (no blanks trimmed), for readers that hold the bytes already.
bool TryAsciiToFloat(std::string_view S, double& Value);

// A newly generated GUID: braces, 32 upper-case hexadecimal digits in groups 8-4-4-4-12.
QString NewGUIDString();

bool IsEqualIntegerArray(const std::vector<int32_t>& A, const std::vector<int32_t>& B);

// Resident size of the own process in bytes (low 32 bits); raises EOSError when it cannot be read.
uint32_t GetProcessWorkingSetSize();
// The computer's network name; empty on error.
QString GetLocalComputerName();
// Removes the mouse events posted to the calling thread and not yet delivered.
void FlushMouseMessages();

// =====================================================================================================================
// Text.

// Text before the first Sep (trimmed), leaving the text after it (trimmed) in S; without Sep returns S trimmed and
// empties S.
QString ExtractToken(QString& S, const QString& Sep);
void TrimTrailingCRLF(QString& S);
QString ExcludeLeadingBackslashes(const QString& S);
QByteArray IntToRawBigEndian(uint32_t Value);
// One character per pair of hexadecimal digits (a last odd digit is ignored); raises EConvertError for a bad pair.
QString HexToByteString(const QString& Hex);

// Texts of the system code page (Windows-1252) and back; characters it cannot hold become "?". The five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same numbers both
// ways, so that every byte of a file survives a load and a save.
QString Windows1252ToString(const QByteArray& Bytes);
QByteArray StringToWindows1252(const QString& Text);
// Decodes a text file's bytes: UTF-8 or UTF-16 (either order) when a byte-order mark says so, else Windows-1252.
QString DecodeTextWithBOM(const QByteArray& Bytes);

// One variable of ScanText: "%i" int32, "%s" text, "%d"/"%e" double, "%f" float.
using TScanArg = std::variant<int32_t*, QString*, double*, float*>;
// Reads whitespace-separated values like a small scanf; returns the number of items. Any format error, a missing
// token or a failed conversion raises the silent abort.
int ScanText(const QString& Text, const QString& Format, const std::vector<TScanArg>& Args);

// =====================================================================================================================
// Files, streams and paths.

QString PathWithDelimiter(const QString& Path);     // exactly one trailing "/"
QString PathWithoutDelimiter(const QString& Path);  // no trailing "/"

QByteArray StreamToBytes(QIODevice& Stream);                      // whole content
std::unique_ptr<QBuffer> RawStringToStream(const QByteArray& S);  // positioned at 0
QByteArray StreamToRawString(QIODevice* Stream);                  // from position 0; empty for none
// Writes the bytes to the file (temporary file, then renamed into place). False when it cannot be written.
[[nodiscard]] bool SaveRawStringToFile(const QByteArray& S, const QString& FileName);
// Whole file decoded as ASCII (other bytes become "?"); raises EOSError when it cannot be read.
QString LoadASCIITextFile(const QString& FileName);

QString GetWindowsTempDirectory();  // the system's temporary folder, with a trailing delimiter
QString NewTempFileName(const QString& Extension);
bool GetUniqueFileName(const QString& Folder, const QString& BaseName, const QString& Extension, QString& FileName,
                       bool CreateFolder);
QString GetMIMEType(const QString& FileName);
QString FileToDataURI(const QString& FileName);

// =====================================================================================================================
// Shell actions: above 32 on success, 0 when an exception occurs (a small system code otherwise).

intptr_t ExecuteFile(const QString& FileName, const QString& Params, int ShowMode);
intptr_t OpenInExplorer(const QString& Params);
intptr_t ShellOpen(const QString& Target);
intptr_t SendMail(const QString& Address, const QString& Subject, const QString& Body);

// =====================================================================================================================
// Command-line parameters (1..n; the program name is not among them).

// Replaces the parameters the readers look at (start-up and tests); ResetCmdLineParams returns to the process's own.
void SetCmdLineParams(const QStringList& Params);
void ResetCmdLineParams();
QStringList CmdLineParams();

bool HasCmdLineSwitch(const QString& Switch);
// Mode 0 as written, 1 lower case, 2 upper case.
bool GetCmdLineSwitchValue(const QString& Name, QString& Value, int Mode = 0);
void GetCmdLineValue(const QString& Name, bool& Found, QString& Value);
void GetCmdLineInteger(const QString& Name, bool& Valid, int32_t& Value, int32_t Min, int32_t Max);
void GetCmdLineIntegerEx(const QStringList& Names, bool& Found, int32_t& Value, int32_t Min, int32_t Max,
                         int32_t Default);

// =====================================================================================================================
// Colours: red in bits 0..7, green 8..15, blue 16..23; negative values are system colours (0xFF in the top byte and
// the system colour index in the low byte).

using TColor = int32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);

TColor ChangeColorBrightness(TColor Color, float Factor);
void ChangeRGBBrightness(uint8_t R, uint8_t G, uint8_t B, float Factor, uint8_t& OutR, uint8_t& OutG, uint8_t& OutB);
int32_t ColorToRGBValue(TColor Color);
// The colour resolved to its red, green and blue (a system colour to its current value), "%.2X%.2X%.2X".
QString ColorToHexRGB(TColor Color);
// Resolves a colour to RGB (red lowest); system colours through the resolver (see below).
uint32_t ColorToRGB(TColor Color);
// The user interface may install a resolver of system colour indexes to RGB (red lowest); without one the
// usual desktop defaults are used.
void SetSystemColorResolver(std::function<uint32_t(int Index)> Resolver);
int32_t SwapRedBlue(int32_t C);

// =====================================================================================================================
// CRC-32 accumulator (reflected, polynomial 0xEDB88320).

void CRC32Init(uint32_t& Crc);
void CRC32AddCardinal(uint32_t& Crc, uint32_t Value);  // most significant byte first
void CRC32AddBytes(uint32_t& Crc, const void* Data, size_t Len);
void CRC32Final(uint32_t& Crc);
