// Exceptions shared by the whole program and the silent abort.
//
// Most operations that answer a success flag are written as one protected block: their checks raise the silent
// abort (EAbort) on failure and the handler turns any exception into the failure result. Three further classes carry
// a little more for the few places that must tell the reason.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <cstdint>
#include <exception>

// Base class of every exception raised by the program's own code. Carries a message text.
class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(const QString& Message);
  ~Exception() override;

  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override;

 private:
  QString FMessage;
  QByteArray FUtf8;
};

// The silent abort: the top-level handlers never report it (no dialog, no log line).
class EAbort : public Exception {
 public:
  EAbort() = default;
};

// A text that does not convert to the value asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An operating-system call failed; Code is the system error number (errno here).
class EOSError : public Exception {
 public:
  EOSError(int Code, const QString& Message) : Exception(Message), FCode(Code) {}
  int Code() const noexcept { return FCode; }

 private:
  int FCode = 0;
};

// The operator cancelled the operation.
class EAbortByUser : public Exception {
 public:
  EAbortByUser() = default;
};

// Failure with a numeric code; the message stays empty.
class EAbortID : public Exception {
 public:
  explicit EAbortID(int32_t Id) : FID(Id) {}
  int32_t ID() const noexcept { return FID; }

 private:
  int32_t FID = 0;
};

// Failure with a text meant for the operator.
class EAbortMessage : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void RaiseAbort();
[[noreturn]] void RaiseAbortByUser();
[[noreturn]] void RaiseAbortID(int32_t Id);
[[noreturn]] void RaiseAbortMessage(const QString& Msg);
// The silent abort of a request that ends for a reason decided here (which value, which write, which state): the
// reason is logged once, as a warning through the unit's category, then the silent abort passes up as usual.
[[noreturn]] void RaiseAbortWithReason(QMessageLogger::CategoryFunction Category, const QString& Reason);

// True for the silent abort, which the top-level handlers pass over without a report.
bool IsSilentException(const std::exception_ptr& E);

// Class and text of an exception, for a log line or the details of an error box ("EAbortMessage: No board").
QString DescribeException(const std::exception_ptr& E);

// Logs the exception being handled, with the place that caught it, through the unit's category: the silent abort and
// the operator's cancel (the usual way a protected block reports failure) at debug level, the program's other
// exceptions (a failure with a reason the code foresaw) at info level, anything else (std::exception, unknown) as a
// warning. Call it inside a catch handler; Context tells apart several handlers of one function. Never throws, so that
// handlers of destructors and worker threads may call it.
void LogCaughtException(QMessageLogger::CategoryFunction Category, const char* Where,
                        const char* Context = nullptr) noexcept;

// The protected block of an operation that answers a result: Body's answer, or the empty answer (false, 0, an empty
// text, no object) when Body raises, which is logged with Where through Category as LogCaughtException does.
// OnFailure, when given, runs first, to put back what Body left half done.
template <class TBody>
auto CallProtected(QMessageLogger::CategoryFunction Category, const char* Where, TBody&& Body) noexcept
    -> decltype(Body()) {
  try {
    return Body();
  } catch (...) {
    LogCaughtException(Category, Where);
    return {};
  }
}

template <class TBody, class TFailure>
auto CallProtected(QMessageLogger::CategoryFunction Category, const char* Where, TBody&& Body,
                   TFailure&& OnFailure) noexcept -> decltype(Body()) {
  try {
    return Body();
  } catch (...) {
    LogCaughtException(Category, Where);
    OnFailure();
    return {};
  }
}
