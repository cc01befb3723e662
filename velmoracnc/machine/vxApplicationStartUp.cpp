#include "vxApplicationStartUp.h"

#include "vxCNCLogManager.h"
#include "vxCNCManager.h"
#include "vxCNCManagerInstance.h"
#include "vxCNCManagerPrivate.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"

#include <QLocale>
#include <QLockFile>
#include <QStandardPaths>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// Fixed part of the lock's name; the machine name follows it, so that instances for different machines run side by
// side.
constexpr const char* kSingleInstancePrefix = "{F9C6477E-32AB-4D72-B7B8-D533FDD5B0E1}.VelmoraCNC-1 - ";

struct TStartUpState {
  std::unique_ptr<TCNCManager> Manager;
  std::unique_ptr<QLockFile> InstanceLock;
  QString InstanceName;
  TApplicationStartUpHooks Hooks;
};

TStartUpState& State() {
  static TStartUpState state;
  return state;
}

// False when another live process holds the machine's lock (the operator is told); a lock that cannot be made at all
// is ignored.
bool TakeSingleInstanceLock(const QString& Machine) {
  TStartUpState& s = State();
  s.InstanceName = SingleInstanceName(Machine);
  auto lock = std::make_unique<QLockFile>(SingleInstanceLockFile(Machine));
  // A lock is stale only when its owner is gone, never by age: a killed instance leaves it to the next one.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    s.InstanceLock = std::move(lock);
    return true;
  }
  if (lock->error() != QLockFile::LockFailedError) {
    qCWarning(lcCNCManager) << "single-instance lock not available:" << lock->fileName() << lock->error();
    return true;
  }
  // The box's texts are fixed; where the operator looks (the standard error, the machine's log) they learn which
  // process holds the machine and through which file.
  qint64 holder = 0;
  QString host, application;
  const QString who = lock->getLockInfo(&holder, &host, &application)
                          ? QStringLiteral("process %1 (%2 on %3)").arg(holder).arg(application, host)
                          : QStringLiteral("another process");
  const QString reason = QStringLiteral("Not started: %1 already runs the machine \"%2\"; it holds the lock file %3")
                             .arg(who, Machine, lock->fileName());
  if (TCNCLogManager* log = s.Manager ? s.Manager->CNCLogManager() : nullptr) log->AddError(reason);
  std::fprintf(stderr, "velmoracnc: %s\n", qUtf8Printable(reason));
  ShowErrorMessage(_("Application already running"), _("Press OK button to quit application"),
                   _("Instance of this application is already running !"),
                   _("For each computer, or virtual machine, is allowed to start a single instance of the Control "
                     "Software. If you see this message it means that an application instance is already loaded and "
                     "running."));
  return false;
}

}  // namespace

void SetApplicationStartUpHooks(const TApplicationStartUpHooks& Hooks) { State().Hooks = Hooks; }

void ForceProgramNumberFormat() {
  // The refresh timers ask for it on every tick: only what is not in force already is set.
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");
  if (QLocale() != QLocale::c()) QLocale::setDefault(QLocale::c());
}

QString SingleInstanceName(const QString& Machine) { return QLatin1String(kSingleInstancePrefix) + Machine; }

QString SingleInstanceLockFile(const QString& Machine) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return folder + QLatin1Char('/') + SingleInstanceName(Machine) + QStringLiteral(".lock");
}

TCNCManager* ApplicationCNCManager() { return State().Manager.get(); }

TApplicationStartUpResult ApplicationStartUp(TCNCManagerServices Services) {
  TStartUpState& s = State();
  try {
    ForceProgramNumberFormat();
    s.Manager = std::make_unique<TCNCManager>(std::move(Services));
    SetCNCManager(s.Manager.get());
    if (s.Manager->InitAndCheckPaths() != csur_Ok) return asur_EndProgram;
    if (s.Manager->InitAndCheckModules() != csur_Ok) return asur_EndProgram;
    if (!TakeSingleInstanceLock(s.Manager->Machine())) return asur_EndProgram;
    if (s.Hooks.RegisterEmbeddedFonts) s.Hooks.RegisterEmbeddedFonts();
    if (s.Hooks.LoadCustomCursors) s.Hooks.LoadCustomCursors();
    // The system timer period needs no raising here: timers are not coarsened by the system.
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
  }
  return asur_Run;
}

bool ApplicationShutDown() {
  TStartUpState& s = State();
  bool result = true;
  try {
    s.InstanceLock.reset();  // unlocks and removes the lock file
    s.InstanceName.clear();
    if (s.Hooks.UnregisterEmbeddedFonts) s.Hooks.UnregisterEmbeddedFonts();
  } catch (...) {
    LogCaughtException(lcCNCManager, Q_FUNC_INFO);
    result = false;
  }
  SetCNCManager(nullptr);
  s.Manager.reset();
  return result;
}
