#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/firebird/FbDatabase.h"

// A fresh database on the local server for one test, dropped when the object goes.
class TestDatabase {
 public:
  static constexpr const char* kUser = "SYSDBA";
  static constexpr const char* kPassword = "quillbert";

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

  // "127.0.0.1:/QUENAR_TESTS/T_<pid>_<n>.FDB" (upper case: the suite upper-cases paths).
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

  static QString FixturePath(const QString& name);
  static QStringList SplitScript(const QString& text);

 private:
  void Create(bool withSchema, bool forcedWrites = false);
  QString path_;
  bool keep_ = false;
};

// Answers the next modal window when it shows up: fn receives it (e.g. to click a button).
// Gives up after timeoutMs so a test never hangs on a box nobody answers.
void AnswerNextModal(std::function<void(class QWidget*)> fn, int timeoutMs = 10000);
// The same, bound to a scope: leaving it stops the watch.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::function<void(class QWidget*)> fn, int timeoutMs = 10000);
  ~ModalAnswerer();
  bool Answered() const { return answered_; }

 private:
  class QTimer* timer_;
  bool answered_ = false;
};
// The text of the last modal window answered through AnswerNextModal's helpers.
QString ModalText(class QWidget* w);
