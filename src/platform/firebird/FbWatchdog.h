#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Firebird {
class IAttachment;
}
class FbDatabase;

// Gives up a request the server leaves unanswered (a link that stops carrying packets
// without closing): past the limit it aborts the attachment from its own thread, on the
// client side, so the blocked call returns with a network error.
class FbWatchdog {
 public:
  FbWatchdog();
  ~FbWatchdog();
  FbWatchdog(const FbWatchdog&) = delete;
  FbWatchdog& operator=(const FbWatchdog&) = delete;

  void Arm(Firebird::IAttachment* attachment, std::chrono::milliseconds limit);
  // True when the limit passed and the attachment was aborted.
  bool Disarm();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  Firebird::IAttachment* attachment_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool fired_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// Every call that waits for the server's answer runs under the database's watchdog; nested
// calls share the outer one.
class WatchedRequest {
 public:
  explicit WatchedRequest(FbDatabase* db);
  ~WatchedRequest();
  WatchedRequest(const WatchedRequest&) = delete;
  WatchedRequest& operator=(const WatchedRequest&) = delete;

 private:
  FbDatabase* db_ = nullptr;
  bool outer_ = false;
};
