/*
 * Creates, fills and drops Firebird databases for tests through the client's dispatcher, and opens
 * connections to them with the program's FbDatabase, FbTransaction and FbQuery classes. Server,
 * folder and password come from environment variables with defaults, and PathFor joins them into a
 * "server:folder/name" string. Create builds the database from a parameter block and retries once
 * over a leftover file. It can then load schema.sql one committed statement at a time through
 * Exec. The destructor attaches again and drops the database unless Keep was called.
 */
#include "TestDatabase.h"

#include <firebird/Interface.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <stdexcept>

#include "platform/firebird/FbClient.h"

using namespace Firebird;

namespace {

// Combined with the pid, the counter gives each TestDatabase in the process a name of its own. It
// is atomic so that objects built on different threads still get distinct numbers.
std::atomic<int> g_counter{0};

IMaster* Master() { return FbClient::Master(); }

// An empty variable counts the same as an unset one.
QString Env(const char* name, const char* fallback) {
  const QByteArray v = qgetenv(name);
  return QString::fromLocal8Bit(v.isEmpty() ? QByteArray(fallback) : v);
}

// Builds a database parameter block: a version byte, then for each item a tag, a one-byte length
// and the value. For example, the user gives the user tag, 6, then "SYSDBA". An attach block
// carries only the user and the password.
QByteArray Dpb(bool create, bool forcedWrites = false) {
  QByteArray b;
  auto put = [&](char tag, const QByteArray& v) {
    b.append(tag);
    b.append(char(v.size()));
    b.append(v);
  };
  b.append(char(isc_dpb_version1));
  put(isc_dpb_user_name, TestDatabase::kUser);
  put(isc_dpb_password, TestDatabase::Password().toUtf8());
  if (create) {
    put(isc_dpb_set_db_charset, "WIN1252");
    // Test databases are throwaway: forced writes only where asked for.
    b.append(char(isc_dpb_force_write));
    b.append(char(1));
    b.append(char(forcedWrites ? 1 : 0));
  }
  return b;
}

// Turns the exception's status vector into readable text; the buffer sets how long that text can
// be.
QString Format(const FbException& e) {
  char buf[2048];
  Master()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
  return QString::fromLatin1(buf);
}

}  // namespace

// QUENAR_FIXTURES, when set, overrides the folder fixed at build time.
QString TestDatabase::FixturePath(const QString& name) {
  const QByteArray dir = qgetenv("QUENAR_FIXTURES");
  return QString::fromLocal8Bit(dir.isEmpty() ? QByteArray(QUENAR_FIXTURES_DIR) : dir) +
         QLatin1Char('/') + name;
}

// A statement ends on a line whose trimmed text ends in ';', and that ';' is removed. Lines
// starting with "--" are skipped, and blank lines are skipped only before a statement begins. So
// "-- c\nCREATE TABLE A (X INT);\n\nSELECT 1" gives "CREATE TABLE A (X INT)" and "SELECT 1". A ';'
// followed by a comment on the same line does not end the statement, and a last statement without
// ';' is kept.
QStringList TestDatabase::SplitScript(const QString& text) {
  QStringList out;
  QString current;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("--")) || (line.isEmpty() && current.isEmpty())) continue;
    current += raw + QLatin1Char('\n');
    if (line.endsWith(QLatin1Char(';'))) {
      current = current.trimmed();
      current.chop(1);
      out << current;
      current.clear();
    }
  }
  if (!current.trimmed().isEmpty()) out << current.trimmed();
  return out;
}

QString TestDatabase::Server() { return Env("QUENAR_TEST_SERVER", "127.0.0.1"); }
QString TestDatabase::Folder() { return Env("QUENAR_TEST_FOLDER", "/QUENAR_TESTS"); }
QString TestDatabase::Password() { return Env("QUENAR_TEST_PASSWORD", "quillbert"); }

QString TestDatabase::PathFor(const QString& name) {
  return Server() + u':' + Folder() + u'/' + name;
}

TestDatabase::TestDatabase(bool withSchema) {
  // Gives a name like T_<pid>_<n>.FDB inside the test folder.
  path_ = PathFor(QStringLiteral("T_%1_%2.FDB").arg(::getpid()).arg(g_counter.fetch_add(1)));
  Create(withSchema);
}

TestDatabase::TestDatabase(const QString& path, bool withSchema, bool forcedWrites) : path_(path) {
  Create(withSchema, forcedWrites);
}

void TestDatabase::Create(bool withSchema, bool forcedWrites) {
  // The wrapper throws FbException on any failing call, which is why the steps below use try and
  // catch.
  ThrowStatusWrapper st(Master()->getStatus());
  IProvider* prov = Master()->getDispatcher();
  try {
    const QByteArray dpb = Dpb(true, forcedWrites);
    const QByteArray file = path_.toLocal8Bit();
    IAttachment* att = nullptr;
    try {
      att = prov->createDatabase(&st, file.constData(), unsigned(dpb.size()),
                                 reinterpret_cast<const unsigned char*>(dpb.constData()));
    } catch (const FbException& e) {
      // A file left by a crashed run of the same pid: drop and retry once.
      const QString msg = Format(e);
      // Only a message containing "exist" leads to the drop and retry. Any other error goes to the
      // outer handler.
      if (!msg.contains(QLatin1String("exist"))) throw;
      // Attaches with the plain user and password block, then drops the leftover file before
      // creating it again.
      IAttachment* old =
          prov->attachDatabase(&st, file.constData(), unsigned(Dpb(false).size()),
                               reinterpret_cast<const unsigned char*>(Dpb(false).constData()));
      old->dropDatabase(&st);
      att = prov->createDatabase(&st, file.constData(), unsigned(dpb.size()),
                                 reinterpret_cast<const unsigned char*>(dpb.constData()));
    }
    // The creating attachment is used for nothing else. Exec and Connect open connections of their
    // own.
    att->detach(&st);
  } catch (const FbException& e) {
    const QString msg = Format(e);
    prov->release();
    st.dispose();
    throw std::runtime_error(("cannot create test database: " + msg).toStdString());
  }
  prov->release();
  st.dispose();
  if (withSchema) {
    QFile f(FixturePath(QStringLiteral("schema.sql")));
    if (!f.open(QIODevice::ReadOnly))
      throw std::runtime_error("missing fixture schema.sql: " + f.fileName().toStdString());
    // DDL first, committed, as the suite's database already has it.
    for (const QString& s : SplitScript(QString::fromUtf8(f.readAll()))) Exec(s);
  }
}

// Failures are only logged as warnings, so the destructor never throws. When the drop fails, the
// attachment is released instead.
TestDatabase::~TestDatabase() {
  if (keep_) return;
  ThrowStatusWrapper st(Master()->getStatus());
  IProvider* prov = Master()->getDispatcher();
  try {
    const QByteArray dpb = Dpb(false);
    IAttachment* att =
        prov->attachDatabase(&st, path_.toLocal8Bit().constData(), unsigned(dpb.size()),
                             reinterpret_cast<const unsigned char*>(dpb.constData()));
    try {
      att->dropDatabase(&st);
    } catch (const FbException& e) {
      qWarning("could not drop %s: %s", qPrintable(path_), qPrintable(Format(e)));
      att->release();
    }
  } catch (const FbException& e) {
    qWarning("could not attach %s to drop it: %s", qPrintable(path_), qPrintable(Format(e)));
  }
  prov->release();
  st.dispose();
}

// The character set is the same WIN1252 used at creation. The transaction is made the database's
// default and the query uses both. The database is opened before the connection is returned.
TestDatabase::Connection TestDatabase::ConnectTo(const QString& path) {
  Connection c;
  c.db = std::make_unique<FbDatabase>();
  c.db->DatabaseName = path;
  c.db->Params = {QStringLiteral("user_name=%1").arg(QLatin1String(kUser)),
                  QStringLiteral("password=%1").arg(Password()),
                  QStringLiteral("lc_ctype=WIN1252")};
  c.tr = std::make_unique<FbTransaction>();
  c.tr->SetDatabase(c.db.get());
  c.tr->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                  QStringLiteral("nowait")};
  c.db->DefaultTransaction = c.tr.get();
  c.q = std::make_unique<FbQuery>();
  c.q->SetDatabase(c.db.get());
  c.q->SetTransaction(c.tr.get());
  c.db->Open();
  return c;
}

void TestDatabase::Exec(const QString& sql) { Exec(QStringList{sql}); }

// Each call opens a fresh connection. Because each statement is committed before the next runs,
// statements already run stay committed if a later one throws.
void TestDatabase::Exec(const QStringList& statements) {
  Connection c = Connect();
  for (const QString& s : statements) {
    c.q->SetSQL(s);
    c.q->ExecSQL();
    // DDL must be committed before the next statement can use it.
    c.tr->Commit();
  }
  c.db->Close();
}

// Only the first column of the first row is read, and it comes back empty when there is no row.
QString TestDatabase::Scalar(const QString& sql) {
  Connection c = Connect();
  c.q->SetSQL(sql);
  c.q->Open();
  const QString v = c.q->Eof() ? QString() : c.q->Fields().at(0).AsString();
  c.q->Close();
  c.tr->Commit();
  c.db->Close();
  return v;
}
