// The update's writes when the link to the server fails or another workstation changes a row:
// what is in the database afterwards, and what the notice says about it.

#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>

#include "JanelaTeste.h"
#include "OlderState.h"
#include "TcpRelay.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "cfop/AtualizacaoCFOP.h"
#include "cfop/DesfazerCFOP.h"
#include "cfop/SessaoAtualizacao.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"

namespace {

const QString kFalhaAtualizacao =
    QStringLiteral("Ocorreu um erro no processo de atualização do CFOP.");

// Everything written to the process's stderr while it lives (the notices, in this mode).
class Stderr {
 public:
  Stderr() {
    arquivo_.open();
    std::fflush(stderr);
    antigo_ = dup(2);
    dup2(arquivo_.handle(), 2);
  }
  ~Stderr() { Texto(); }
  QString Texto() {
    if (antigo_ >= 0) {
      std::fflush(stderr);
      dup2(antigo_, 2);
      close(antigo_);
      antigo_ = -1;
    }
    arquivo_.seek(0);
    return QString::fromUtf8(arquivo_.readAll());
  }

 private:
  QTemporaryFile arquivo_;
  int antigo_ = -1;
};

QString PeloRelay(const QString& caminho, const TcpRelay& relay) {
  QString c = caminho;
  return c.replace(QStringLiteral("127.0.0.1:"), QStringLiteral("127.0.0.1/%1:").arg(relay.Port()));
}

// Rows the run wrote: present rows carrying an alteration date, and included rows.
int Escritos(TestDatabase& banco, const OlderState& antes) {
  const auto n = [&banco](const char* sql) { return banco.Scalar(QLatin1String(sql)).toInt(); };
  return n("SELECT COUNT(*) FROM SCA_CFOPSINTETICO WHERE CFS_DT_ALTERACAO IS NOT NULL") +
         n("SELECT COUNT(*) FROM SCA_CFOPANALITICO WHERE CFA_DT_ALTERACAO IS NOT NULL") +
         n("SELECT COUNT(*) FROM SCA_CFOPSINTETICO") - int(antes.gruposPresentes.size()) +
         n("SELECT COUNT(*) FROM SCA_CFOPANALITICO") - int(antes.analiticosPresentes.size());
}

bool Escrito(TestDatabase& banco, int analitico) {
  return banco
             .Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_CFOPANALITICO WHERE CFA_CODIGO = "
                                    "'%1' AND CFA_DT_ALTERACAO IS NOT NULL")
                         .arg(analitico))
             .toInt() == 1;
}

// Every row holds either what it held before or all of what the update writes.
void SemLinhasPelaMetade(const QMap<QString, QString>& original,
                         const QMap<QString, QString>& esperado,
                         const QMap<QString, QString>& agora) {
  for (auto it = esperado.cbegin(); it != esperado.cend(); ++it) {
    const QString valor = agora.value(it.key());
    const QString textos = it.key().startsWith(u'S') ? valor : valor.section(u'|', 0, 1);
    QVERIFY2(valor == original.value(it.key()) || textos == it.value(), qPrintable(it.key()));
  }
}

enum class Falha { RespostaPerdida, CorteAposResposta, LinkSilencioso };

}  // namespace

Q_DECLARE_METATYPE(Falha)

class TstEscrita : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));
    Clock::SetNow(QDateTime(QDate(2022, 9, 1), QTime(10, 0)));
    SetNoticesToStderr(true);
  }

  // The link fails while a detail row is written; rows are written one request each, so the
  // request in flight is the row's commit: the notice cannot say the row was not written.
  void falhaNaEscrita_data() {
    QTest::addColumn<Falha>("falha");
    QTest::newRow("the row's answer is lost") << Falha::RespostaPerdida;
    QTest::newRow("cut right after the previous row's answer") << Falha::CorteAposResposta;
    QTest::newRow("the link goes silent") << Falha::LinkSilencioso;
  }
  void falhaNaEscrita() {
    QFETCH(Falha, falha);
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const int alvo = antes.analiticosPresentes.at(antes.analiticosPresentes.size() / 2);
    const int anterior = antes.analiticosPresentes.at(antes.analiticosPresentes.size() / 2 - 1);
    const QMap<QString, QString> original = Conteudo(banco);
    TcpRelay relay;
    if (falha == Falha::LinkSilencioso) qputenv("QUENAR_LIMITE_RESPOSTA", "2");
    TestEnvironment ambiente(PeloRelay(banco.Path(), relay));
    qunsetenv("QUENAR_LIMITE_RESPOSTA");
    if (falha == Falha::LinkSilencioso) QCOMPARE(DM_GERAL->DB_GERAL->RequestTimeoutMs, 2000);
    SetExitCode(kSaidaNormal);
    Tfrm_Altera_CFOP janela;
    const QMap<QString, QString> esperado = Esperado(janela);
    const QString codigo = FormatFloat(QStringLiteral("###,##0"), alvo);
    QElapsedTimer relogio;
    connect(&janela, &Tfrm_Altera_CFOP::progressoPintado, &janela, [&](int, int, const QString& c) {
      if (c != codigo) return;
      relogio.start();
      if (falha == Falha::RespostaPerdida) relay.DropNextReplyAndCut();
      if (falha == Falha::CorteAposResposta) relay.Cut();
      if (falha == Falha::LinkSilencioso) relay.Freeze();
    });
    ContadoresAtualizacao contadores;
    Stderr erros;
    QVERIFY(!janela.Atualizar(contadores));
    const qint64 ms = relogio.elapsed();
    const QString aviso = erros.Texto();
    QCOMPARE(ExitCode(), kSaidaFalhaAtualizacao);
    if (falha == Falha::LinkSilencioso) {
      QVERIFY2(ms < 10000, qPrintable(QString::number(ms)));
      QVERIFY(aviso.contains(QStringLiteral("O servidor não respondeu em 2 s")));
    }
    QVERIFY(aviso.contains(kFalhaAtualizacao));
    QVERIFY2(aviso.contains(
                 QStringLiteral(
                     "A conexão com o banco de dados foi perdida enquanto o CFOP %1 era gravado na "
                     "tabela SCA_CFOPANALITICO: ele pode ou não ter sido gravado.")
                     .arg(codigo)),
             qPrintable(aviso));
    QVERIFY(aviso.contains(QStringLiteral("Execute a atualização novamente para completá-la.")));
    QVERIFY(!aviso.contains(QStringLiteral("e os seguintes não foram alterados")));

    // The answered rows are in the database; the one whose answer was lost too, since the
    // server committed it before answering. Gravados counts only the answered ones.
    QVERIFY(Escrito(banco, anterior));
    const bool alvoEscrito = Escrito(banco, alvo);
    QCOMPARE(alvoEscrito, falha == Falha::RespostaPerdida);
    const int confirmados = Escritos(banco, antes) - (alvoEscrito ? 1 : 0);
    QCOMPARE(contadores.incluidos + contadores.alterados, confirmados);
    QVERIFY2(aviso.contains(QStringLiteral("Gravados antes da interrupção: %1 ")
                                .arg(FormatFloat(QStringLiteral("###,##0"), confirmados))),
             qPrintable(aviso));
    SemLinhasPelaMetade(original, esperado, Conteudo(banco));
  }

  // The first row's answer is lost: the column changes, committed before it, are in; the row
  // may or may not be, and nothing is counted as written.
  void respostaDaPrimeiraLinhaPerdida() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    TcpRelay relay;
    TestEnvironment ambiente(PeloRelay(banco.Path(), relay));
    SetExitCode(kSaidaNormal);
    Tfrm_Altera_CFOP janela;
    connect(&janela, &Tfrm_Altera_CFOP::progressoPintado, &janela, [&](int linha, int, auto) {
      if (linha == 1) relay.DropNextReplyAndCut();
    });
    ContadoresAtualizacao contadores;
    Stderr erros;
    QVERIFY(!janela.Atualizar(contadores));
    const QString aviso = erros.Texto();
    QCOMPARE(ExitCode(), kSaidaFalhaAtualizacao);
    QVERIFY2(aviso.contains(QStringLiteral("enquanto o CFOP 1.000 era gravado na tabela "
                                           "SCA_CFOPSINTETICO: ele pode ou não ter sido gravado")),
             qPrintable(aviso));
    QVERIFY(aviso.contains(QStringLiteral("Gravados antes da interrupção: 0 ")));
    QCOMPARE(contadores.incluidos + contadores.alterados, 0);
    QVERIFY(Escritos(banco, antes) <= 1);
    QCOMPARE(
        LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_DESCRICAO")),
        5000);
  }

  // Another workstation changes a row after the window loaded it: the run reads the tables
  // again once it holds them, so that change is the before-image the journal keeps, and the
  // row gets the amendment.
  void alteracaoAntesDaReserva() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const int alvo = antes.analiticosPresentes.at(antes.analiticosPresentes.size() / 2);
    TestEnvironment ambiente(banco.Path());
    SetExitCode(kSaidaNormal);
    Tfrm_Altera_CFOP janela;
    banco.Exec(QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ABREVIATURA = 'OUTRA ESTACAO' "
                              "WHERE CFA_CODIGO = '%1'")
                   .arg(alvo));
    ContadoresAtualizacao contadores;
    QVERIFY(janela.Atualizar(contadores));
    QCOMPARE(ExitCode(), kSaidaNormal);
    QCOMPARE(Escritos(banco, antes), 696);
    QFile diario(janela.CaminhoDiario());
    QVERIFY(diario.open(QIODevice::ReadOnly));
    const QString texto = QString::fromLatin1(diario.readAll());
    QVERIFY(texto.contains(QStringLiteral(";%1;OUTRA ESTACAO;").arg(alvo)));
  }

  // On an empty suite every code is included: each top group is its own parent, each group
  // hangs from its top group and each detail code from its group.
  void tudoIncluido() {
    TestDatabase banco;
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    ContadoresAtualizacao contadores;
    QVERIFY(janela.Atualizar(contadores));
    QCOMPARE(contadores.incluidos, 696);
    QCOMPARE(banco.Scalar(QStringLiteral(
                 "SELECT COUNT(*) FROM SCA_CFOPSINTETICO S JOIN SCA_CFOPSINTETICO P ON "
                 "P.CFS_PK_CFOPSINTETICO = S.CFS_CODIGO_PAI WHERE P.CFS_CODIGO = "
                 "SUBSTRING(S.CFS_CODIGO FROM 1 FOR 1) || '000'")),
             QStringLiteral("78"));
    QCOMPARE(banco.Scalar(QStringLiteral(
                 "SELECT COUNT(*) FROM SCA_CFOPANALITICO A JOIN SCA_CFOPSINTETICO G ON "
                 "G.CFS_PK_CFOPSINTETICO = A.CFA_CODIGO_CFOPSINTETICO WHERE G.CFS_CODIGO = "
                 "SUBSTRING(A.CFA_CODIGO FROM 1 FOR 2) || '00'")),
             QStringLiteral("618"));
  }

  // While a run holds the tables another workstation's change of a CFOP row is refused at
  // once, and the run goes on to its end.
  void outraEstacaoDuranteAtualizacao() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    TestEnvironment ambiente(banco.Path());
    SetExitCode(kSaidaNormal);
    Tfrm_Altera_CFOP janela;
    TestDatabase::Connection outra = banco.Connect();
    QString recusa;
    connect(&janela, &Tfrm_Altera_CFOP::progressoPintado, &janela, [&](int linha, int, auto) {
      if (linha != 100) return;
      outra.q->SetSQL(QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ATIVO = 'N' WHERE "
                                     "CFA_CODIGO = '%1'")
                          .arg(antes.analiticosPresentes.last()));
      try {
        outra.q->ExecSQL();
      } catch (const EFirebirdError& e) {
        recusa = e.Message();
      }
    });
    ContadoresAtualizacao contadores;
    QVERIFY(janela.Atualizar(contadores));
    outra.tr->Rollback();
    outra.db->Close();
    QVERIFY2(recusa.contains(QStringLiteral("lock conflict")), qPrintable(recusa));
    QCOMPARE(contadores.total, 696);
    QCOMPARE(contadores.erros, 0);
    QCOMPARE(Escritos(banco, antes), 696);
  }

  // The undo loses its link: it stops at once, the row in flight may or may not have been
  // given back, the rest were not tried, and a second undo completes it.
  void desfazerSemConexao_data() {
    QTest::addColumn<Falha>("falha");
    QTest::newRow("the row's answer is lost") << Falha::RespostaPerdida;
    QTest::newRow("the link goes silent") << Falha::LinkSilencioso;
  }
  void desfazerSemConexao() {
    QFETCH(Falha, falha);
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QMap<QString, QString> original = Conteudo(banco);
    TcpRelay relay;
    QTemporaryDir pasta;
    QString diario;
    {
      TestEnvironment ambiente(banco.Path());
      SessaoAtualizacao::Conectar();
      SessaoAtualizacao sessao;
      const ResultadoAtualizacao r = sessao.Gravar({}, pasta.path());
      QVERIFY(r.concluida);
      diario = r.diario;
    }
    if (falha == Falha::LinkSilencioso) qputenv("QUENAR_LIMITE_RESPOSTA", "2");
    auto ambiente = std::make_unique<TestEnvironment>(PeloRelay(banco.Path(), relay));
    qunsetenv("QUENAR_LIMITE_RESPOSTA");
    SessaoAtualizacao::Conectar();
    QElapsedTimer relogio;
    const ResultadoDesfazer d =
        DesfazerCFOP(diario, pasta.path(), [&](int linha, int, const QString&) {
          if (linha != 300) return;
          relogio.start();
          if (falha == Falha::RespostaPerdida) relay.DropNextReplyAndCut();
          if (falha == Falha::LinkSilencioso) relay.Freeze();
        });
    QCOMPARE(d.saida, kSaidaFalhaAtualizacao);
    if (falha == Falha::LinkSilencioso)
      QVERIFY2(relogio.elapsed() < 10000, qPrintable(QString::number(relogio.elapsed())));
    QVERIFY2(d.incerto.contains(QStringLiteral("pode ou não ter sido")), qPrintable(d.incerto));
    QCOMPARE(d.naoTentados.size(), 696 - 300);
    QCOMPARE(d.restaurados + d.excluidos, 299);
    QVERIFY(d.falha.contains(QStringLiteral("Execute o desfazer novamente")));
    QVERIFY(d.deixados.isEmpty());

    DM_GERAL->DB_GERAL->ForceClose();
    ambiente.reset();
    TestEnvironment direto(banco.Path());
    SessaoAtualizacao::Conectar();
    const ResultadoDesfazer outra = DesfazerCFOP(diario, pasta.path());
    QVERIFY2(outra.saida == kSaidaNormal, qPrintable(outra.falha + TextoResumoDesfazer(outra)));
    QCOMPARE(Conteudo(banco), original);
  }
};

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TstEscrita teste;
  return QTest::qExec(&teste, argc, argv);
}

#include "tst_escrita.moc"
