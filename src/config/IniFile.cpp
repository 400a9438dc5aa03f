/*
 * Turns an INI file into lookup tables. ReadFileBytes fetches at most kMaxFileSize bytes of a
 * regular file, DecodeText picks UTF-16, UTF-8 or Windows-1252, and Parse fills sections_ with one
 * hash per section, while sectionIndex_ maps each case-folded section name to its slot. Find trims
 * and case-folds the names it is asked for the same way Parse stored them, and ReadString and
 * ReadInteger fall back to their default whenever Find gives null.
 */
#include "config/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringView>

#include "platform/Win1252.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool IsBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\v' || u == u'\f' || u == u'\r';
}

QStringView Trimmed(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  // Returns a view into s, not a copy: " a b\t" gives "a b", and an all-blank text gives an empty
  // view.
  return s.sliced(b, e - b);
}

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the else and fail; 0xC0 and 0xC1 could only
    // start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // Narrowing the second byte's range does the strict checks: after 0xE0 it must be 0xA0 or
      // more, so E0 80 80 is refused, and after 0xED it must be at most 0x9F, which keeps
      // surrogates out.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (int k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

QString DecodeUtf16(const QByteArray& bytes, bool bigEndian) {
  // Callers pass at least the two BOM bytes; 7 bytes give (7 - 2) / 2 = 2 units. Surrogate pairs
  // are copied unit by unit, so they survive as pairs.
  const qsizetype units = (bytes.size() - 2) / 2;  // a stray last byte is dropped
  QString out(units, Qt::Uninitialized);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
  for (qsizetype i = 0; i < units; ++i) {
    const unsigned a = p[2 * i], b = p[2 * i + 1];
    out[i] = QChar(char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return out;
}

}  // namespace

IniFile::IniFile(const QString& fileName) { Parse(DecodeText(ReadFileBytes(fileName))); }

IniFile IniFile::FromBytes(const QByteArray& bytes) {
  IniFile ini;
  ini.Parse(DecodeText(bytes));
  return ini;
}

QByteArray IniFile::ReadFileBytes(const QString& fileName) {
  if (fileName.isEmpty()) return {};
  QFile file;
#ifdef Q_OS_UNIX
  // Opened without blocking and checked on the open handle, so a FIFO or device named like
  // the file can neither hang the read nor feed it endless data.
  const QByteArray native = QFile::encodeName(fileName);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
#else
  if (!QFileInfo(fileName).isFile()) return {};
  file.setFileName(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
#endif
  // A longer file is cut at exactly kMaxFileSize bytes. A cut inside a UTF-8 sequence makes the
  // whole text fail the UTF-8 check and decode as Windows-1252.
  return file.read(kMaxFileSize);
}

QString IniFile::DecodeText(const QByteArray& bytes) {
  const auto byteAt = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
  if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) return DecodeUtf16(bytes, false);
  if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF) return DecodeUtf16(bytes, true);
  QByteArray body = bytes;
  const bool bom = bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF;
  if (bom) body = bytes.mid(3);
  if (IsValidUtf8(body)) return QString::fromUtf8(body);
  return Win1252::Decode(body);
}

void IniFile::Parse(const QString& text) {
  sections_.clear();
  sectionIndex_.clear();
  Section* current = nullptr;  // keys outside a (first) section are not kept

  const QStringView all(text);
  qsizetype pos = 0;
  while (pos < all.size()) {
    qsizetype end = pos;
    while (end < all.size() && all[end] != u'\n' && all[end] != u'\r') ++end;
    QStringView line = all.sliced(pos, end - pos);
    // Stepping one past the break means CR LF leaves an empty line between the two, which the
    // blank test below skips.
    pos = end + 1;
    if (const qsizetype nul = line.indexOf(QChar(u'\0')); nul >= 0) line = line.first(nul);
    line = Trimmed(line);
    if (line.isEmpty() || line[0] == u';') continue;

    if (line[0] == u'[') {
      // An unclosed header still opens a section, so its keys never land in the one before.
      const qsizetype close = line.lastIndexOf(u']');
      // "[Geral]x" names the section Geral, the unclosed "[Geral" takes everything after the
      // bracket, and "[]" gives an empty name, which still opens a section.
      const QStringView name = Trimmed(close > 0 ? line.sliced(1, close - 1) : line.sliced(1));
      const QString folded = name.toString().toCaseFolded();
      if (sectionIndex_.contains(folded)) {
        current = nullptr;  // a repeated section is ignored: the first one wins
      } else {
        sectionIndex_.insert(folded, qsizetype(sections_.size()));
        // Taking the address works only because current is reset at every header. A later
        // emplace_back may move the vector, but by then current already points at the new element.
        current = &sections_.emplace_back();
      }
      continue;
    }

    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || current == nullptr) continue;
    const QStringView key = Trimmed(line.first(eq));
    if (key.isEmpty()) continue;
    const QString foldedKey = key.toString().toCaseFolded();
    if (current->values.contains(foldedKey)) continue;

    QStringView value = Trimmed(line.sliced(eq + 1));
    // One matching pair of quotes is stripped: 'a b' gives a b, while "a b' is kept as it stands.
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
      value = value.sliced(1, value.size() - 2);
    if (value.size() > kMaxValueLength) {
      value = value.first(kMaxValueLength);
      // A cut right after a high surrogate would leave half a pair, so that value ends at 2046
      // units instead.
      if (value.back().isHighSurrogate()) value.chop(1);
    }
    current->values.insert(foldedKey, value.toString());
  }
}

const QString* IniFile::Find(const QString& section, const QString& key) const {
  const auto s = sectionIndex_.constFind(Trimmed(section).toString().toCaseFolded());
  if (s == sectionIndex_.cend()) return nullptr;
  const auto& values = sections_[size_t(*s)].values;
  const auto v = values.constFind(Trimmed(key).toString().toCaseFolded());
  return v == values.cend() ? nullptr : &*v;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const QString* value = Find(section, key);
  return value ? *value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const QString* value = Find(section, key);
  if (!value) return def;
  bool ok = false;
  const int n = value->toInt(&ok, 10);
  // Any non-digit or an overflow makes ok false: "12" gives 12, while "0x1F" or "99999999999"
  // gives def.
  return ok ? n : def;
}
