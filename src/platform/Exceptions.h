#pragma once

#include <QString>
#include <exception>
#include <string>

// The system's general error: a message text and nothing else.
class Exception : public std::exception {
 public:
  explicit Exception(QString message)
      : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString message_;
  std::string utf8_;
};

// The silent abort: ends an operation quietly; the message loop swallows it.
class EAbort : public Exception {
 public:
  EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

[[noreturn]] void Abort();

// The text a handler that catches every error would show for the current exception.
QString MessageOf(const std::exception& e);
