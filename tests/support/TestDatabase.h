#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbDatabase.h"

// A Windows test run may have no Firebird client (the build tried under Wine): a test function
// that needs a database starts with this and is skipped there. Elsewhere a missing client
// fails like any other fault.
#ifdef Q_OS_WIN
#define SKIP_WITHOUT_FIREBIRD_CLIENT()                                            \
  do {                                                                            \
    if (!FbClient::Load().isEmpty()) QSKIP("no Firebird client on this machine"); \
  } while (false)
#else
#define SKIP_WITHOUT_FIREBIRD_CLIENT() \
  do {                                 \
  } while (false)
#endif

// A fresh database on the test server for one test, dropped when the object goes.
// QUENAR_TEST_SERVER (host, default 127.0.0.1; the program probes its port 3050),
// QUENAR_TEST_FOLDER (the server's folder for test databases, default /QUENAR_TESTS) and
// QUENAR_TEST_PASSWORD (SYSDBA's, default the suite's) say where and how.
class TestDatabase {
 public:
  static constexpr const char* kUser = "SYSDBA";
  static QString Server();
  static QString Folder();
  static QString Password();

  // withSchema: load tests/fixtures/schema.sql into it.
  explicit TestDatabase(bool withSchema = true);
  // A database at a path of the caller's choice.
  // forcedWrites: every commit reaches the disk, as on a suite's server.
  TestDatabase(const QString& path, bool withSchema, bool forcedWrites = false);
  // Leave the database in place when this object goes.
  void Keep() { keep_ = true; }
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // "<server>:<folder>/T_<pid>_<n>.FDB" (upper case: the suite upper-cases paths).
  const QString& Path() const { return path_; }

  // Runs statements in a connection of their own and commits.
  void Exec(const QString& sql);
  void Exec(const QStringList& statements);
  // A value of the first row's first column, as text ("" when no row).
  QString Scalar(const QString& sql);

  // An independent connection with its own read-committed nowait transaction.
  struct Connection {
    std::unique_ptr<FbDatabase> db;
    std::unique_ptr<FbTransaction> tr;
    std::unique_ptr<FbQuery> q;
  };
  Connection Connect() { return ConnectTo(path_); }
  static Connection ConnectTo(const QString& path);

  // "<server>:<folder>/<name>": a path of the caller's choice in the test folder.
  static QString PathFor(const QString& name);
  static QString FixturePath(const QString& name);
  static QStringList SplitScript(const QString& text);

 private:
  void Create(bool withSchema, bool forcedWrites = false);
  QString path_;
  bool keep_ = false;
};
