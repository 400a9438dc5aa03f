/*
 * Lets a blocked server call be cut short. While armed, FbWatchdog's own thread sleeps until the
 * deadline, then cancels the attachment and records that it fired. WatchedRequest brackets each
 * request: the outermost one per database arms the lazily created watchdog, and on exit disarms it
 * and sets gaveUpOnSilence_ if it fired. All watchdog state is shared under one mutex, and every
 * change is signalled through changed_.
 */
#include "platform/firebird/FbWatchdog.h"

#include <firebird/Interface.h>

#include <utility>

#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbDatabase.h"

using namespace Firebird;

FbWatchdog::FbWatchdog() : thread_([this] { Run(); }) {}

FbWatchdog::~FbWatchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // The notify wakes Run from either wait, so it sees stop_ and the join cannot hang.
  changed_.notify_all();
  thread_.join();
}

void FbWatchdog::Arm(IAttachment* attachment, std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mutex_);
    attachment_ = attachment;
    deadline_ = std::chrono::steady_clock::now() + limit;
    armed_ = true;
    fired_ = false;
  }
  changed_.notify_all();
}

bool FbWatchdog::Disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
  attachment_ = nullptr;
  return std::exchange(fired_, false);
}

void FbWatchdog::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    // Any wake before the deadline, whether Arm, Disarm, stop or a spurious one, loops back to
    // re-check the state.
    if (changed_.wait_until(lock, deadline_) != std::cv_status::timeout) continue;
    // A re-Arm between the timeout and reacquiring the lock moves the deadline, so this check
    // prevents an early abort.
    if (!armed_ || std::chrono::steady_clock::now() < deadline_) continue;
    // Held under the lock: the caller cannot disarm and release the attachment meanwhile.
    IStatus* status = FbClient::Master()->getStatus();
    CheckStatusWrapper st(status);
    // CheckStatusWrapper does not throw, so a failed cancel still sets fired_ and disarms.
    attachment_->cancelOperation(&st, fb_cancel_abort);
    status->dispose();
    fired_ = true;
    armed_ = false;
  }
}

WatchedRequest::WatchedRequest(FbDatabase* db) {
  if (!db || db->RequestTimeoutMs <= 0 || !db->attachment_) return;
  // A nested request is watched by the outer one; the depth is given back either way.
  db_ = db;
  // db_ is set even for nested requests, so every destructor gives back its depth. Only the first
  // one arms.
  if (db->watchDepth_++ > 0) return;
  if (!db->watchdog_) db->watchdog_ = std::make_unique<FbWatchdog>();
  db->watchdog_->Arm(db->attachment_, std::chrono::milliseconds(db->RequestTimeoutMs));
  outer_ = true;
}

WatchedRequest::~WatchedRequest() {
  if (!db_) return;
  --db_->watchDepth_;
  // Disarm also clears fired_, so a firing is reported to exactly one request.
  if (outer_ && db_->watchdog_->Disarm()) db_->gaveUpOnSilence_ = true;
}
