/*
 * Holds one process-wide pointer to the installed request views in an atomic, so installing and
 * reading it need no lock.
 */
#include "vxUserRequestViews.h"

#include <atomic>

namespace {

std::atomic<IUserRequestViews*> InstalledViews{nullptr};

}  // namespace

IUserRequestViews::~IUserRequestViews() = default;

void SetUserRequestViews(IUserRequestViews* Views) { InstalledViews = Views; }

IUserRequestViews* GetUserRequestViews() { return InstalledViews.load(); }
