/*
 * Raises the program's exceptions and turns a caught one into a kind and a text. ClassifyException
 * does the sorting for the reporting functions: it rethrows the stored pointer and lets the catch
 * clauses pick the type. The kind decides the log level and whether the exception is silent, while
 * the text goes into the log line or description.
 */
#include "vxExceptionUtils.h"

#include <QLoggingCategory>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

Exception::Exception(const QString& Message) : FMessage(Message), FUtf8(Message.toUtf8()) {}

Exception::~Exception() = default;

// The UTF-8 copy is a member because the returned pointer must stay valid as long as the exception
// does.
const char* Exception::what() const noexcept { return FUtf8.constData(); }

void RaiseAbort() { throw EAbort(); }

void RaiseAbortByUser() { throw EAbortByUser(); }

void RaiseAbortID(int32_t Id) { throw EAbortID(Id); }

void RaiseAbortMessage(const QString& Msg) { throw EAbortMessage(Msg); }

void RaiseAbortWithReason(QMessageLogger::CategoryFunction Category, const QString& Reason) {
  // EAbort carries no text, so the reason has to be logged before the throw.
  qCWarning(Category).noquote() << Reason;
  throw EAbort();
}

namespace {

QString ExceptionClassName(const std::type_info& Type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter; if it fails, the
  // mangled name is used.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : Type.name());
}

enum class TCaughtExceptionKind : uint8_t { Abort, Cancel, Reason, Fault };

struct TCaughtException {
  TCaughtExceptionKind Kind = TCaughtExceptionKind::Fault;
  QString Text;
};

TCaughtException ClassifyException(const std::exception_ptr& E) {
  if (!E) return {TCaughtExceptionKind::Fault, QStringLiteral("no exception")};
  try {
    // The clauses are tried in order, so derived classes must stand before Exception, and
    // Exception before std::exception; otherwise the base clause would take them. A class without
    // its own clause, such as EConvertError, lands in the Exception clause and is named through
    // typeid.
    std::rethrow_exception(E);
  } catch (const EAbort&) {
    return {TCaughtExceptionKind::Abort, QStringLiteral("EAbort")};
  } catch (const EAbortByUser&) {
    return {TCaughtExceptionKind::Cancel, QStringLiteral("EAbortByUser")};
  } catch (const EAbortID& x) {
    return {TCaughtExceptionKind::Reason, QStringLiteral("EAbortID %1").arg(x.ID())};
  } catch (const EAbortMessage& x) {
    return {TCaughtExceptionKind::Reason, QStringLiteral("EAbortMessage: ") + x.Message()};
  } catch (const EOSError& x) {
    return {TCaughtExceptionKind::Reason, QStringLiteral("EOSError %1: %2").arg(x.Code()).arg(x.Message())};
  } catch (const Exception& x) {
    return {TCaughtExceptionKind::Reason, ExceptionClassName(typeid(x)) + QStringLiteral(": ") + x.Message()};
  } catch (const std::exception& x) {
    return {TCaughtExceptionKind::Fault,
            ExceptionClassName(typeid(x)) + QStringLiteral(": ") + QString::fromUtf8(x.what())};
  } catch (...) {
    // Not derived from std::exception: nothing more than its presence can be told.
    return {TCaughtExceptionKind::Fault, QStringLiteral("unknown exception")};
  }
}

}  // namespace

bool IsSilentException(const std::exception_ptr& E) {
  // EAbortByUser does not count as silent here, although LogCaughtException logs both at the same
  // level.
  return E && ClassifyException(E).Kind == TCaughtExceptionKind::Abort;
}

QString DescribeException(const std::exception_ptr& E) { return ClassifyException(E).Text; }

void LogCaughtException(QMessageLogger::CategoryFunction Category, const char* Where, const char* Context) noexcept {
  // Outside a handler current_exception is null, which ends up as a warning with the text "no
  // exception".
  const TCaughtException caught = ClassifyException(std::current_exception());
  const QString place = Context ? QStringLiteral("%1 (%2)").arg(QLatin1String(Where), QLatin1String(Context))
                                : QString::fromLatin1(Where);
  switch (caught.Kind) {
    case TCaughtExceptionKind::Abort:
    case TCaughtExceptionKind::Cancel: qCDebug(Category).noquote() << place << "ended by" << caught.Text; break;
    case TCaughtExceptionKind::Reason: qCInfo(Category).noquote() << place << "ended by" << caught.Text; break;
    case TCaughtExceptionKind::Fault: qCWarning(Category).noquote() << place << "caught" << caught.Text; break;
  }
}
