/*
 * Tests the configuration loader TQuenarINI together with the global objects it fills, reached
 * through DM_GERAL and QuenarGeral. init builds fresh temporary program and suite folders, fixes
 * the clock, installs both globals and starts a BoxAnswerer; cleanup takes them down in reverse
 * order. Most tests write an INI file beside the fake program folder, construct TQuenarINI with
 * both folders, call LER_INI and compare its fields, the globals and any message box texts.
 * Further tests cover where the file is looked for, date parsing under two locales, the directory
 * check and the folder paths TQuenarGeral derives.
 */
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/Win1252.h"

using namespace Qt::StringLiterals;

namespace {

// Answers every modal message box while alive and keeps its text, so a box that shows up
// can neither hang a test nor go unnoticed.
class BoxAnswerer {
 public:
  // Polls every 10 ms; a timer works here because a modal box runs its own event loop, which keeps
  // firing the timer while the code under test waits.
  BoxAnswerer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Only message boxes are answered; other modal widgets are left alone.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_ << box->text();
        box->accept();
      }
    });
    timer_.start();
  }
  const QStringList& texts() const { return texts_; }

 private:
  QTimer timer_;
  QStringList texts_;
};

// A failing QVERIFY returns only from this helper, so the calling test goes on, though it is
// already marked failed; Truncate makes a rewrite replace the old content.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Installed through Clock::SetNow before every test, so any date the code takes from the clock is
// this one.
const QDateTime kNow(QDate(2023, 3, 15), QTime(10, 30));

}  // namespace

class tst_QuenarINI : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void noFileGivesDefaults();
  void defaultPlaces();
  void suiteFolderWithoutFile();
  void fileBesideExeWins();
  void valuesFromFile();
  void pathCapitalsNameTheSameFile();
  void errorLogSwitch_data();
  void errorLogSwitch();
  void lastAccessDate_data();
  void lastAccessDate();
  void missingDateOnMonthFirstWorkstation();
  void eachCallReadsAfresh();
  void missingObjectsStopTheRead();
  void directoryExists_data();
  void directoryExists();
  void generalStateFolders();

 private:
  // Recreated for each test, so no file from one test is seen by the next.
  std::unique_ptr<QTemporaryDir> dir_;
  QString exe_, suite_;
  // These own the objects whose raw pointers are placed in the globals DM_GERAL and QuenarGeral.
  std::unique_ptr<TDM_GERAL> dm_;
  std::unique_ptr<TQuenarGeral> geral_;
  std::unique_ptr<BoxAnswerer> boxes_;

  // The file beside the program folder takes precedence over the suite's, so this decides what
  // LER_INI reads; the reader is returned so its fields can be checked.
  std::unique_ptr<TQuenarINI> ReadWith(const QByteArray& beside) {
    WriteFile(exe_ + u"QUENAR.INI"_s, beside);
    auto ini = std::make_unique<TQuenarINI>(exe_, suite_);
    ini->LER_INI();
    return ini;
  }
};

void tst_QuenarINI::initTestCase() {
  // Brazilian Portuguese settings for the whole run, so dates such as 25/12/2021 read day first.
  SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));
}

void tst_QuenarINI::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // As the program names folders: the platform's separators, one at the end.
  exe_ = QDir::toNativeSeparators(dir_->filePath(u"Programas Zênite/bin/"_s));
  suite_ = QDir::toNativeSeparators(dir_->filePath(u"zent/quenar/"_s));
  // Only the program folder is made; the suite folder stays missing unless a test creates it.
  QVERIFY(QDir().mkpath(exe_));
  Clock::SetNow(kNow);
  dm_ = std::make_unique<TDM_GERAL>();
  // Each global is set only after its object exists, and cleanup clears it before the object is
  // freed, so no global points at freed memory.
  DM_GERAL = dm_.get();
  geral_ = std::make_unique<TQuenarGeral>(exe_);
  QuenarGeral = geral_.get();
  boxes_ = std::make_unique<BoxAnswerer>();
}

void tst_QuenarINI::cleanup() {
  // The answerer stops first, then globals are cleared before their owners are reset; nullopt
  // gives the clock back its real time.
  boxes_.reset();
  QuenarGeral = nullptr;
  geral_.reset();
  DM_GERAL = nullptr;
  dm_.reset();
  Clock::SetNow(std::nullopt);
  dir_.reset();
}

void tst_QuenarINI::noFileGivesDefaults() {
  // With no file anywhere, the path beside the program is chosen, and the constructor alone leaves
  // the error-log switch empty and the date null.
  TQuenarINI ini(exe_, suite_);
  QCOMPARE(ini.glst_Caminho_INI, exe_ + u"QUENAR.INI"_s);
  QCOMPARE(ini.CF_INI_GER_Estacao_Tem_Acesso_Internet, u"S"_s);
  QCOMPARE(ini.CF_INI_GER_Estacao_Executada_Na_Nuvem, u"N"_s);
  QVERIFY(ini.CF_INI_GER_Ativar_Log_Erros.isEmpty());
  QVERIFY(ini.lcdt_Ultimo_Acesso.isNull());

  ini.LER_INI();
  // LER_INI fills defaults even though no file exists.
  QCOMPARE(DM_GERAL->glst_Caminho_BD, u"C:\\ZENT\\QUENAR\\BD\\QUENAR.FDB"_s);
  QCOMPARE(ini.CF_INI_SFT_CaminhoArquivoCONEMB, u"C:\\ZENT\\QUENAR\\CONEMB"_s);
  QCOMPARE(ini.CF_INI_SGF_Ativa_Faturamento, u"N"_s);
  QCOMPARE(ini.CF_INI_SGF_Caminho_Importacao_Dados, u"C:\\IMPORTACAO"_s);
  QCOMPARE(ini.CF_INI_SCF_Caminho_Aplicativo_NFCE, u"C:\\ZENT\\PDV\\PDV_NFCE_SAT.EXE"_s);
  QCOMPARE(ini.CF_INI_GER_Ativar_Log_Erros, u"S"_s);
  QCOMPARE(ini.CF_INI_GER_Ativar_Log_Rotinas_Monitoradas, u"N"_s);
  QCOMPARE(QuenarGeral->glbo_Registra_Log_Rotina_Monitorada, false);
  QCOMPARE(ini.CF_INI_SFT_TIPO_Impressora_PedidoVenda, QString());
  QCOMPARE(ini.CF_INI_SFT_Permite_EnvioEmail_Orcamento, 1);
  QCOMPARE(ini.CF_INI_SFT_Permite_EnvioEmail_PedidoVenda, 1);
  QCOMPARE(ini.CF_INI_SFT_Formulario_Promissoria, u"C96"_s);
  QCOMPARE(ini.CF_INI_SGF_Modelo_Crediario, u"48"_s);
  // The default path for this routine is the program folder itself.
  QCOMPARE(ini.CF_INI_UTI_Rotina223_CaminhoPadrao, exe_);
  QCOMPARE(ini.CF_INI_SFT_Estabelecimento_Padrao, u"1"_s);
  QCOMPARE(ini.CF_INI_SFT_Linhas_Saltar_Final_PedidoVenda, u"6"_s);
  QCOMPARE(ini.CF_INI_GER_EscPos_Porta, u"-1"_s);
  QCOMPARE(ini.CF_INI_SFT_BaudRate_Balanca, 2400);
  QCOMPARE(ini.CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico, u"N"_s);
  QCOMPARE(ini.CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico_Mobile, u"N"_s);
  QCOMPARE(ini.CF_INI_SFT_Porta_Impressora_Fechamento_Caixa, u"USB"_s);
  QCOMPARE(ini.CF_INI_ETQ_Etiqueta76_NomeEmpresa, u"N"_s);
  // With no stored date, the clock's date at midnight is used.
  QCOMPARE(ini.lcdt_Ultimo_Acesso, QDateTime(kNow.date(), QTime(0, 0)));
  QVERIFY(boxes_->texts().isEmpty());
  // Reading defaults does not create the file.
  QVERIFY(!QFile::exists(ini.glst_Caminho_INI));  // never written
}

// Without folders given: beside the program, then the suite's fixed folder of the platform.
void tst_QuenarINI::defaultPlaces() {
#ifdef Q_OS_WIN
  const QString suite = u"C:\\ZENT\\QUENAR\\"_s;
#else
  const QString suite = u"/opt/zent/quenar/"_s;
#endif
  // The suite folder is fixed per platform and ends with a separator.
  QCOMPARE(Pasta_Suite(), suite);
  // Empty folders fall back to the running program's directory, searched before the suite folder.
  const TQuenarINI ini({}, {});
  const QString programa = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  QCOMPARE(ini.Caminhos_Procurados(),
           (QStringList{programa + QDir::separator() + u"QUENAR.INI"_s, suite + u"QUENAR.INI"_s}));
}

void tst_QuenarINI::suiteFolderWithoutFile() {
  QVERIFY(QDir().mkpath(suite_));
  // An existing suite folder is chosen even though it holds no file, and reading then gives the
  // defaults silently.
  TQuenarINI ini(exe_, suite_);
  QCOMPARE(ini.glst_Caminho_INI, suite_ + u"QUENAR.INI"_s);
  ini.LER_INI();
  QCOMPARE(DM_GERAL->glst_Caminho_BD, u"C:\\ZENT\\QUENAR\\BD\\QUENAR.FDB"_s);
  QVERIFY(boxes_->texts().isEmpty());
}

void tst_QuenarINI::fileBesideExeWins() {
  QVERIFY(QDir().mkpath(suite_));
  WriteFile(suite_ + u"QUENAR.INI"_s, "[CONFIGURACOES]\nCaminho do Banco de Dados=suite\n");
  {
    TQuenarINI ini(exe_, suite_);
    ini.LER_INI();
    // The database path is stored in capitals.
    QCOMPARE(DM_GERAL->glst_Caminho_BD, u"SUITE"_s);
  }
  // The first reader is destroyed before a file beside the program appears; the new reader picks
  // that file over the suite's.
  const auto ini = ReadWith("[CONFIGURACOES]\nCaminho do Banco de Dados=beside\n");
  QCOMPARE(ini->glst_Caminho_INI, exe_ + u"QUENAR.INI"_s);
  QCOMPARE(DM_GERAL->glst_Caminho_BD, u"BESIDE"_s);
}

void tst_QuenarINI::pathCapitalsNameTheSameFile() {
  // Letters whose capital would lengthen the text or leave Windows-1252 stay as they are.
  ReadWith(Win1252::Encode(
      u"[CONFIGURACOES]\r\nCaminho do Banco de Dados=srv:c:\\straße\\ação µ\\q.fdb\r\n"_s));
  // Capitals apply to the whole database path, so different capitalization yields the same stored
  // path.
  QCOMPARE(DM_GERAL->glst_Caminho_BD, u"SRV:C:\\STRAßE\\AÇÃO µ\\Q.FDB"_s);
}

void tst_QuenarINI::valuesFromFile() {
  const auto ini =
      ReadWith(Win1252::Encode(u"[configuracoes]\r\n"
                               "caminho do banco de dados=localhost:c:\\dados\\quenar.fdb\r\n"
                               "ATIVA LOG PARA ROTINAS MONITORADAS=s\r\n"
                               "Ativa Módulo de Faturamento=s\r\n"
                               "[Faturamento]\r\n"
                               "Estabelecimento Padrao=Loja Centro\r\n"
                               "Balança - Baud rate=rapida\r\n"
                               "Orcamento - Permite Envio de Email=0\r\n"
                               "Nota Promissoria -  Tipo de Formulario=c80\r\n"
                               "Restaurante - Imprime pedido automatico=s\r\n"
                               "[ROTINA ESPECIAL]\r\n"
                               "R223 - Caminho Padrao=d:\\Rotina 223\\\r\n"
                               "[FINANCEIRO]\r\n"
                               "Crediário - Modelo de impressão do Crediário=40\r\n"_s));
  QCOMPARE(DM_GERAL->glst_Caminho_BD, u"LOCALHOST:C:\\DADOS\\QUENAR.FDB"_s);
  QCOMPARE(ini->CF_INI_GER_Ativar_Log_Rotinas_Monitoradas, u"S"_s);
  QCOMPARE(QuenarGeral->glbo_Registra_Log_Rotina_Monitorada, true);
  QCOMPARE(ini->CF_INI_SGF_Ativa_Faturamento, u"S"_s);
  QCOMPARE(ini->CF_INI_SFT_Estabelecimento_Padrao, u"Loja Centro"_s);
  // "rapida" is not an integer, so the default 2400 is kept.
  QCOMPARE(ini->CF_INI_SFT_BaudRate_Balanca, 2400);
  QCOMPARE(ini->CF_INI_SFT_Permite_EnvioEmail_Orcamento, 0);
  QCOMPARE(ini->CF_INI_SFT_Formulario_Promissoria, u"C80"_s);
  // The key "Restaurante - Imprime pedido automatico" fills the _Mobile field, not the field
  // without that suffix.
  QCOMPARE(ini->CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico_Mobile, u"S"_s);
  // This path is kept as written, in its own case and with its trailing separator.
  QCOMPARE(ini->CF_INI_UTI_Rotina223_CaminhoPadrao, u"d:\\Rotina 223\\"_s);
  QCOMPARE(ini->CF_INI_SGF_Modelo_Crediario, u"40"_s);
  QVERIFY(boxes_->texts().isEmpty());
}

void tst_QuenarINI::errorLogSwitch_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<QString>("stored");
  QTest::newRow("lower-case n") << QByteArray("n") << "N";
  QTest::newRow("word starting with n") << QByteArray("nao") << "NAO";
  QTest::newRow("quoted") << QByteArray("\"n\"") << "N";
  // A present but empty value stays empty instead of falling back to "S", the value used when the
  // key is missing.
  QTest::newRow("empty") << QByteArray("") << "";
}

void tst_QuenarINI::errorLogSwitch() {
  QFETCH(QByteArray, value);
  QFETCH(QString, stored);
  const auto ini = ReadWith("[CONFIGURACOES]\nAtiva Log de Erros=" + value + "\n");
  QCOMPARE(ini->CF_INI_GER_Ativar_Log_Erros, stored);
}

void tst_QuenarINI::lastAccessDate_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<QDate>("expected");
  // Day-first dates; a two-digit year such as 22 becomes 2022, and invalid or empty text falls
  // back to the clock's date without any message box.
  QTest::newRow("date") << QByteArray("25/12/2021") << QDate(2021, 12, 25);
  QTest::newRow("short numbers") << QByteArray("5/1/2022") << QDate(2022, 1, 5);
  QTest::newRow("two-digit year") << QByteArray("05/01/22") << QDate(2022, 1, 5);
  QTest::newRow("not a date") << QByteArray("ontem") << kNow.date();
  QTest::newRow("impossible day") << QByteArray("31/02/2022") << kNow.date();
  QTest::newRow("empty") << QByteArray("") << kNow.date();
}

void tst_QuenarINI::lastAccessDate() {
  QFETCH(QByteArray, value);
  QFETCH(QDate, expected);
  // Section and key are spelled in another case than elsewhere, so lookup is case-insensitive here
  // too.
  const auto ini = ReadWith("[Ultimo Acesso]\ndata=" + value + "\n");
  QCOMPARE(ini->lcdt_Ultimo_Acesso, QDateTime(expected, QTime(0, 0)));
  QVERIFY(boxes_->texts().isEmpty());
}

void tst_QuenarINI::missingDateOnMonthFirstWorkstation() {
  const TFormatSettings brasil = FormatSettings();
  // Under month-first settings the stored 12/25/2021 must parse; 5 March differs in day and month,
  // so a day-first misreading of a missing date would show.
  SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  Clock::SetNow(QDateTime(QDate(2023, 3, 5), QTime(9, 0)));
  const auto semData = ReadWith("[ULTIMO ACESSO]\n");
  const auto comData = ReadWith("[ULTIMO ACESSO]\nData=12/25/2021\n");
  // Settings are restored before any QCOMPARE, since a failing compare returns and would leave
  // month-first settings for later tests.
  SetFormatSettings(brasil);
  QCOMPARE(semData->lcdt_Ultimo_Acesso.date(), QDate(2023, 3, 5));
  QCOMPARE(comData->lcdt_Ultimo_Acesso.date(), QDate(2021, 12, 25));
}

void tst_QuenarINI::eachCallReadsAfresh() {
  auto ini = ReadWith("[CONFIGURACOES]\nAmbiente=S\n");
  QCOMPARE(ini->CF_INI_GER_Ambiente_Zentravista, u"S"_s);
  WriteFile(ini->glst_Caminho_INI, "[CONFIGURACOES]\n");
  // LER_INI reads the file again on each call, so a removed key returns to its default "N".
  ini->LER_INI();
  QCOMPARE(ini->CF_INI_GER_Ambiente_Zentravista, u"N"_s);
}

void tst_QuenarINI::missingObjectsStopTheRead() {
  WriteFile(exe_ + u"QUENAR.INI"_s, "[CONFIGURACOES]\nAtiva Log de Erros=N\nAmbiente=S\n");
  TQuenarINI ini(exe_, suite_);

  // With no data module, LER_INI shows exactly one box with fixed text and stores nothing.
  DM_GERAL = nullptr;
  ini.LER_INI();
  QCOMPARE(boxes_->texts(), QStringList{u"Falha durante leitura do QUENAR.INI"_s});
  QVERIFY(ini.CF_INI_GER_Ativar_Log_Erros.isEmpty());

  DM_GERAL = dm_.get();
  // With only the general state missing, values read before it is needed are kept while later ones
  // and the date stay unset.
  QuenarGeral = nullptr;
  ini.LER_INI();
  QCOMPARE(boxes_->texts().size(), 2);
  QCOMPARE(boxes_->texts().last(), u"Falha durante leitura do QUENAR.INI"_s);
  QCOMPARE(ini.CF_INI_GER_Ativar_Log_Erros, u"N"_s);       // before the general state is needed
  QVERIFY(ini.CF_INI_GER_Ambiente_Zentravista.isEmpty());  // after: never reached
  QVERIFY(ini.lcdt_Ultimo_Acesso.isNull());
}

void tst_QuenarINI::directoryExists_data() {
  QTest::addColumn<QString>("relative");
  QTest::addColumn<bool>("expected");
  QTest::newRow("folder") << "pasta" << true;
  QTest::newRow("folder with separator") << "pasta/" << true;
#ifdef Q_OS_WIN
  QTest::newRow("shortcut to folder") << "link" << false;  // QFile::link makes a shortcut file
#else
  QTest::newRow("link to folder") << "link" << true;
#endif
  QTest::newRow("file") << "arquivo" << false;
  QTest::newRow("missing") << "nada" << false;
  QTest::newRow("below a file") << "arquivo/x" << false;
  QTest::newRow("dangling link") << "quebrado" << false;
  // An empty row passes a null QString, which must give false.
  QTest::newRow("empty") << "" << false;
}

void tst_QuenarINI::directoryExists() {
  QFETCH(QString, relative);
  QFETCH(bool, expected);
  // The folder, file and both links are made for each row inside the fresh directory.
  const QString base = dir_->path() + u'/';
  QVERIFY(QDir().mkpath(base + u"pasta"_s));
  WriteFile(base + u"arquivo"_s, "x");
  QVERIFY(QFile::link(base + u"pasta"_s, base + u"link"_s));
  // The link points at a name that is never created.
  QVERIFY(QFile::link(base + u"sumiu"_s, base + u"quebrado"_s));
  QCOMPARE(Diretorio_Existe(relative.isEmpty() ? QString() : base + relative), expected);
}

void tst_QuenarINI::generalStateFolders() {
  // A nested folder name with accents and blanks, given with '/' and without a trailing separator.
  const QString exe = dir_->filePath(u"Pasta com Acentuação/São Paulo"_s);
  const QString sep = QDir::separator();
  const TQuenarGeral g(exe);
  // Native separators with exactly one separator added at the end.
  const QString e = QDir::toNativeSeparators(exe) + sep;
  QCOMPARE(g.glst_Caminho_EXE, e);
  // Builds expected paths by turning backslashes into the platform separator, so the same literals
  // serve both platforms.
  const auto p = [&](QString sub) { return e + sub.replace(u'\\', sep); };
  QCOMPARE(g.glst_Pasta_Local_Schemas, p(u"SCHEMAS\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_REINF, p(u"SCHEMAS\\REINF\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_NFE, p(u"SCHEMAS\\NFE\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_CTE, p(u"SCHEMAS\\CTE\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_MDFE, p(u"SCHEMAS\\MDFE\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_VE100, p(u"SCHEMAS\\GNRE\\ve100\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_VE200, p(u"SCHEMAS\\GNRE\\ve200\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_Docs, p(u"GNRE\\Docs\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_Xml, p(u"GNRE\\XMLGNRE\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_Pdf, p(u"GNRE\\pdf\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_Report, p(u"GNRE\\Report\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_Guia, p(u"GNRE\\guias\\"_s));
  QCOMPARE(g.glst_Pasta_Local_Schemas_GNRE_Txt, p(u"GNRE\\txt\\"_s));
  QCOMPARE(g.glst_Pasta_Temporaria_Boleto, p(u"BOLETO\\TEMP\\"_s));
  // Fixed values set by the constructor alone.
  QCOMPARE(g.glst_ControleComandas_TipoFuncionario, u"Garçom"_s);
  QCOMPARE(g.glst_Tipo_Validacao_Auditor, u"A"_s);
  // The forms list is allocated and empty, while both copy lists are left unallocated.
  QVERIFY(g.glsl_Forms_Executados && g.glsl_Forms_Executados->isEmpty());
  QVERIFY(!g.glsl_Copia_Codigos && !g.glsl_Copia_Nomes);
  QVERIFY(!QDir(e + u"SCHEMAS"_s).exists());  // nothing is created on disk

  // Without a folder given, the running executable's own.
  QCOMPARE(TQuenarGeral().glst_Caminho_EXE,
           QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + sep);
}

// QTEST_MAIN creates the QApplication that modal message boxes need.
QTEST_MAIN(tst_QuenarINI)
#include "tst_quenarini.moc"
