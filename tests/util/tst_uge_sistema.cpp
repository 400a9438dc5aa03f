/*
 * Qt Test cases for TUtil_Sistema. They cover type codes, the check and repair of the date format,
 * pressing buttons, focus across tabs, disabling controls by tag or all at once, a posted form
 * close, closing the datasets under an owner, and a few system probes. init resets the process
 * state before each test. cleanup puts back the system locale's format settings and unpins the
 * clock, since several tests change them. The widget tests show their window and wait for it to be
 * exposed before checking focus or visibility.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "util/UGE_SISTEMA.h"

// Lets TTipoInfo serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TTipoInfo)

class TstUgeSistema : public QObject {
  Q_OBJECT

 private slots:
  void init() { ResetProcessState(); }
  void cleanup() {
    SetFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
    Clock::SetNow(std::nullopt);
  }

  // Each row lists codes that must all map to that row's type. "nenhum" holds negative codes,
  // codes in gaps and codes past the ends, such as 255 and 259 next to the string codes 256 and
  // 258.
  void retornarTypeInfo_data() {
    QTest::addColumn<QList<int>>("codigos");
    QTest::addColumn<TTipoInfo>("tipo");
    QTest::newRow("variant") << QList<int>{0, 1, 9, 10, 12, 72, 257, 4095, 8192, 16384}
                             << TTipoInfo::Variant;
    QTest::newRow("smallint") << QList<int>{2} << TTipoInfo::SmallInt;
    QTest::newRow("integer") << QList<int>{3} << TTipoInfo::Integer;
    QTest::newRow("single") << QList<int>{4} << TTipoInfo::Single;
    QTest::newRow("double") << QList<int>{5} << TTipoInfo::Double;
    QTest::newRow("currency") << QList<int>{6} << TTipoInfo::Currency;
    QTest::newRow("date") << QList<int>{7} << TTipoInfo::Date;
    QTest::newRow("olevariant") << QList<int>{8} << TTipoInfo::OleVariant;
    QTest::newRow("boolean") << QList<int>{11} << TTipoInfo::Boolean;
    QTest::newRow("time") << QList<int>{13} << TTipoInfo::Time;
    QTest::newRow("shortint") << QList<int>{16} << TTipoInfo::ShortInt;
    QTest::newRow("byte") << QList<int>{17} << TTipoInfo::Byte;
    QTest::newRow("word") << QList<int>{18} << TTipoInfo::Word;
    QTest::newRow("cardinal") << QList<int>{19} << TTipoInfo::Cardinal;
    QTest::newRow("int64") << QList<int>{20} << TTipoInfo::Int64;
    QTest::newRow("uint64") << QList<int>{21} << TTipoInfo::UInt64;
    QTest::newRow("string") << QList<int>{256, 258} << TTipoInfo::String;
    QTest::newRow("nenhum") << QList<int>{-1, 14, 15, 22, 255, 259, 4096, 8193, 65535}
                            << TTipoInfo::Nenhum;
  }
  void retornarTypeInfo() {
    QFETCH(QList<int>, codigos);
    QFETCH(TTipoInfo, tipo);
    // Each code is compared on its own, so a failure reports the row and the failing comparison.
    for (int codigo : codigos) QCOMPARE(TUtil_Sistema::Retornar_TypeInfo(codigo), tipo);
  }

  // erro marks the rows where VerificaFormatoData must throw. For the d/m rows, "today" decides
  // the outcome: on 2022-04-07, d/m/yyyy gives "7/4/2022" and fails, while on 2022-11-15 it gives
  // "15/11/2022" and passes.
  void verificaFormatoData_data() {
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QChar>("separador");
    QTest::addColumn<QDate>("hoje");
    QTest::addColumn<bool>("erro");
    QTest::newRow("hifen como separador")
        << "dd/mm/yyyy" << QChar(u'-') << QDate(2022, 4, 7) << true;
    QTest::newRow("hifen no formato") << "dd-mm-yyyy" << QChar(u'/') << QDate(2022, 11, 15) << true;
    QTest::newRow("ano curto") << "dd/mm/yy" << QChar(u'/') << QDate(2022, 11, 15) << true;
    QTest::newRow("d/m dia e mes baixos") << "d/m/yyyy" << QChar(u'/') << QDate(2022, 4, 7) << true;
    QTest::newRow("d/m dia baixo") << "d/m/yyyy" << QChar(u'/') << QDate(2022, 11, 5) << true;
    QTest::newRow("d/m mes baixo") << "d/m/yyyy" << QChar(u'/') << QDate(2022, 4, 15) << true;
    QTest::newRow("d/m dois digitos") << "d/m/yyyy" << QChar(u'/') << QDate(2022, 11, 15) << false;
    QTest::newRow("dd/mm/yyyy") << "dd/mm/yyyy" << QChar(u'/') << QDate(2022, 4, 7) << false;
  }
  void verificaFormatoData() {
    QFETCH(QString, formato);
    QFETCH(QChar, separador);
    QFETCH(QDate, hoje);
    QFETCH(bool, erro);
    // Pins the clock at 10:00 on the row's date so that the check takes that date as today.
    Clock::SetNow(QDateTime(hoje, QTime(10, 0)));
    // Starts from pt_BR settings and replaces only the short format and the separator.
    TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QStringLiteral("pt_BR")));
    fs.ShortDateFormat = formato;
    fs.DateSeparator = separador;
    SetFormatSettings(fs);

    QString mensagem;
    try {
      TUtil_Sistema::VerificaFormatoData();
    } catch (const Exception& e) {
      mensagem = e.Message();
    }
    // A non-empty message must appear exactly when the row expects an error.
    QCOMPARE(!mensagem.isEmpty(), erro);
    if (!erro) {
      QCOMPARE(FormatSettings().ShortDateFormat, formato);
      return;
    }
    const QStringList linhas = mensagem.split(QStringLiteral("\r\n"));
    QCOMPARE(linhas.size(), 12);
    QCOMPARE(
        linhas[0],
        QStringLiteral("O Formato da Data configurada no Sistema Operacional está incorreta!"));
    QCOMPARE(linhas[2], QStringLiteral(" "));
    QCOMPARE(linhas[7], QStringLiteral(" "));
    QCOMPARE(linhas[11], QStringLiteral("3º No Campo \"Formato de data Abreviada\", digite: "
                                        "dd/mm/yyyy, e no Campo \"Separador de Data\", digite: /"));
    // Corrected for the rest of the run: the next check passes.
    QCOMPARE(FormatSettings().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    // After the repair, today's date formats to 10 characters. A second check must then pass,
    // because any exception here fails the test.
    QCOMPARE(DateToStr(hoje).size(), 10);
    TUtil_Sistema::VerificaFormatoData();
  }

  // Starting from Dutch settings, the repair must give dd/mm/yyyy, '.' for thousands, ',' for
  // decimals and Portuguese day and month names. Three days after Thursday 7 April 2022 is Sunday,
  // hence "Dom Abr".
  void acertaPadraoData() {
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QStringLiteral("nl_NL"))));
    TUtil_Sistema::Acerta_Padrao_Data();
    const QDateTime quinta(QDate(2022, 4, 7), QTime(8, 0));
    QCOMPARE(DateToStr(quinta.date()), QStringLiteral("07/04/2022"));
    QCOMPARE(FormatFloat(QStringLiteral("#,##0.00"), 1101.5), QStringLiteral("1.101,50"));
    QCOMPARE(FormatDateTime(QStringLiteral("dddd, d 'de' mmmm"), quinta),
             QStringLiteral("Quinta Feira, 7 de Abril"));
    QCOMPARE(FormatDateTime(QStringLiteral("ddd mmm"), quinta.addDays(3)),
             QStringLiteral("Dom Abr"));
  }

  void pressButton() {
    QWidget janela;
    auto* ativo = new QPushButton(QStringLiteral("ok"), &janela);
    auto* desabilitado = new QPushButton(QStringLiteral("não"), &janela);
    auto* oculto = new QPushButton(QStringLiteral("oculto"), &janela);
    auto* marca = new QCheckBox(QStringLiteral("marca"), &janela);
    desabilitado->setEnabled(false);
    oculto->hide();
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    QSignalSpy cliqueAtivo(ativo, &QPushButton::clicked);
    QSignalSpy cliqueDesabilitado(desabilitado, &QPushButton::clicked);
    QSignalSpy cliqueMarca(marca, &QCheckBox::clicked);

    // A null pointer, a disabled button, a hidden button and a checkbox are all refused without
    // emitting clicked. Only the enabled, visible push button is pressed, once, and it takes the
    // focus.
    QVERIFY(!TUtil_Sistema::PressButton(nullptr));
    QVERIFY(!TUtil_Sistema::PressButton(desabilitado));
    QVERIFY(!TUtil_Sistema::PressButton(oculto));
    QVERIFY(!TUtil_Sistema::PressButton(marca));
    QVERIFY(TUtil_Sistema::PressButton(ativo));
    QCOMPARE(cliqueAtivo.size(), 1);
    QCOMPARE(cliqueDesabilitado.size(), 0);
    QCOMPARE(cliqueMarca.size(), 0);
    QCOMPARE(janela.focusWidget(), ativo);
  }

  // Only to a page whose tab the user can see: a hidden tab's page stays out of sight, and
  // the control on it cannot take the focus.
  void setarFocoTrocaAba_data() {
    QTest::addColumn<bool>("abaVisivel");
    QTest::newRow("aba visivel") << true;
    QTest::newRow("aba oculta") << false;
  }
  void setarFocoTrocaAba() {
    QFETCH(bool, abaVisivel);
    QTabWidget abas;
    auto* primeira = new QWidget;
    auto* segunda = new QWidget;
    auto* edit = new QLineEdit(segunda);
    abas.addTab(primeira, QStringLiteral("1"));
    abas.addTab(segunda, QStringLiteral("2"));
    abas.setTabVisible(1, abaVisivel);
    abas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&abas));
    // On a hidden page the control is not showing, so without the switch it fails.
    QVERIFY(!TUtil_Sistema::SetarFoco(edit, false));
    QCOMPARE(abas.currentIndex(), 0);
    QCOMPARE(TUtil_Sistema::SetarFoco(edit, true), abaVisivel);
    QCOMPARE(abas.currentIndex(), abaVisivel ? 1 : 0);
    QCOMPARE(abas.focusWidget() == edit, abaVisivel);
  }

  void habilitaControles() {
    QWidget janela;
    auto* painel = new QWidget(&janela);
    auto* edit = new QLineEdit(painel);
    auto* botao = new QPushButton(painel);
    edit->setProperty("Tag", 5);
    // Only the control with tag 5 is disabled; its panel and its untagged sibling stay enabled.
    TUtil_Sistema::DesabilitaControlesComTag(&janela, 5, false);
    QVERIFY(!edit->isEnabled());
    QVERIFY(botao->isEnabled());
    QVERIFY(painel->isEnabled());
    TUtil_Sistema::HabilitaControles(&janela, false);
    // isEnabledTo tests each widget's own switch, which is needed because a disabled panel already
    // makes its children report isEnabled false.
    QVERIFY(!painel->isEnabledTo(&janela) && !botao->isEnabledTo(painel));
    TUtil_Sistema::HabilitaControles(&janela, true);
    QVERIFY(edit->isEnabled() && botao->isEnabled());
    // Null windows must simply be accepted.
    TUtil_Sistema::DesabilitaControlesComTag(nullptr, 5, false);
    TUtil_Sistema::HabilitaControles(nullptr, false);
  }

  // Controls inside Qt's own inner widgets (a tab widget's page stack, a scroll area's
  // viewport) belong to the window all the same.
  void controlesEmAbasEAreasDeRolagem() {
    QWidget janela;
    auto* abas = new QTabWidget(&janela);
    auto* pagina = new QWidget;
    abas->addTab(pagina, QStringLiteral("Dados"));
    auto* naAba = new QLineEdit(pagina);
    auto* rolagem = new QScrollArea(&janela);
    auto* conteudo = new QWidget;
    auto* naRolagem = new QLineEdit(conteudo);
    rolagem->setWidget(conteudo);
    naAba->setProperty("Tag", 7);
    naRolagem->setProperty("Tag", 7);

    // Tag 7 is found through the tab widget's page stack and the scroll area's viewport, while the
    // containers holding those controls stay enabled.
    TUtil_Sistema::DesabilitaControlesComTag(&janela, 7, false);
    QVERIFY(!naAba->isEnabled());
    QVERIFY(!naRolagem->isEnabled());
    QVERIFY(pagina->isEnabled() && conteudo->isEnabled());
    TUtil_Sistema::DesabilitaControlesComTag(&janela, 7, true);
    QVERIFY(naAba->isEnabled() && naRolagem->isEnabled());

    // Disabling everything turns off the pages and contents as well as the controls inside them.
    TUtil_Sistema::HabilitaControles(&janela, false);
    QVERIFY(!naAba->isEnabledTo(pagina) && !naRolagem->isEnabledTo(conteudo));
    QVERIFY(!pagina->isEnabledTo(abas) && !conteudo->isEnabledTo(rolagem));
    // Qt's inner widgets are not the window's components: left as they were.
    for (QWidget* interno : janela.findChildren<QWidget*>())
      if (interno->objectName().startsWith(QLatin1String("qt_")))
        QVERIFY2(interno->isEnabledTo(interno->parentWidget()), qPrintable(interno->objectName()));
  }

  // A form with controls that carry inner parts of their own: the walks act on exactly the
  // placed controls (labels left alone by HabilitaControles) and on no inner part.
  void percursoDosControles_data() {
    QTest::addColumn<bool>("porTag");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("afetados");
    QTest::newRow("HabilitaControles")
        << false << 0
        << QStringList{"painel", "combo",   "memo",     "grade",     "abas",  "pagina1", "pagina2",
                       "naAba",  "rolagem", "conteudo", "naRolagem", "grupo", "marca"};
    // The tag walk also affects labels, unlike HabilitaControles. Controls with no Tag set fall
    // under tag 0, which is why rotuloGrupo appears there and rotulo does not.
    QTest::newRow("tag 5") << true << 5 << QStringList{"combo", "memo", "rotulo"};
    QTest::newRow("tag 0") << true << 0
                           << QStringList{"painel",    "grade", "abas",    "pagina1",
                                          "pagina2",   "naAba", "rolagem", "conteudo",
                                          "naRolagem", "grupo", "marca",   "rotuloGrupo"};
  }
  void percursoDosControles() {
    QFETCH(bool, porTag);
    QFETCH(int, tag);
    QFETCH(QStringList, afetados);
    QWidget janela;
    const auto nomear = [](QWidget* w, const char* nome) {
      w->setObjectName(QLatin1String(nome));
      return w;
    };
    auto* painel = nomear(new QFrame(&janela), "painel");
    auto* combo = new QComboBox(painel);
    nomear(combo, "combo");
    // An editable combo adds an inner line edit, and the table view and text edit have viewports
    // and scroll bars. These inner parts are the widgets that must stay untouched.
    combo->setEditable(true);
    auto* memo = nomear(new QPlainTextEdit(painel), "memo");
    auto* rotulo = nomear(new QLabel(QStringLiteral("Nome"), painel), "rotulo");
    auto* modelo = new QStandardItemModel(3, 3, &janela);
    auto* grade = new QTableView(&janela);
    nomear(grade, "grade");
    grade->setModel(modelo);
    auto* abas = new QTabWidget(&janela);
    nomear(abas, "abas");
    abas->setUsesScrollButtons(true);
    auto* pagina1 = nomear(new QWidget, "pagina1");
    auto* pagina2 = nomear(new QWidget, "pagina2");
    abas->addTab(pagina1, QStringLiteral("Primeira página"));
    abas->addTab(pagina2, QStringLiteral("Segunda página"));
    nomear(new QLineEdit(pagina2), "naAba");
    auto* rolagem = new QScrollArea(&janela);
    nomear(rolagem, "rolagem");
    auto* conteudo = nomear(new QWidget, "conteudo");
    nomear(new QLineEdit(conteudo), "naRolagem");
    rolagem->setWidget(conteudo);
    auto* grupo = nomear(new QGroupBox(QStringLiteral("Grupo"), &janela), "grupo");
    nomear(new QCheckBox(QStringLiteral("Marca"), grupo), "marca");
    nomear(new QLabel(QStringLiteral("Rótulo"), grupo), "rotuloGrupo");
    combo->setProperty("Tag", 5);
    memo->setProperty("Tag", 5);
    rotulo->setProperty("Tag", 5);
    janela.resize(200, 300);
    abas->resize(120, 80);  // too narrow for both tabs: the tab bar's scroll buttons show
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));

    // Each widget's own switch, before and after: only the placed controls may change.
    QHash<QWidget*, bool> antes;
    for (QWidget* w : janela.findChildren<QWidget*>())
      antes[w] = w->testAttribute(Qt::WA_ForceDisabled);
    if (porTag)
      TUtil_Sistema::DesabilitaControlesComTag(&janela, tag, false);
    else
      TUtil_Sistema::HabilitaControles(&janela, false);
    QStringList desligados;
    for (QWidget* w : janela.findChildren<QWidget*>()) {
      const bool desligado = w->testAttribute(Qt::WA_ForceDisabled);
      if (afetados.contains(w->objectName())) {
        if (desligado) desligados << w->objectName();
      } else {
        QVERIFY2(desligado == antes.value(w), qPrintable(QStringLiteral("%1 (%2)").arg(
                                                  w->objectName(), w->metaObject()->className())));
      }
    }
    // Comparing the sorted lists also catches a widget that should have been affected but was left
    // on.
    desligados.sort();
    afetados.sort();
    QCOMPARE(desligados, afetados);
  }

  void fecharFormEPostado() {
    QWidget janela;
    janela.show();
    // Fechar_Form only posts the close. QTRY_VERIFY runs the event loop until the window has
    // hidden.
    TUtil_Sistema::Fechar_Form(&janela);
    QVERIFY(janela.isVisible());  // returns before the window handles the request
    QTRY_VERIFY(!janela.isVisible());
    TUtil_Sistema::Fechar_Form(nullptr);
  }

  void fecharDataSet() {
    SKIP_WITHOUT_FIREBIRD_CLIENT();
    // A database without schema is enough, because the queries read RDB$DATABASE.
    TestDatabase banco(false);
    TestDatabase::Connection c = banco.Connect();
    QObject modulo;
    auto* direta = new FbQuery(&modulo);
    auto* outra = new FbQuery(&modulo);
    for (FbQuery* q : {direta, outra}) {
      q->SetDatabase(c.db.get());
      q->SetTransaction(c.tr.get());
      q->SetSQL(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
      q->Open();
    }
    auto* memoria = new TClientDataSet(&modulo);
    memoria->FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::Integer);
    memoria->CreateDataSet();
    QVERIFY(memoria->Active());
    // Every dataset owned by modulo must end up closed: both open FbQuery objects and the
    // in-memory TClientDataSet.
    TUtil_Sistema::Fechar_DataSet(&modulo);
    QVERIFY(!direta->Active());
    QVERIFY(!outra->Active());
    QVERIFY(!memoria->Active());
    TUtil_Sistema::Fechar_DataSet(nullptr);
  }

  void testesDoSistema() {
    // The debug mode is unpinned by init, so it must read false. Outside Windows the Excel probes
    // must report nothing. Util_Sistema must return the same object on each call.
    QVERIFY(!TUtil_Sistema::IsDebugMode());
#ifndef Q_OS_WIN
    QVERIFY(!TUtil_Sistema::Excel_Esta_Instalado());
    QVERIFY(!TUtil_Sistema::IsObjectActive(QStringLiteral("Excel.Application")));
#endif
    QCOMPARE(&Util_Sistema(), &Util_Sistema());
    QVERIFY(Util_Sistema_Existe());
  }
};

// Because QtWidgets is included, QTEST_MAIN creates a QApplication, which the widget tests need.
QTEST_MAIN(TstUgeSistema)
#include "tst_uge_sistema.moc"
