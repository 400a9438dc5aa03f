/*
 * Tests the text, date and combo input dialogs of TUtil_Sistema and its key filter for numeric
 * edits. Each dialog test registers a callback on a DialogWatch with Expect before calling the
 * InputBox function, so the callback is in place when the modal dialog appears. The callback
 * receives the dialog widget, checks its children, and closes it by keys or clicks. The test then
 * compares what the InputBox call returned. Data-driven slots get their rows from the matching
 * _data slot through QFETCH.
 */
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DialogWatch.h"
#include "util/UGE_SISTEMA.h"

namespace {

// Finds a push button by object name; findChild returns null when no child has that name.
QPushButton* Botao(QWidget* w, const char* nome) {
  return w->findChild<QPushButton*>(QLatin1String(nome));
}

// n * m / 4 or n * m / 8 rounded to the nearest, as the dialogs size themselves.
int Unidades(int n, int m, int d) { return (n * m + d / 2) / d; }

}  // namespace

// Qt Test runs every private slot as a test case, feeding each X the rows that X_data adds.
class TstUtilDialogos : public QObject {
  Q_OBJECT

 private slots:
  // valor is the initial text, limite the length limit passed in, digitado the keys typed,
  // confirma picks Return over Escape, resultado the expected return.
  void textoDigitadoOuCancelado_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<int>("limite");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<bool>("confirma");
    QTest::addColumn<QString>("resultado");
    QTest::newRow("digita sobre o valor") << "antigo" << 0 << "novo " << true << "novo ";
    // Enter with nothing typed returns the initial value untouched, blanks included: no trimming
    // happens.
    QTest::newRow("Enter sem digitar") << "  mantém  " << 0 << "" << true << "  mantém  ";
    // Escape returns an empty string even after typing.
    QTest::newRow("Esc") << "valor" << 0 << "abc" << false << "";
    // With limit 5, typing ten characters keeps only the first five.
    QTest::newRow("limite") << "" << 5 << "1234567890" << true << "12345";
    // A limit of zero caps the text at 255: typing 300 characters returns 255.
    QTest::newRow("limite zero: 255")
        << "" << 0 << QString(300, u'x') << true << QString(255, u'x');
    // A negative limit also caps at 255; typing 256 checks the boundary by one character.
    QTest::newRow("limite negativo: 255")
        << "" << -3 << QString(256, u'y') << true << QString(255, u'y');
  }
  void textoDigitadoOuCancelado() {
    QFETCH(QString, valor);
    QFETCH(int, limite);
    QFETCH(QString, digitado);
    QFETCH(bool, confirma);
    QFETCH(QString, resultado);
    DialogWatch dialogos;
    dialogos.Expect([&](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>();
      QVERIFY(edit);
      QCOMPARE(edit->selectedText(), valor);  // all selected: typing replaces it
      QTest::keyClicks(edit, digitado);
      QTest::keyClick(edit, confirma ? Qt::Key_Return : Qt::Key_Escape);
    });
    // The last argument false leaves any character allowed, unlike the numeric case below.
    QCOMPARE(TUtil_Sistema::InputBoxTexto("Título", "Informe:", valor, limite, false), resultado);
  }

  // Digits and ',' only; Backspace deletes nothing, Delete still does.
  void somenteNumeros() {
    DialogWatch dialogos;
    dialogos.Expect([](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>();
      // Letters, '.' and '-' are dropped as they are typed, so "1a2,b3.-" leaves "12,3".
      QTest::keyClicks(edit, "1a2,b3.-");
      QCOMPARE(edit->text(), QStringLiteral("12,3"));
      QTest::keyClick(edit, Qt::Key_Backspace);
      QCOMPARE(edit->text(), QStringLiteral("12,3"));
      QTest::keyClick(edit, Qt::Key_Home);
      // After Home, Delete removes the leading '1', so the dialog returns "2,3".
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(TUtil_Sistema::InputBoxTexto("Valor", "Número:", "", 0, true), QStringLiteral("2,3"));
  }

  void filtroDeTeclas_data() {
    QTest::addColumn<QChar>("tecla");
    QTest::addColumn<QChar>("fica");
    // Digits and ',' pass through unchanged.
    for (QChar c : QStringLiteral("0159,")) QTest::addRow("'%c'", c.toLatin1()) << c << c;
    // Letters, '.', '-', '+' and space are cleared to a null QChar, which discards the key.
    for (QChar c : QStringLiteral("a.-+ ")) QTest::addRow("'%c'", c.toLatin1()) << c << QChar();
    QTest::newRow("backspace") << QChar(u'\b') << QChar();
    QTest::newRow("enter") << QChar(u'\r') << QChar();
  }
  void filtroDeTeclas() {
    QFETCH(QChar, tecla);
    QFETCH(QChar, fica);
    // The character is passed by reference and cleared in place when refused; the sender is not
    // needed here.
    TUtil_Sistema::EditKeyPress(nullptr, tecla);
    QCOMPARE(tecla, fica);
  }

  // Sizes in units of the measured average character; the buttons carry Qt's own texts.
  void tamanhos() {
    DialogWatch dialogos;
    dialogos.Expect([](QWidget* w) {
      // x counts quarters of the average character width, and y counts eighths of its height. With
      // a width of 7, x(180) = (1260 + 2) / 4 = 315.
      const QSize m = ValorMedioCaractere(w->font());
      QVERIFY(m.width() > 0 && m.height() > 0);
      const auto x = [&](int n) { return Unidades(n, m.width(), 4); };
      const auto y = [&](int n) { return Unidades(n, m.height(), 8); };
      auto* label = w->findChild<QLabel*>();
      auto* edit = w->findChild<QLineEdit*>();
      auto* ok = Botao(w, "OKButton");
      auto* cancel = Botao(w, "CancelButton");
      QCOMPARE(w->width(), x(180));
      QCOMPARE(label->pos(), QPoint(x(8), y(8)));
      QVERIFY(label->width() <= x(164) && label->wordWrap());
      QVERIFY(label->height() > m.height());  // the long prompt wrapped
      // The edit starts 5 pixels below the label, because bottom() + 1 is the first row under it.
      QCOMPARE(edit->geometry().topLeft(), QPoint(x(8), label->geometry().bottom() + 1 + 5));
      QCOMPARE(edit->width(), x(164));
      // The buttons sit 15 pixels below the edit, each 50 by 14 units.
      QCOMPARE(ok->geometry(), QRect(x(38), edit->geometry().bottom() + 1 + 15, x(50), y(14)));
      QCOMPARE(cancel->geometry(), QRect(x(92), ok->y(), x(50), y(14)));
      // The dialog ends 13 pixels below the buttons.
      QCOMPARE(w->height(), cancel->geometry().bottom() + 1 + 13);
      QVERIFY(ok->isDefault());
      // Comparing with a standard button box ties the button texts to Qt's own, translated texts.
      QDialogButtonBox padrao(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
      QCOMPARE(ok->text(), padrao.button(QDialogButtonBox::Ok)->text());
      QCOMPARE(cancel->text(), padrao.button(QDialogButtonBox::Cancel)->text());
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    // The prompt is long enough that it must wrap within x(164).
    const QString longo = QStringLiteral(
        "Um texto de pergunta bem comprido, que não cabe numa linha "
        "só da caixa e precisa quebrar em várias linhas.");
    // Cancel makes the text dialog return an empty string.
    QCOMPARE(TUtil_Sistema::InputBoxTexto("Título", longo, "x", 0, false), QString());
  }

  void data() {
    DialogWatch dialogos;
    dialogos.Expect([](QWidget* w) {
      auto* edit = w->findChild<QDateEdit*>();
      QVERIFY(edit && edit->calendarPopup());
      // The editor starts at the date part of the given QDateTime.
      QCOMPARE(edit->date(), QDate(2022, 6, 1));
      edit->setDate(QDate(2023, 4, 2));
      QTest::mouseClick(Botao(w, "OKButton"), Qt::LeftButton);
    });
    // The result carries the chosen date at midnight; the 15:30 of the input is dropped.
    QCOMPARE(TUtil_Sistema::InputBoxData("Data",
                                         "Vigência:", QDateTime(QDate(2022, 6, 1), QTime(15, 30))),
             QDateTime(QDate(2023, 4, 2), QTime(0, 0)));
    // The same watch takes a second callback for the next dialog.
    dialogos.Expect(
        [](QWidget* w) { QTest::keyClick(w->findChild<QDateEdit*>(), Qt::Key_Escape); });
    // Escape returns a null QDateTime.
    QVERIFY(TUtil_Sistema::InputBoxData("Data", "Vigência:", QDateTime(QDate(2022, 6, 1), QTime()))
                .isNull());
  }

  // padrao is the initially selected index and novaOpcao makes the combo editable.
  void combo_data() {
    QTest::addColumn<int>("padrao");
    QTest::addColumn<bool>("novaOpcao");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<bool>("confirma");
    QTest::addColumn<QString>("resultado");
    QTest::newRow("item padrão") << 1 << false << "" << true << "Saída";
    // With no item selected, OK returns an empty string.
    QTest::newRow("sem padrão") << -1 << false << "" << true << "";
    // An editable combo returns the typed text, even when it is not among the items.
    QTest::newRow("texto novo") << -1 << true << "Remessa" << true << "Remessa";
    // On a non-editable combo the typed text is not taken and item 0 stays the answer.
    QTest::newRow("texto novo recusado") << 0 << false << "Remessa" << true << "Entrada";
    // Escape returns an empty string, ignoring the default item.
    QTest::newRow("Esc") << 1 << true << "x" << false << "";
  }
  void combo() {
    QFETCH(int, padrao);
    QFETCH(bool, novaOpcao);
    QFETCH(QString, digitado);
    QFETCH(bool, confirma);
    QFETCH(QString, resultado);
    DialogWatch dialogos;
    dialogos.Expect([&](QWidget* w) {
      auto* combo = w->findChild<QComboBox*>();
      QCOMPARE(combo->isEditable(), novaOpcao);
      QCOMPARE(combo->currentIndex(), padrao);
      if (!digitado.isEmpty()) QTest::keyClicks(combo, digitado);
      if (confirma)
        QTest::mouseClick(Botao(w, "OKButton"), Qt::LeftButton);
      else
        QTest::keyClick(combo, Qt::Key_Escape);
    });
    const QString r =
        TUtil_Sistema::InputBoxCombo("Tipo", "Operação:", {"Entrada", "Saída"}, padrao, novaOpcao);
    QCOMPARE(r, resultado);
  }
};

// QTEST_MAIN creates the QApplication that widgets need; the moc include follows because Q_OBJECT
// is declared in this .cpp.
QTEST_MAIN(TstUtilDialogos)
#include "tst_util_dialogos.moc"
