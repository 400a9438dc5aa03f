// The shared database module against the real server.
#include <QtTest>

#include "ClosedPort.h"
#include "DialogWatch.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "db/SCA_DMGERAL.h"
#include "db/UGE_SERVIDOR_REDE.h"

// Each test function gets a fresh test database and module from init, and cleanup tears them down
// again, so no test depends on state left by another.
class TstDmGeral : public QObject {
  Q_OBJECT
  std::unique_ptr<TestDatabase> tdb_;
  // The module under test. It is owned here and, for the length of each test, also published
  // through the global DM_GERAL.
  std::unique_ptr<TDM_GERAL> dm_;

 private slots:
  // ResetProcessState runs first so that nothing from an earlier test leaks in. DM_GERAL must
  // point at the module, because operationsWithoutModule shows that every entry point returns
  // false while it is null. Only the path is set here: the module stays disconnected until a
  // method needs the server.
  void init() {
    ResetProcessState();
    tdb_ = std::make_unique<TestDatabase>();
    dm_ = std::make_unique<TDM_GERAL>();
    DM_GERAL = dm_.get();
    dm_->glst_Caminho_BD = tdb_->Path();
  }
  // The global is cleared before the module is destroyed, so it never points at a freed object.
  // The module is destroyed before the database it may still be attached to.
  void cleanup() {
    DM_GERAL = nullptr;
    dm_.reset();
    tdb_.reset();
  }

  void connectStartsMainTransaction();
  void selecaoIBX();
  void selecaoIBXFailure();
  void operationsWithoutModule();
  void generator();
  void nextCode();
  void existenceTestsQuoteNames();
  void commitFailureRestartsAndReports();
  void commitTooManyVersions();
  void executaSQLTR2FailureRollsBack();
  void serverDateAndAttachments();
  void finalizarConexaoNeverConnected();
  void unreachableServerWarnsThenFails();
  void clientDataSetsStartPlainAfterClose();
};

// The module connects lazily. AbrirTransacaoIBX opens DB_GERAL on the path given in init and
// starts TR_GERAL.
void TstDmGeral::connectStartsMainTransaction() {
  QVERIFY(!dm_->DB_GERAL->Connected());
  QVERIFY(dm_->AbrirTransacaoIBX());
  QVERIFY(dm_->DB_GERAL->Connected());
  QVERIFY(dm_->TR_GERAL->Active());
  QCOMPARE(dm_->DB_GERAL->DatabaseName, tdb_->Path());
}

void TstDmGeral::selecaoIBX() {
  // With the third argument true, a failure raises an Exception (see selecaoIBXFailure). The
  // INSERT stays uncommitted in TR_GERAL.
  QVERIFY(dm_->SelecaoIBX(QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (1, 1604)"), false,
                          true));
  // Uncommitted work is visible in the main transaction only.
  QVERIFY(dm_->SelecaoIBX(QStringLiteral("SELECT MSE_CODIGO_OPCAO FROM SCA_MENU_DINAMICO")));
  // QR_GERAL holds the result of the last SelecaoIBX, so the row inserted above reads back as
  // 1604.
  QCOMPARE(dm_->QR_GERAL->FieldByName(QStringLiteral("MSE_CODIGO_OPCAO")).AsInteger(), 1604);
  // tdb_ reads through its own connection, which cannot see the uncommitted row, so the count is
  // 0.
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_MENU_DINAMICO")),
           QStringLiteral("0"));
  // A query that finds no rows makes SelecaoIBX return false, yet QR_GERAL is left open.
  QVERIFY(!dm_->SelecaoIBX(
      QStringLiteral("SELECT MSE_CODIGO_OPCAO FROM SCA_MENU_DINAMICO WHERE 1 = 0")));
  QVERIFY(dm_->QR_GERAL->Active());
  // FecharTransacaoIBX commits, after which the outside connection counts the row.
  QVERIFY(dm_->FecharTransacaoIBX());
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_MENU_DINAMICO")),
           QStringLiteral("1"));
}

void TstDmGeral::selecaoIBXFailure() {
  const QString sql = QStringLiteral("SELECT NADA FROM SCA_MENU_DINAMICO");
  // With the third argument false, the same failure only returns false and raises nothing.
  QVERIFY(!dm_->SelecaoIBX(sql, true, false));
  try {
    dm_->SelecaoIBX(sql, true, true);
    QFAIL("no error raised");
  } catch (const Exception& e) {
    // The raised message is a fixed Portuguese head, the SQL in double quotes between CRLF pairs,
    // and then the server's own text, which here contains "Column unknown".
    const QString head = QStringLiteral("Erro ao realizar a seguinte instrução SQL : \r\n\r\n\"") +
                         sql + QStringLiteral("\"\r\n\r\n");
    QVERIFY2(e.Message().startsWith(head), qPrintable(e.Message()));
    QVERIFY(e.Message().contains(QLatin1String("Column unknown")));
  }
  // The transaction is neither committed nor rolled back.
  QVERIFY(dm_->TR_GERAL->Active());
}

void TstDmGeral::operationsWithoutModule() {
  // Only the global is cleared; dm_ itself still exists. Every entry point then refuses and
  // returns false, and none of them connects.
  DM_GERAL = nullptr;
  QVERIFY(!dm_->AbrirTransacaoIBX());
  QVERIFY(!dm_->FecharTransacaoIBX());
  QVERIFY(!dm_->SelecaoIBX(QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
  QVERIFY(!dm_->ExecutaSQLTR2(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), true, false));
  QVERIFY(!dm_->DB_GERAL->Connected());
}

void TstDmGeral::generator() {
  // The generator is set to 10 through the outside connection.
  tdb_->Exec(QStringLiteral("SET GENERATOR GEN_CFS_PK_CFOPSINTETICO TO 10"));
  // With false, RetornaProximoCodigoGEN returns the current value plus one without advancing it,
  // so two calls both give 11.
  QCOMPARE(dm_->RetornaProximoCodigoGEN("GEN_CFS_PK_CFOPSINTETICO", false), 11);
  QCOMPARE(dm_->RetornaProximoCodigoGEN("GEN_CFS_PK_CFOPSINTETICO", false), 11);
  // With true, the generator is incremented: 11 and then 12. The server then reports 12 through
  // GEN_ID(..., 0).
  QCOMPARE(dm_->RetornaProximoCodigoGEN("GEN_CFS_PK_CFOPSINTETICO", true), 11);
  QCOMPARE(dm_->RetornaProximoCodigoGEN("GEN_CFS_PK_CFOPSINTETICO", true), 12);
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT GEN_ID(GEN_CFS_PK_CFOPSINTETICO, 0) FROM "
                                       "RDB$DATABASE")),
           QStringLiteral("12"));
  try {
    // An unknown generator raises an Exception whose message starts with the generator name
    // followed by CRLF.
    dm_->RetornaProximoCodigoGEN("GEN_NAO_EXISTE", true);
    QFAIL("no error raised");
  } catch (const Exception& e) {
    QVERIFY(e.Message().startsWith(
        QStringLiteral("Erro ao Tentar Incrementar o Generator: GEN_NAO_EXISTE\r\n")));
  }
}

void TstDmGeral::nextCode() {
  // An empty table gives 1.
  QCOMPARE(dm_->Retorna_Proximo_Codigo(QStringLiteral("SCA_EMPRESA"), QStringLiteral("EMP_CODIGO")),
           1);
  tdb_->Exec(QStringList{QStringLiteral("INSERT INTO SCA_EMPRESA (EMP_CODIGO) VALUES (41)"),
                         QStringLiteral("INSERT INTO SCA_EMPRESA (EMP_CODIGO) VALUES (7)")});
  // After inserting 41 and then 7, the result is 42, the highest code plus one. It is neither the
  // row count plus one nor the last insert plus one.
  QCOMPARE(dm_->Retorna_Proximo_Codigo(QStringLiteral("SCA_EMPRESA"), QStringLiteral("EMP_CODIGO")),
           42);
  // A table that does not exist also gives 1 instead of raising.
  QCOMPARE(dm_->Retorna_Proximo_Codigo(QStringLiteral("SCA_NAO_EXISTE"), QStringLiteral("X")), 1);
}

void TstDmGeral::existenceTestsQuoteNames() {
  QVERIFY(dm_->Tabela_Existe(QStringLiteral("SCA_CFOPSINTETICO")));
  // A single quote inside a name makes the check report absence. It does not raise. The same holds
  // for fields and constraints below.
  QVERIFY(!dm_->Tabela_Existe(QStringLiteral("SCA_CFOP'SINTETICO")));
  QVERIFY(dm_->Campo_Existe(QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_ATIVO")));
  QVERIFY(!dm_->Campo_Existe(QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_'X")));
  QVERIFY(dm_->Constraint_Existe(QStringLiteral("PK_SCA_CFOPSINTETICO")));
  QVERIFY(!dm_->Constraint_Existe(QStringLiteral("O'NADA")));
  QVERIFY(dm_->Generator_Existe(QStringLiteral("GEN_CFA_PK_CFOPANALITICO")));
  // The generator lookup is case-sensitive: the same generator name in lower case is not found.
  QVERIFY(!dm_->Generator_Existe(QStringLiteral("gen_cfa_pk_cfopanalitico")));
}

void TstDmGeral::commitFailureRestartsAndReports() {
  // A unique index is built at commit time: duplicates make the commit itself fail.
  tdb_->Exec(QStringList{QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (1, 1)"),
                         QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (1, 1)")});
  // The CREATE runs uncommitted in TR_GERAL, so the failure only shows at FecharTransacaoIBX.
  QVERIFY(dm_->SelecaoIBX(
      QStringLiteral("CREATE UNIQUE INDEX IND_DUP ON SCA_MENU_DINAMICO (MSE_CODIGO_OPCAO)"), false,
      true));
  DialogWatch dialogs;
  // Exactly one box is expected, and the watcher closes it. Done confirms that it appeared.
  dialogs.Expect(DialogWatch::Close);
  QVERIFY(!dm_->FecharTransacaoIBX());
  QVERIFY(dialogs.Done());
  const QString shown = dialogs.FullTexts()[0];
  QVERIFY2(shown.startsWith(QStringLiteral("Erro ao tentar Fechar a Transação. ")),
           qPrintable(shown));
  // After the failed commit, TR_GERAL is active again. The index does not exist, so the failed
  // work was not kept.
  QVERIFY(dm_->TR_GERAL->Active());
  QVERIFY(!dm_->Constraint_Existe(QStringLiteral("IND_DUP")));
}

void TstDmGeral::commitTooManyVersions() {
  // Each committed ALTER makes a new table format; past 255 the commit is refused.
  tdb_->Exec(QStringLiteral("CREATE TABLE T_VERSOES (A INTEGER)"));
  QStringList alters;
  // 254 committed ALTERs, alternately adding and dropping column X, bring the table close to the
  // format limit.
  for (int i = 0; i < 254; ++i)
    alters << (i % 2 ? QStringLiteral("ALTER TABLE T_VERSOES DROP X")
                     : QStringLiteral("ALTER TABLE T_VERSOES ADD X INTEGER"));
  tdb_->Exec(alters);
  DialogWatch dialogs;  // no box
  QString error;
  // Each try adds a column and commits through the module. The loop stops at the first raised
  // Exception, or after four tries.
  for (int i = 0; i < 4 && error.isEmpty(); ++i) {
    try {
      dm_->SelecaoIBX(QStringLiteral("ALTER TABLE T_VERSOES ADD B%1 INTEGER").arg(i), false, true);
      dm_->FecharTransacaoIBX();
    } catch (const Exception& e) {
      error = e.Message();
    }
  }
  // Here the message is the bare code, with no Portuguese head, and no box is shown.
  QCOMPARE(error, QStringLiteral("TOO_MANY_VERSIONS"));
}

void TstDmGeral::executaSQLTR2FailureRollsBack() {
  // Both false arguments run the INSERT in TR2_GERAL and leave it uncommitted, so TR2_GERAL stays
  // active.
  QVERIFY(dm_->ExecutaSQLTR2(QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (2, 2)"), false,
                             false));
  QVERIFY(dm_->TR2_GERAL->Active());
  const QString bad = QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (NULL, 3)");
  try {
    // The server rejects the NULL key. With the third argument true, the module raises an
    // Exception whose message names transaction "2".
    dm_->ExecutaSQLTR2(bad, false, true);
    QFAIL("no error raised");
  } catch (const Exception& e) {
    QVERIFY2(e.Message().startsWith(
                 QStringLiteral("Erro ao realizar a seguinte instrução SQL na transação \"2\" : "
                                "\r\n\r\n\"") +
                 bad + QStringLiteral("\"\r\n\r\n")),
             qPrintable(e.Message()));
  }
  // After the failure TR2_GERAL is no longer active, and the outside count is 0. The earlier
  // uncommitted insert was discarded with it.
  QVERIFY(!dm_->TR2_GERAL->Active());
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_MENU_DINAMICO")),
           QStringLiteral("0"));
}

void TstDmGeral::serverDateAndAttachments() {
  const QDateTime server = dm_->Retorna_Data_Servidor();
  // The server clock must be within two minutes of the local one.
  QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 120);
  // The server's own system attachments count too, so compare with and without a second user.
  dm_->Existem_Usuarios_Conectados();
  // Existem_Usuarios_Conectados stores its count in lcin_Usuarios_Conectados.
  const int alone = dm_->lcin_Usuarios_Conectados;
  // The second attachment must stay alive in other until the comparison below.
  auto other = tdb_->Connect();
  QVERIFY(dm_->Existem_Usuarios_Conectados());
  QCOMPARE(dm_->lcin_Usuarios_Conectados, alone + 1);
}

void TstDmGeral::finalizarConexaoNeverConnected() {
  // Calling this on a module that never connected raises nothing.
  dm_->Finalizar_Conexao();
  QVERIFY(dm_->AbrirTransacaoIBX());
  // After a connection, Finalizar_Conexao both disconnects DB_GERAL and ends TR_GERAL.
  dm_->Finalizar_Conexao();
  QVERIFY(!dm_->DB_GERAL->Connected());
  QVERIFY(!dm_->TR_GERAL->Active());
}

void TstDmGeral::unreachableServerWarnsThenFails() {
  // Port 3050 on this host is kept closed, so the connection attempt is refused.
  const ClosedPort fechado(3050);
  // The path uses the host/port:file form that Retorna_Servidor_Caminho splits.
  dm_->glst_Caminho_BD = fechado.Host() + QStringLiteral("/3050:") + TestDatabase::Folder() +
                         QStringLiteral("/NADA.FDB");
  DialogWatch dialogs;
  dialogs.Expect(DialogWatch::Ok);
  // The module first shows the warning box, which the watcher answers with Ok, and then raises
  // EFirebirdError.
  QVERIFY_THROWS_EXCEPTION(EFirebirdError, dm_->AbrirTransacaoIBX());
  QVERIFY(dialogs.Done());
  const QString shown = dialogs.FullTexts()[0];
  // The warning names the host and the port, and ends with the question about restarting.
  QVERIFY2(shown.startsWith(QStringLiteral("ATENÇÃO. O Servidor Firebird ( %1 - Porta 3050 ) não "
                                           "está respondendo.\r\n\r\nO Nome ou IP do Servidor "
                                           "está Correto?\r\n")
                                .arg(fechado.Host())),
           qPrintable(shown));
  QVERIFY(shown.endsWith(QStringLiteral(
      "Já tentou reiniciar o Servidor e a Estação para uma nova tentativa de conexão?")));
}

void TstDmGeral::clientDataSetsStartPlainAfterClose() {
  // The rows are inserted as 2 and then 1, so the value 1 comes first only after sorting.
  tdb_->Exec(QStringList{QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (1, 2)"),
                         QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (1, 1)")});
  for (TClientDataSet* cds : {dm_->CDS_PESQUISA1, dm_->CDS_MANUTENCAO, dm_->CDS_PESQUISA2}) {
    cds->CommandText = QStringLiteral("SELECT MSE_CODIGO_OPCAO FROM SCA_MENU_DINAMICO");
    cds->Open();
    // Setting the index field names sorts the data set, so First lands on 1.
    cds->SetIndexFieldNames(QStringLiteral("MSE_CODIGO_OPCAO"));
    cds->First();
    QCOMPARE(cds->FieldByName(QStringLiteral("MSE_CODIGO_OPCAO")).AsInteger(), 1);
    cds->Close();
    // Close resets the sort and the filter, so each data set opens plain the next time.
    QVERIFY(cds->IndexFieldNames().isEmpty());
    QVERIFY(!cds->Filtered());
    QVERIFY(cds->Filter().isEmpty());
  }
}

QTEST_MAIN(TstDmGeral)
#include "tst_dmgeral.moc"
