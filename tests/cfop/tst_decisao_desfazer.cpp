// What the undo does with one code of a journal, decided without a server.

#include <QTest>

#include "cfop/DecisaoDesfazer.h"

using namespace Diario;

// Lets QTest::addColumn and QFETCH carry the decision kind as a column type.
Q_DECLARE_METATYPE(DecisaoDesfazer::Tipo)

namespace {

// A detail code 5102 the run altered: the title and the note were "velho"/"nota velha", the
// run wrote "novo"/"nota nova" stamped 2026-12-13 10:00:00.0000.
Registro Antes(const QString& acao) {
  Registro a;
  a.situacao = kAntes;
  a.tabela = Analitico().nome;
  a.acao = acao;
  a.codigo = QStringLiteral("5102");
  // Only an altered row gets key 7 and previous values. An included row keeps `anterior` as the
  // Registro constructor left it, because it had no earlier state.
  if (acao == kAlterado) {
    a.chave = 7;
    a.anterior[Descricao] = QStringLiteral("velho");
    a.anterior[DescricaoCompleta] = QStringLiteral("nota velha");
    a.anterior[Tipo] = QStringLiteral("DE");
    a.anterior[Operacao] = QStringLiteral("S");
    a.anterior[Cofins] = QStringLiteral("N");
  }
  a.novo[Descricao] = QStringLiteral("novo");
  a.novo[DescricaoCompleta] = QStringLiteral("nota nova");
  a.novo[Tipo] = QStringLiteral("DE");
  a.novo[Operacao] = QStringLiteral("S");
  a.novo[Cofins] = QStringLiteral("N");
  return a;
}

// Copies the before line and adds the run's user, date and time stamps. An altered row gets them
// in the alteration columns, an included row in the inclusion columns.
Registro Escrito(const Registro& antes, const QString& situacao, const QString& hora) {
  Registro r = antes;
  r.situacao = situacao;
  const bool alterado = antes.acao == kAlterado;
  r.novo[alterado ? UsuarioAlt : UsuarioInc] = QStringLiteral("0");
  r.novo[alterado ? DataAlt : DataInc] = QStringLiteral("2026-12-13");
  r.novo[alterado ? HoraAlt : HoraInc] = hora;
  // Only a recorded inclusion gets key 9; the sent line and other outcomes keep whatever key Antes
  // set, which for inclusions is none.
  if (situacao == kGravado && !alterado) r.chave = 9;
  return r;
}

// Builds the row as the database would return it now. For each field the detail table has (t.Tem),
// it maps the column name to the value in `novo`, then adds CFA_ATIVO as "N".
EntradaDesfazer::Linha Linha(const Registro& valores, int chave) {
  EntradaDesfazer::Linha l;
  l.chave = chave;
  l.codigo = valores.codigo;
  const Tabela& t = Analitico();
  for (int i = 0; i < kCampos; ++i)
    if (t.Tem(i)) l.colunas.insert(t.colunas[std::size_t(i)], valores.novo[std::size_t(i)]);
  l.colunas.insert(QStringLiteral("CFA_ATIVO"), QStringLiteral("N"));
  return l;
}

// kHora falls inside the run window that the tests set (09:59 to 10:01). kMaisTarde is five
// minutes later, past the window's end, and so marks a write by some later run.
const QString kHora = QStringLiteral("10:00:00.0000");
const QString kMaisTarde = QStringLiteral("10:05:00.0000");

}  // namespace

// Table-driven checks of Decidir. Each case sets the action, which journal lines exist (sent line,
// outcome line), what the row looks like now, and an optional column changed by another program;
// it then expects one decision kind and its exact reason.
class TstDecisaoDesfazer : public QObject {
  Q_OBJECT
 private slots:
  void decidir_data() {
    QTest::addColumn<QString>("acao");
    QTest::addColumn<QString>("situacao");  // the outcome line ("" none)
    QTest::addColumn<bool>("enviado");      // a line before the request
    QTest::addColumn<QString>("agora");     // the row now: escrito, antes, outro, mais tarde, sem
    QTest::addColumn<QString>("mudanca");   // a column another program changed ("" none)
    QTest::addColumn<DecisaoDesfazer::Tipo>("tipo");
    // Every Deixar row expects a reason naming a column or state; every other row expects an empty
    // reason.
    QTest::addColumn<QString>("motivo");
    using D = DecisaoDesfazer;
    const QString alt = kAlterado, inc = kIncluido;
    QTest::newRow("altered, written, untouched since") << alt << kGravado << true << "escrito"
                                                       << "" << D::Restaurar << "";
    QTest::newRow("altered, written, title changed since")
        << alt << kGravado << true << "escrito"
        << "CFA_ABREVIATURA" << D::Deixar << "alterado depois da atualização (CFA_ABREVIATURA)";
    // CFA_ATIVO is not one of the columns the run wrote on an altered row, so a later change to it
    // alone still leads to Restaurar.
    QTest::newRow("altered, written, flag changed since: not the run's column")
        << alt << kGravado << true << "escrito"
        << "CFA_ATIVO" << D::Restaurar << "";
    // The row's alteration time is kMaisTarde, outside the run window, so the reason names
    // CFA_HR_ALTERACAO.
    QTest::newRow("altered, rewritten by a later run")
        << alt << kGravado << true << "mais tarde"
        << "" << D::Deixar << "alterado depois da atualização (CFA_HR_ALTERACAO)";
    // The row already holds its previous values, so there is nothing to give back.
    QTest::newRow("altered, written, given back already") << alt << kGravado << true << "antes"
                                                          << "" << D::SemAlteracao << "";
    QTest::newRow("altered, refused") << alt << kErro << true << "antes"
                                      << "" << D::SemAlteracao << "";
    // Neither a sent line nor an outcome exists, so the request never went out. Even a row stamped
    // later counts as no change, not Deixar.
    QTest::newRow("altered, never reached") << alt << "" << false << "mais tarde"
                                            << "" << D::SemAlteracao << "";
    // A sent line with no outcome: the current row decides. The run's own stamp means the write
    // was committed.
    QTest::newRow("altered, killed on its way, committed") << alt << "" << true << "escrito"
                                                           << "" << D::Restaurar << "";
    QTest::newRow("altered, killed on its way, not committed") << alt << "" << true << "antes"
                                                               << "" << D::SemAlteracao << "";
    QTest::newRow("altered, killed on its way, then a later run")
        << alt << "" << true << "mais tarde"
        << "" << D::Deixar << "alterado depois da atualização (CFA_HR_ALTERACAO)";
    // An uncertain outcome is settled in the same way, by whether the row carries the run's stamp.
    QTest::newRow("altered, answer lost, committed") << alt << kIncerto << true << "escrito"
                                                     << "" << D::Restaurar << "";
    // With "sem", e.atual stays empty. An altered row that vanished is left alone and reported.
    QTest::newRow("altered, row gone") << alt << kGravado << true << "sem"
                                       << "" << D::Deixar << "o registro não existe mais";
    QTest::newRow("included, written, untouched") << inc << kGravado << true << "escrito"
                                                  << "" << D::Excluir << "";
    // For inclusions, CFA_ATIVO is in the inclusion list with "N". A different value counts as a
    // later change even though no stamp moved.
    QTest::newRow("included, flag changed without a stamp")
        << inc << kGravado << true << "escrito"
        << "CFA_ATIVO" << D::Deixar << "alterado depois da atualização (CFA_ATIVO)";
    QTest::newRow("included, altered since")
        << inc << kGravado << true << "escrito"
        << "CFA_DT_ALTERACAO" << D::Deixar << "alterado depois da atualização (CFA_DT_ALTERACAO)";
    // Unlike an altered row, an included row that is gone already matches what the undo would do.
    QTest::newRow("included, deleted since") << inc << kGravado << true << "sem"
                                             << "" << D::SemAlteracao << "";
    QTest::newRow("included, killed on its way, committed") << inc << "" << true << "escrito"
                                                            << "" << D::Excluir << "";
    QTest::newRow("included, killed on its way, not committed") << inc << "" << true << "sem"
                                                                << "" << D::SemAlteracao << "";
    // The inclusion stamp is kMaisTarde, so the row belongs to a later run and is not deleted.
    QTest::newRow("included, killed, a later run included it")
        << inc << "" << true << "mais tarde"
        << "" << D::Deixar << "não foi incluído por esta atualização";
    QTest::newRow("included, not done (no group)") << inc << kNaoGravado << false << "sem"
                                                   << "" << D::SemAlteracao << "";
  }
  void decidir() {
    QFETCH(QString, acao);
    QFETCH(QString, situacao);
    QFETCH(bool, enviado);
    QFETCH(QString, agora);
    QFETCH(QString, mudanca);
    QFETCH(DecisaoDesfazer::Tipo, tipo);
    QFETCH(QString, motivo);
    const Registro antes = Antes(acao);
    // The line written just before the request carries the same stamps as a successful write.
    const Registro linhaEnviada = Escrito(antes, kEnviado, kHora);
    // Built as written, then given the case's outcome, so error and uncertain lines still carry
    // the run's stamps.
    Registro resultado = Escrito(antes, kGravado, kHora);
    resultado.situacao = situacao;
    EntradaDesfazer e;
    e.antes = &antes;
    // An empty situacao means the journal has no outcome line for this code at all.
    e.resultado = situacao.isEmpty() ? nullptr : &resultado;
    e.enviado = enviado ? &linhaEnviada : nullptr;
    // The window brackets kHora (10:00) but not kMaisTarde (10:05).
    e.inicio = QDateTime(QDate(2026, 12, 13), QTime(9, 59));
    e.fim = QDateTime(QDate(2026, 12, 13), QTime(10, 1));
    // Matches the keys that Antes and Escrito set: 7 for altered rows and 9 for included rows.
    const int chave = acao == kAlterado ? 7 : 9;
    // Only "escrito", "mais tarde" and "antes" build a current row; "sem" leaves e.atual empty,
    // meaning the row no longer exists.
    if (agora == QLatin1String("escrito")) e.atual = Linha(resultado, chave);
    if (agora == QLatin1String("mais tarde"))
      e.atual = Linha(Escrito(antes, kGravado, kMaisTarde), chave);
    if (agora == QLatin1String("antes")) {
      Registro a = antes;
      // Replacing `novo` with the previous values makes Linha rebuild the row as it was before the
      // run.
      a.novo = antes.anterior;
      e.atual = Linha(a, chave);
    }
    // The inserted value is one no helper writes, so it differs from what the run recorded for
    // that column; nothing is inserted when there is no current row.
    if (e.atual && !mudanca.isEmpty())
      e.atual->colunas.insert(mudanca, QStringLiteral("2026-12-14"));
    // For inclusions, records what the run inserted beyond the stamped fields: CFA_ABREVIATURA
    // with the new title and CFA_ATIVO as "N". These are the values a later change is compared
    // against.
    if (acao == kIncluido)
      for (const QString& c : {QStringLiteral("CFA_ABREVIATURA"), QStringLiteral("CFA_ATIVO")})
        e.inclusao.push_back({c, c == QLatin1String("CFA_ATIVO") ? Valor(QStringLiteral("N"))
                                                                 : antes.novo[Descricao]});
    const DecisaoDesfazer d = Decidir(e);
    QCOMPARE(d.tipo, tipo);
    QCOMPARE(d.motivo, motivo);
  }

  // Journals without a line before each request: the row after the last outcome may have
  // been written, and only a stamp from inside the run's time counts as the run's.
  void semLinhaAntesDoPedido_data() {
    QTest::addColumn<QString>("hora");
    QTest::addColumn<bool>("emVoo");
    QTest::addColumn<DecisaoDesfazer::Tipo>("tipo");
    // emVoo marks this entry as the row that was in flight when the journal ended; the row's stamp
    // decides whether it is the run's.
    QTest::newRow("in flight, stamped during the run")
        << kHora << true << DecisaoDesfazer::Restaurar;
    QTest::newRow("in flight, stamped after it") << kMaisTarde << true << DecisaoDesfazer::Deixar;
    // Even with the run's stamp, a row not in flight and without journal lines counts as no
    // change.
    QTest::newRow("not the row in flight") << kHora << false << DecisaoDesfazer::SemAlteracao;
  }
  void semLinhaAntesDoPedido() {
    QFETCH(QString, hora);
    QFETCH(bool, emVoo);
    QFETCH(DecisaoDesfazer::Tipo, tipo);
    const Registro antes = Antes(kAlterado);
    EntradaDesfazer e;
    e.antes = &antes;
    e.emVoo = emVoo;
    e.inicio = QDateTime(QDate(2026, 12, 13), QTime(9, 59));
    e.fim = QDateTime(QDate(2026, 12, 13), QTime(10, 1));
    // Neither a sent line nor an outcome is given; only emVoo and the stamp differ between cases.
    e.atual = Linha(Escrito(antes, kGravado, hora), 7);
    QCOMPARE(Decidir(e).tipo, tipo);
  }
};

// Generates main without creating any application object.
QTEST_APPLESS_MAIN(TstDecisaoDesfazer)
#include "tst_decisao_desfazer.moc"
