/*
 * Tests the INI reader and writer: IniFile::FromBytes parses bytes held in memory, IniFile(path)
 * reads a file on disk, and IniFileWriter edits a file in place and saves it. Data-driven rows pin
 * down the reader's rules for letter case, quotes, blanks, comments, line ends, text encodings,
 * integer parsing and value length. Other rows check that a path that cannot be read gives an
 * empty file. The writer tests compare the saved bytes exactly and then read them back through
 * IniFile, so reader and writer are checked against each other.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "config/IniFile.h"
#include "config/IniFileWriter.h"
#include "platform/Exceptions.h"
#include "platform/Win1252.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <memory>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Builds UTF-16 with a byte order mark one QChar at a time, so BOM detection is tested on bytes
// not made by the reader's own codec; for example 'ç' (U+00E7) becomes E7 00 little-endian and 00
// E7 big-endian.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
  for (QChar c : text) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
  }
  return out;
}

// Non-ASCII letters in a section-free key name and in a value, with CRLF line ends; every encoding
// row must give the same values from this one text.
const QString kBalanca =
    u"[FATURAMENTO]\r\nBalança - Baud rate=9600\r\nDescrição=Balança Ótima\r\n"_s;

}  // namespace

class tst_IniFile : public QObject {
  Q_OBJECT

 private slots:
  void readString_data();
  void readString();
  void encodings_data();
  void encodings();
  void readInteger_data();
  void readInteger();
  void longValueIsCut();
  void badFiles_data();
  void badFiles();
  void writerKeepsTheRest();
  void writerRefuses();
};

void tst_IniFile::readString_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");

  // Shared by the case rows: lookup ignores letter case in section and key names, whichever side
  // holds the capitals.
  const QByteArray base = "[CONFIGURACOES]\nAmbiente=S\n";
  QTest::newRow("plain") << base << "CONFIGURACOES"
                         << "Ambiente"
                         << "S";
  QTest::newRow("section case") << base << "configuracoes"
                                << "Ambiente"
                                << "S";
  QTest::newRow("key case") << base << "CONFIGURACOES"
                            << "AMBIENTE"
                            << "S";
  QTest::newRow("file names in other case")
      << QByteArray("[Configuracoes]\naMBIENTE=S\n") << "CONFIGURACOES"
      << "Ambiente"
      << "S";
  QTest::newRow("missing key") << base << "CONFIGURACOES"
                               << "Outra"
                               << "DEF";
  QTest::newRow("missing section") << base << "FATURAMENTO"
                                   << "Ambiente"
                                   << "DEF";
  // The default is used only when the key is absent; a key with nothing after '=' gives an empty
  // string.
  QTest::newRow("empty value is not the default") << QByteArray("[S]\nK=\n") << "S"
                                                  << "K"
                                                  << "";
  QTest::newRow("double quotes") << QByteArray("[S]\nK=\"a b\"\n") << "S"
                                 << "K"
                                 << "a b";
  QTest::newRow("single quotes") << QByteArray("[S]\nK='a b'\n") << "S"
                                 << "K"
                                 << "a b";
  // Quotes are stripped only when the same quote character opens and closes the value, and blanks
  // inside them survive trimming; the next two rows keep mismatched or lone quotes as written.
  QTest::newRow("quoted blanks kept") << QByteArray("[S]\nK=\" x \"\n") << "S"
                                      << "K"
                                      << " x ";
  QTest::newRow("unmatched quotes kept") << QByteArray("[S]\nK='a\"\n") << "S"
                                         << "K"
                                         << "'a\"";
  QTest::newRow("lone quote kept") << QByteArray("[S]\nK=\"\n") << "S"
                                   << "K"
                                   << "\"";
  // Blanks and tabs are trimmed around the brackets, the section name, the key and the value, but
  // the blank inside "v w" stays.
  QTest::newRow("blanks at the ends do not count")
      << QByteArray("  [ S ]  \n \t K \t=  v w \t\n") << "S"
      << "K"
      << "v w";
  // With duplicate keys, even ones differing only in case, the first in the file is returned.
  QTest::newRow("first key wins") << QByteArray("[S]\nK=1\nk=2\n") << "S"
                                  << "K"
                                  << "1";
  // A later section with the same name in another case is not merged: B exists only under [s], yet
  // the lookup gives DEF, so only the first matching section is searched.
  QTest::newRow("first section wins") << QByteArray("[S]\nA=1\n[T]\n[s]\nA=2\nB=3\n") << "S"
                                      << "B"
                                      << "DEF";
  QTest::newRow("equals in value") << QByteArray("[S]\nK=a=b\n") << "S"
                                   << "K"
                                   << "a=b";
  QTest::newRow("comment line") << QByteArray("[S]\n;K=1\nK=2\n") << "S"
                                << "K"
                                << "2";
  QTest::newRow("line without equals") << QByteArray("[S]\nK\nK=2\n") << "S"
                                       << "K"
                                       << "2";
  // A key above every header belongs to no section.
  QTest::newRow("key before any section") << QByteArray("K=1\n[S]\n") << "S"
                                          << "K"
                                          << "DEF";
  // "[T" without its closing bracket still ends [S], so B is not found there; the next row shows
  // it opens a section named T.
  QTest::newRow("unclosed section ends the one before") << QByteArray("[S]\nA=1\n[T\nB=2\n") << "S"
                                                        << "B"
                                                        << "DEF";
  QTest::newRow("unclosed section opens its own") << QByteArray("[S]\nA=1\n[T\nB=2\n") << "T"
                                                  << "B"
                                                  << "2";
  // The explicit length 17 keeps the embedded NUL in the array; the reader stops the line there,
  // so "cd" is dropped and K reads "ab".
  QTest::newRow("NUL ends the line") << QByteArray("[S]\nK=ab\0cd\nL=2\n", 17) << "S"
                                     << "K"
                                     << "ab";
  QTest::newRow("CR line ends") << QByteArray("[S]\rA=1\rK=2\r") << "S"
                                << "K"
                                << "2";
  // Inner blanks are compared exactly: a name with two blanks and one with a single blank are
  // different keys, while blanks at the ends of the asked name are trimmed, as the last row shows.
  QTest::newRow("two blanks in a key name count")
      << QByteArray("[F]\nNota Promissoria -  Tipo de Formulario=X\n") << "F"
      << "Nota Promissoria -  Tipo de Formulario"
      << "X";
  QTest::newRow("one blank is another key")
      << QByteArray("[F]\nNota Promissoria - Tipo de Formulario=X\n") << "F"
      << "Nota Promissoria -  Tipo de Formulario"
      << "DEF";
  QTest::newRow("a trailing blank in the asked name does not count")
      << QByteArray("[F]\nModelo do Crediario=48\n") << "F"
      << "Modelo do Crediario "
      << "48";
}

void tst_IniFile::readString() {
  QFETCH(QByteArray, file);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  // Every row asks with the default "DEF", so an expected "DEF" means the lookup failed.
  QCOMPARE(IniFile::FromBytes(file).ReadString(section, key, u"DEF"_s), expected);
}

void tst_IniFile::encodings_data() {
  QTest::addColumn<QByteArray>("file");
  // The reader is not told the encoding; each row must be recognised from its bytes or BOM.
  QTest::newRow("Windows-1252") << Win1252::Encode(kBalanca);
  QTest::newRow("UTF-8") << kBalanca.toUtf8();
  QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + kBalanca.toUtf8();
  QTest::newRow("UTF-16LE with BOM") << Utf16(kBalanca, false);
  QTest::newRow("UTF-16BE with BOM") << Utf16(kBalanca, true);
}

void tst_IniFile::encodings() {
  QFETCH(QByteArray, file);
  const IniFile ini = IniFile::FromBytes(file);
  // The integer, a case-folded lookup with a capital non-ASCII letter, and an accented value must
  // all come out the same under every encoding.
  QCOMPARE(ini.ReadInteger(u"FATURAMENTO"_s, u"Balança - Baud rate"_s, 2400), 9600);
  QCOMPARE(ini.ReadString(u"faturamento"_s, u"BALANÇA - BAUD RATE"_s, {}), u"9600"_s);
  QCOMPARE(ini.ReadString(u"FATURAMENTO"_s, u"Descrição"_s, {}), u"Balança Ótima"_s);
}

void tst_IniFile::readInteger_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<int>("expected");
  // ReadInteger accepts only whole signed decimals that fit in int, after trimming and unquoting;
  // hex, fractions, trailing letters and 99999999999 (above 2147483647) give the default 2400.
  QTest::newRow("number") << QByteArray("9600") << 9600;
  QTest::newRow("negative") << QByteArray("-5") << -5;
  QTest::newRow("blanks around") << QByteArray("  12 ") << 12;
  QTest::newRow("quoted") << QByteArray("\"7\"") << 7;
  QTest::newRow("empty") << QByteArray("") << 2400;
  QTest::newRow("word") << QByteArray("rapido") << 2400;
  QTest::newRow("trailing letters") << QByteArray("12ab") << 2400;
  QTest::newRow("hexadecimal") << QByteArray("0x10") << 2400;
  QTest::newRow("decimal point") << QByteArray("9600.5") << 2400;
  QTest::newRow("too large") << QByteArray("99999999999") << 2400;
}

void tst_IniFile::readInteger() {
  QFETCH(QByteArray, value);
  QFETCH(int, expected);
  // Each value is spliced into a file holding one key.
  const IniFile ini = IniFile::FromBytes("[S]\nK=" + value + "\n");
  QCOMPARE(ini.ReadInteger(u"S"_s, u"K"_s, 2400), expected);
  QCOMPARE(ini.ReadInteger(u"S"_s, u"Missing"_s, 2400), 2400);
}

void tst_IniFile::longValueIsCut() {
  // A 5000-character value is cut to kMaxValueLength, and the overlong line must not swallow the
  // next one, so L still reads "after".
  const QByteArray value(5000, 'x');
  const IniFile ini = IniFile::FromBytes("[S]\nK=" + value + "\nL=after\n");
  QCOMPARE(ini.ReadString(u"S"_s, u"K"_s, {}).size(), IniFile::kMaxValueLength);
  QCOMPARE(ini.ReadString(u"S"_s, u"L"_s, {}), u"after"_s);
}

void tst_IniFile::badFiles_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : {"missing", "folder", "empty", "garbage", "fifo", "unreadable"})
    QTest::newRow(kind) << QString::fromLatin1(kind);
}

// None of these may throw, hang or crash; they read as an empty file.
void tst_IniFile::badFiles() {
  QFETCH(QString, kind);
  // Each row gets its own fresh directory, so no kind leaves anything behind for another.
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString path = dir.filePath(u"QUENAR.INI"_s);
#ifdef Q_OS_WIN
  // Holds the locking handle of the "unreadable" row until the function returns, so the lock lasts
  // through the final read.
  std::unique_ptr<void, decltype(&CloseHandle)> bloqueio(INVALID_HANDLE_VALUE, &CloseHandle);
#endif
  if (kind == u"folder") {
    // A directory takes the file's name, so opening the path finds a folder.
    QVERIFY(QDir(dir.path()).mkdir(u"QUENAR.INI"_s));
  } else if (kind == u"empty" || kind == u"garbage" || kind == u"unreadable") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (kind == u"garbage") {
      // 64 KiB from a fixed-seed linear congruential generator, keeping bits above the low 16, so
      // the junk is the same on every run.
      QByteArray junk(64 * 1024, Qt::Uninitialized);
      quint32 x = 12345;
      for (auto& b : junk) b = char((x = x * 1103515245u + 12345u) >> 16);
      f.write(junk);
    }
    f.close();
    if (kind == u"unreadable") {
#ifdef Q_OS_WIN
      // Held open without sharing, as by another program: no one else can read it meanwhile.
      bloqueio.reset(CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                                 GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      QVERIFY(bloqueio.get() != INVALID_HANDLE_VALUE);
#else
#ifdef Q_OS_UNIX
      // Root ignores permission bits, so the row would not make the file unreadable.
      if (::geteuid() == 0) QSKIP("root reads any file");
#endif
      // Clearing every permission bit makes the file unreadable even by its owner.
      QVERIFY(f.setPermissions({}));
#endif
    }
  } else if (kind == u"fifo") {
#ifdef Q_OS_UNIX
    // Opening a FIFO for reading blocks until a writer appears, and none ever does, so the reader
    // must avoid blocking on it.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
    QSKIP("no FIFOs here");
#endif
  }
  const IniFile ini(path);
  QCOMPARE(ini.ReadString(u"CONFIGURACOES"_s, u"Ambiente"_s, u"DEF"_s), u"DEF"_s);
}

// Keys replaced in place, added after their section's last line (before blank lines and
// comments that stand between sections), sections added at the end; the reader agrees.
void tst_IniFile::writerKeepsTheRest() {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"x.ini"_s);
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  // Starts with LF line ends, a comment, blanks around '=', an indented key, a blank line between
  // sections, and a second [geral] in another case that also holds Nome.
  f.write("; comment\n[Geral]\nNome = velho\n  chave=1\n\n[Outra]\nA=1\n[geral]\nNome=segunda\n");
  f.close();

  // Replaces an existing key named in other case, adds a key to an existing section and adds a new
  // section, then saves once.
  IniFileWriter w(path);
  w.WriteString(u"GERAL"_s, u"nome"_s, u"Descrição nova"_s);
  w.WriteBool(u"Geral"_s, u"Ligado"_s, true);
  w.WriteBool(u"Nova"_s, u"Desligado"_s, false);
  w.Save();
  QVERIFY(f.open(QIODevice::ReadOnly));
  // Every line end becomes CRLF; "Nome = velho" is replaced in place with the caller's spelling
  // and no blanks, and the value is stored in Windows-1252; Ligado=1 lands after "  chave=1" but
  // before the blank line; the second [geral] is untouched; [Nova] is appended after a blank line;
  // booleans are stored as 1 and 0.
  QCOMPARE(f.readAll(),
           QByteArray("; comment\r\n[Geral]\r\nnome=Descri\xe7\xe3o nova\r\n  chave=1\r\n"
                      "Ligado=1\r\n\r\n[Outra]\r\nA=1\r\n[geral]\r\nNome=segunda\r\n"
                      "\r\n[Nova]\r\nDesligado=0\r\n"));
  f.close();
  const IniFile ini(path);
  QCOMPARE(ini.ReadString(u"geral"_s, u"NOME"_s, {}), u"Descrição nova"_s);
  QCOMPARE(ini.ReadInteger(u"Nova"_s, u"Desligado"_s, 9), 0);
}

// What would add or break other lines, or cannot be stored, is refused; the file stays.
void tst_IniFile::writerRefuses() {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"x.ini"_s);
  // Creates the file with one key, whose bytes are the baseline checked at the end.
  IniFileWriter first(path);
  first.WriteString(u"S"_s, u"K"_s, u"v"_s);
  first.Save();
  // A new writer per attempt; true only when WriteString or Save throws Exception, so a refusal at
  // either step counts.
  const auto refused = [&](const QString& section, const QString& key, const QString& value) {
    IniFileWriter w(path);
    try {
      w.WriteString(section, key, value);
      w.Save();
    } catch (const Exception&) {
      return true;
    }
    return false;
  };
  // Line breaks in a value would inject a section header and a key.
  QVERIFY(refused(u"S"_s, u"K"_s, u"a\r\n[S]\r\nX=1"_s));
  // An '=' in the key would split it into another key and value on reading.
  QVERIFY(refused(u"S"_s, u"K=1"_s, u"v"_s));
  // A ']' would close the header early.
  QVERIFY(refused(u"S]x"_s, u"K"_s, u"v"_s));
  // A key of blanks trims to an empty name.
  QVERIFY(refused(u"S"_s, u"  "_s, u"v"_s));
  // The arrow has no Windows-1252 byte, so it cannot be stored.
  QVERIFY(refused(u"S"_s, u"K"_s, u"seta →"_s));
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  // Every refused attempt left the file exactly as the first save wrote it.
  QCOMPARE(f.readAll(), QByteArray("[S]\r\nK=v\r\n"));
}

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
