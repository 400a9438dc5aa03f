#include "platform/firebird/FbStatus.h"

#include <QByteArray>
#include <algorithm>

#include "platform/Win1252.h"
#include "platform/firebird/FbClient.h"

using namespace Firebird;

namespace FbStatus {

IMaster* Master() { return FbClient::Master(); }

IUtil* Util() { return Master()->getUtilInterface(); }

// formatStatus copies at most the buffer's size and leaves a text that fills it unterminated:
// take the length it reports and grow the buffer until the whole text fits. The text is
// single-byte, so the cut at the last size tried never splits a character.
QString FormatStatus(IStatus* status) {
  constexpr unsigned kMaxText = 1u << 20;
  QByteArray buffer;
  unsigned size = 4096;
  for (;;) {
    buffer.resize(qsizetype(size));
    const unsigned len = Util()->formatStatus(buffer.data(), size, status);
    if (len < size || size >= kMaxText) {
      buffer.truncate(qsizetype(std::min(len, size)));
      break;
    }
    size *= 2;
  }
  return Win1252::Decode(buffer).trimmed();
}

long GdsOf(IStatus* status) {
  const intptr_t* v = status->getErrors();
  return (v && v[0] == isc_arg_gds) ? long(v[1]) : 0;
}

std::vector<long> CodesOf(IStatus* status) {
  std::vector<long> codes;
  const intptr_t* v = status ? status->getErrors() : nullptr;
  // Clusters of (kind, value); the strings and numbers that fill a message are skipped.
  for (; v && *v != isc_arg_end; v += 2) {
    if (*v == isc_arg_gds) codes.push_back(long(v[1]));
    if (*v == isc_arg_cstring) ++v;  // a length before the pointer
  }
  return codes;
}

void Rethrow(const FbException& e) {
  throw EFirebirdError(FormatStatus(e.getStatus()), GdsOf(e.getStatus()), CodesOf(e.getStatus()));
}

void FreeHandle(IStatement* stmt) {
  try {
    Status st;
    stmt->free(&st);
  } catch (const FbException&) {
    stmt->release();
  }
}

}  // namespace FbStatus
