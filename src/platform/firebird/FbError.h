#pragma once

#include <QString>
#include <utility>

#include "platform/Exceptions.h"

// Every failure of the client library, with its formatted status text.
class EFirebirdError : public Exception {
 public:
  explicit EFirebirdError(QString message, long gdsCode = 0)
      : Exception(std::move(message)), gdsCode_(gdsCode) {}
  long GdsCode() const { return gdsCode_; }

 private:
  long gdsCode_;
};
