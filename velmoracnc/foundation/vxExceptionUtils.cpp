#include "vxExceptionUtils.h"

Exception::Exception(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message) {
  FMessage = message;
  FUtf8 = message.toUtf8();
}

const char* Exception::what() const noexcept { return FUtf8.constData(); }

void RaiseAbort() { throw EAbort(); }

void RaiseAbortByUser() { throw EAbortByUser(); }

void RaiseAbortID(int32_t id) { throw EAbortID(id); }

void RaiseAbortMessage(const QString& msg) { throw EAbortMessage(msg); }

bool IsSilentException(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}
