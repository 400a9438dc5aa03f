#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <source_location>

class QWidget;

// Answers the modal windows a test expects, in order, while it lives. The test fails at once,
// naming the window's title and text, when a modal window appears that nobody expects (it is
// then answered No or closed, so nothing hangs) or when an expected one does not come within
// its bound; leaving the scope with expected windows still missing fails too. While watches
// are nested, the innermost one answers.
//
//   DialogWatch dialogs;
//   dialogs.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
//   janela.btn_AtualizarClick();   // asks, then shows the summary
//   QVERIFY(dialogs.Wait());       // every expected window came and was answered
//   QCOMPARE(dialogs.Texts().at(1), u"..."_s);
class DialogWatch {
 public:
  // Yes, No: the button of a question. Ok: a box's button, or a dialog accepted.
  // Close: the window closed as its title bar's button would (a dialog rejected).
  enum Answer { Yes, No, Ok, Close };

  struct Dialog {
    QString kind;  // "question", "box" or the window's class name
    QString title, text, detail;
    Qt::CursorShape cursor = Qt::ArrowCursor;  // the override cursor while it showed
    bool expected = true;
    // The text, then the detail on a line of its own.
    QString Full() const { return detail.isEmpty() ? text : text + u'\n' + detail; }
  };

  static constexpr std::chrono::milliseconds kBound{30000};

  explicit DialogWatch(std::source_location where = std::source_location::current());
  ~DialogWatch();
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;

  // The next window: answered as given, after `before` (if any) has looked at it.
  DialogWatch& Expect(Answer answer, std::function<void(QWidget*)> before = {},
                      std::chrono::milliseconds bound = kBound);
  // The next window, answered by act (which must close it, e.g. by clicking a button).
  DialogWatch& Expect(std::function<void(QWidget*)> act, std::chrono::milliseconds bound = kBound);
  // n windows of the same answer.
  DialogWatch& ExpectTimes(int n, Answer answer);
  // A window saying exactly text may come any number of times, anywhere in the order (where
  // the code under test shows it only for some wordings of an outside library); it is
  // answered as given and recorded, but does not take an expected window's place.
  DialogWatch& Allow(const QString& text, Answer answer);

  // Processes events until every expected window came and was answered; false (the test
  // already failed) when one did not come within its bound.
  bool Wait();
  // Every expected window came and was answered.
  bool Done() const;

  const QList<Dialog>& Seen() const { return seen_; }
  QStringList Texts() const;
  QStringList FullTexts() const;
  int Count(const QString& kind) const;

  // What a modal window says: a box's text, otherwise its labels (and a memo's text as
  // detail).
  static Dialog Read(QWidget* w);

 private:
  struct Step {
    std::function<void(QWidget*)> act;
    QString describe;
    std::chrono::milliseconds bound;
  };
  void Poll();
  void Handle(QWidget* w);
  void Fail(const QString& message);
  void Arm();

  std::function<void(QWidget*)> Action(Answer answer, std::function<void(QWidget*)> before);

  std::deque<Step> queue_;
  QList<std::pair<QString, std::function<void(QWidget*)>>> allowed_;
  QList<Dialog> seen_;
  QTimer timer_;
  QList<QPointer<QWidget>> answering_;  // windows whose answer is on its way
  bool failed_ = false;
  qint64 armedAt_ = 0;
  std::source_location where_;
  QByteArray file_;
};
