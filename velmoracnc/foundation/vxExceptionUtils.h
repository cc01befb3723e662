// Exceptions shared by the whole program and the silent abort.
//
// Most operations that answer a success flag are written as one protected block: their checks raise the silent
// abort (EAbort) on failure and the handler turns any exception into the failure result. Three further classes carry
// a little more for the few places that must tell the reason.
#pragma once

#include <QString>
#include <QByteArray>
#include <cstdint>
#include <exception>

// Base class of every exception raised by the program's own code. Carries a message text.
class Exception : public std::exception {
 public:
  Exception() = default;
  explicit Exception(const QString& message);
  ~Exception() override;

  const QString& Message() const noexcept { return FMessage; }
  void SetMessage(const QString& message);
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
  EOSError(int code, const QString& message) : Exception(message), FCode(code) {}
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
  explicit EAbortID(int32_t id) : FID(id) {}
  int32_t ID() const noexcept { return FID; }
  void SetID(int32_t id) noexcept { FID = id; }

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
[[noreturn]] void RaiseAbortID(int32_t id);
[[noreturn]] void RaiseAbortMessage(const QString& msg);

// True for the silent abort, which the top-level handlers pass over without a report.
bool IsSilentException(const std::exception_ptr& e);
