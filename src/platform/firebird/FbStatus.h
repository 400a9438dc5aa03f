#pragma once

#include <firebird/Interface.h>

#include <QString>
#include <vector>

#include "platform/firebird/FbError.h"

// The client's entry points and its status, for the layer's own files only: every call goes
// through a throwing status and leaves the layer as EFirebirdError.
namespace FbStatus {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// One throwing status per call sequence, disposed when done.
struct Status {
  Firebird::ThrowStatusWrapper w{Master()->getStatus()};
  ~Status() { w.dispose(); }
  Status() = default;
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;
  Firebird::ThrowStatusWrapper* operator&() { return &w; }
};

// The whole formatted text of a status, however long.
QString FormatStatus(Firebird::IStatus* status);
long GdsOf(Firebird::IStatus* status);
// Every error code of the status vector, in order.
std::vector<long> CodesOf(Firebird::IStatus* status);
[[noreturn]] void Rethrow(const Firebird::FbException& e);

// Runs fn translating the client's exceptions into ours.
template <typename Fn>
auto Guard(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Firebird::FbException& e) {
    Rethrow(e);
  }
}

// Frees a prepared statement; a statement the server cannot be told about is released.
void FreeHandle(Firebird::IStatement* stmt);

}  // namespace FbStatus
