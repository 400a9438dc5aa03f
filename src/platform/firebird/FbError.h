#pragma once

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

// Every failure of the client library, with its formatted status text and every error code
// of its status vector, so that a condition is recognised by its codes, not by its wording.
class EFirebirdError : public Exception {
 public:
  explicit EFirebirdError(QString message, long gdsCode = 0, std::vector<long> codes = {})
      : Exception(std::move(message)), gdsCode_(gdsCode), codes_(std::move(codes)) {
    if (codes_.empty() && gdsCode_) codes_.push_back(gdsCode_);
  }
  long GdsCode() const { return gdsCode_; }
  const std::vector<long>& Codes() const { return codes_; }
  bool Has(long code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
  }

 private:
  long gdsCode_;
  std::vector<long> codes_;
};
