/*
 * Answers expected modal windows. A 10 ms timer polls for the active modal widget, and Handle
 * records what the window says. Handle then picks an allowed answer, the next queued step, or a
 * safe answer that fails the test. The chosen action runs later from the event loop. armedAt_
 * restarts on each answer, so a step's bound counts from the previous window, and answering_ keeps
 * a window from being handled twice while its answer is pending.
 */
#include "DialogWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// A steady clock, so bounds are unaffected by changes to the wall clock.
qint64 Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* Name(DialogWatch::Answer a) {
  switch (a) {
    case DialogWatch::Yes:
      return "a question answered Yes";
    case DialogWatch::No:
      return "a question answered No";
    case DialogWatch::Ok:
      return "a window answered Ok";
    case DialogWatch::Close:
      return "a window closed";
  }
  // Reached only for a value outside the enum, since each enumerator returns above.
  return "";
}

QString Describe(const DialogWatch::Dialog& d) {
  QString s = QStringLiteral("%1 \"%2\": %3").arg(d.kind, d.title, d.text);
  if (!d.detail.isEmpty()) s += QStringLiteral(" [%1]").arg(d.detail);
  return s;
}

// The answer that destroys nothing: No to a question, otherwise the window closed.
void AnswerSafely(QWidget* w) {
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    // Clicks No so the box's own handling of that button runs. A box without No is closed with
    // Cancel.
    if (QAbstractButton* no = box->button(QMessageBox::No)) return no->click();
    return box->done(QMessageBox::Cancel);
  }
  if (auto* dialog = qobject_cast<QDialog*>(w)) return dialog->reject();
  w->close();
}

// Watches alive, innermost last: only the innermost answers, an outer one waits.
QList<DialogWatch*>& Watches() {
  // Created on first use. Constructors append and destructors remove, so last() is the innermost
  // live watch.
  static QList<DialogWatch*> watches;
  return watches;
}

}  // namespace

DialogWatch::DialogWatch(std::source_location where) : where_(where), file_(where.file_name()) {
  Watches().append(this);
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
  Arm();
}

DialogWatch::~DialogWatch() {
  Watches().removeOne(this);
  timer_.stop();
  // Skips the report when a failure was already recorded, so one missing window does not fail
  // twice.
  if (!Done() && !failed_ && !QTest::currentTestFailed()) {
    QStringList missing;
    for (const Step& s : queue_) missing << s.describe;
    Fail(QStringLiteral("expected modal windows never came: %1").arg(missing.join(u"; ")));
  }
}

DialogWatch& DialogWatch::Expect(Answer answer, std::function<void(QWidget*)> before,
                                 std::chrono::milliseconds bound) {
  // Arms only when the queue was empty, so adding steps to a running queue leaves the current
  // step's bound untouched.
  if (queue_.empty()) Arm();
  queue_.push_back({Action(answer, std::move(before)), QLatin1String(Name(answer)), bound});
  return *this;
}

DialogWatch& DialogWatch::Allow(const QString& text, Answer answer) {
  allowed_.append({text, Action(answer, {})});
  return *this;
}

std::function<void(QWidget*)> DialogWatch::Action(Answer answer,
                                                  std::function<void(QWidget*)> before) {
  // The lambda keeps this for Fail. It runs before for every call, even a null widget, then leaves
  // a null widget alone.
  return [this, answer, before](QWidget* w) {
    if (before) before(w);
    if (!w) return;
    auto* box = qobject_cast<QMessageBox*>(w);
    switch (answer) {
      case Yes:
      case No: {
        QAbstractButton* b =
            box ? box->button(answer == Yes ? QMessageBox::Yes : QMessageBox::No) : nullptr;
        if (!b) {
          Fail(QStringLiteral("expected %1, got %2")
                   .arg(QLatin1String(Name(answer)), Describe(Read(w))));
          return AnswerSafely(w);
        }
        return b->click();
      }
      case Ok:
        if (box) {
          // A box with a Yes button is a question, so Ok on it fails and the question is answered
          // No instead.
          if (box->button(QMessageBox::Yes)) {
            Fail(QStringLiteral("expected a box, got %1").arg(Describe(Read(w))));
            return AnswerSafely(w);
          }
          return box->done(QMessageBox::Ok);
        }
        if (auto* dialog = qobject_cast<QDialog*>(w)) return dialog->accept();
        w->close();
        return;
      case Close:
        if (auto* dialog = qobject_cast<QDialog*>(w)) return dialog->reject();
        w->close();
        return;
    }
  };
}

DialogWatch& DialogWatch::Expect(std::function<void(QWidget*)> act,
                                 std::chrono::milliseconds bound) {
  if (queue_.empty()) Arm();
  queue_.push_back({std::move(act), QStringLiteral("a window the test answers"), bound});
  return *this;
}

DialogWatch& DialogWatch::ExpectTimes(int n, Answer answer) {
  for (int i = 0; i < n; ++i) Expect(answer);
  return *this;
}

bool DialogWatch::Wait() {
  // The wait is the sum of the step bounds plus one second; two default steps give 61000 ms.
  std::chrono::milliseconds total{1000};
  for (const Step& s : queue_) total += s.bound;
  (void)QTest::qWaitFor([this] { return Done() || failed_; }, int(total.count()));
  if (!Done() && !failed_) Fail(QStringLiteral("the expected modal windows did not come"));
  return Done() && !failed_;
}

bool DialogWatch::Done() const {
  // Windows already answered but still visible keep this false. A window its own code hid no
  // longer counts.
  if (!queue_.empty()) return false;
  // A window its own code closed first (a loop ended under it) needs no answer any more.
  for (const QPointer<QWidget>& w : answering_)
    if (w && w->isVisible()) return false;
  return true;
}

QStringList DialogWatch::Texts() const {
  QStringList t;
  for (const Dialog& d : seen_) t << d.text;
  return t;
}

QStringList DialogWatch::FullTexts() const {
  QStringList t;
  for (const Dialog& d : seen_) t << d.Full();
  return t;
}

int DialogWatch::Count(const QString& kind) const {
  int n = 0;
  for (const Dialog& d : seen_) n += d.kind == kind;
  return n;
}

DialogWatch::Dialog DialogWatch::Read(QWidget* w) {
  Dialog d;
  d.title = w->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    d.kind = box->button(QMessageBox::Yes) ? QStringLiteral("question") : QStringLiteral("box");
    d.text = box->text();
    QStringList more;
    if (!box->informativeText().isEmpty()) more << box->informativeText();
    if (!box->detailedText().isEmpty()) more << box->detailedText();
    d.detail = more.join(u'\n');
    return d;
  }
  // Other windows are named by class. Their non-empty labels form the text, and plain-text edits
  // form the detail.
  d.kind = QString::fromLatin1(w->metaObject()->className());
  QStringList labels, memos;
  for (auto* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty()) labels << l->text();
  for (auto* m : w->findChildren<QPlainTextEdit*>())
    if (!m->toPlainText().isEmpty()) memos << m->toPlainText();
  d.text = labels.join(u'\n');
  d.detail = memos.join(u'\n');
  return d;
}

void DialogWatch::Arm() { armedAt_ = Now(); }

void DialogWatch::Fail(const QString& message) {
  failed_ = true;
  // Reported at the line where the watch was built. qFail takes a char pointer, hence the byte
  // copy in file_.
  QTest::qFail(qPrintable(message), file_.constData(), int(where_.line()));
}

void DialogWatch::Poll() {
  // An outer watch re-arms instead of polling, so time spent in inner windows does not count
  // against its bound.
  if (Watches().last() != this) return Arm();
  answering_.removeIf([](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
  QWidget* w = QApplication::activeModalWidget();
  if (w && w->isVisible() && !answering_.contains(w)) return Handle(w);
  // Times out only while no answer is pending: with the default bound, a step fails 30000 ms after
  // arming. The queue is cleared so later polls do not report it again.
  if (!queue_.empty() && answering_.isEmpty() && Now() - armedAt_ > queue_.front().bound.count()) {
    const Step missing = queue_.front();
    // The missing window's position counts those already seen, plus one.
    const qsizetype n = seen_.size() + 1;
    queue_.clear();
    Fail(QStringLiteral("modal window %1 (%2) did not come within %3 ms")
             .arg(n)
             .arg(missing.describe)
             .arg(qint64(missing.bound.count())));
  }
}

void DialogWatch::Handle(QWidget* w) {
  Dialog d = Read(w);
  if (const QCursor* c = QApplication::overrideCursor()) d.cursor = c->shape();
  answering_ << w;
  std::function<void(QWidget*)> act;
  // When several allowed entries share a text, the last one wins.
  for (const auto& [text, allowedAct] : allowed_)
    if (d.text == text) act = allowedAct;
  if (act) {
    // Allowed windows keep the expected one's bound running from where it was.
  } else if (queue_.empty()) {
    d.expected = false;
    act = AnswerSafely;
    Fail(QStringLiteral("unexpected modal window: %1").arg(Describe(d)));
  } else {
    act = queue_.front().act;
    queue_.pop_front();
    // Re-armed so the next step's bound starts now.
    Arm();
  }
  seen_ << d;
  // Answered from the event loop rather than inside this timer's slot, so a window the answer
  // opens in turn is seen by the next poll.
  QPointer<QWidget> target(w);
  QMetaObject::invokeMethod(
      &timer_,
      [this, act, target] {
        // The window may have closed or been destroyed before this queued call runs, and then the
        // action is skipped.
        if (target && target->isVisible()) act(target);
        answering_.removeAll(target);
        answering_.removeAll(nullptr);
        Arm();
      },
      Qt::QueuedConnection);
}
