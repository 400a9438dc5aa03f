// Time of the whole CFOP update (78 + 618 rows, one commit per row) against an isql-fb script
// that writes the same rows with one UPDATE or INSERT and one COMMIT per row, each on a fresh
// database in the state before the update, with forced writes. Ours runs twice: the bare loop,
// and the loop painting a progress bar and label per row as the window does. Prints the times
// and the ratios (ours / script).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Isql.h"
#include "OlderState.h"
#include "TestDatabase.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/AtualizacaoCFOP.h"
#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Win1252.h"

namespace {

const QStringList kAlteracoes = {
    QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO TYPE DOM_DESCRICAO_5000"),
    QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_ABREVIATURA TYPE DOM_DESCRICAO_500"),
    QStringLiteral("ALTER TABLE SCA_CFOPSINTETICO ALTER COLUMN CFS_DESCRICAO TYPE DOM_DESCRICAO_500")};

QString Caminho(const char* nome) {
  return QStringLiteral("127.0.0.1:/QUENAR_TESTS/BENCH_%1_%2.FDB")
      .arg(QString::fromLatin1(nome))
      .arg(QCoreApplication::applicationPid());
}

double NossoTempo(const QString& caminho, ContadoresAtualizacao& c,
                  const ProgressoAtualizacao& progresso) {
  TDM_GERAL dm;
  DM_GERAL = &dm;
  dm.glst_Caminho_BD = caminho;
  dm.DB_GERAL->Open();
  for (const QString& s : kAlteracoes) dm.SelecaoIBX(s, false, true);
  double ms = 0;
  {
    TDM_CFOPANALITICO analitico;
    analitico.SelecionarCFOPAnalitico(QString(), analitico.lcst_Campo_Codigo);
    analitico.Cadastrar_Alteracoes_CFOP_AnexoII();
    TDM_CFOPSINTETICO sintetico;
    sintetico.SelecionarCFOPSintetico(QString(), sintetico.lcst_Campo_Codigo);
    sintetico.Cadastrar_Alteracoes_CFOP_AnexoII();
    QElapsedTimer t;
    t.start();
    AtualizarCFOP(&sintetico, &analitico, c, progresso);
    ms = double(t.nsecsElapsed()) / 1e6;
  }
  dm.DB_GERAL->Close();
  DM_GERAL = nullptr;
  return ms;
}

QString Script(const OlderState& estado) {
  using namespace CfopRegras;
  const QSet<int> grupos(estado.gruposPresentes.begin(), estado.gruposPresentes.end());
  const QSet<int> detalhes(estado.analiticosPresentes.begin(), estado.analiticosPresentes.end());
  const QString agora = QStringLiteral("'2022-06-15', '1899-12-30 10:00:00'");
  QString s = QStringLiteral("SET NAMES WIN1252;\nSET AUTODDL OFF;\n");
  for (const QString& a : kAlteracoes) s += a + QStringLiteral(";\n");
  for (const CfopLinha& l : CfopTabela::Sinteticos()) {
    const QString cod = QString::number(l.codigo);
    const QString tipo = Literal(Retorna_Tipo_CFOP(cod)), oper = Literal(Retorna_Operacao_CFOP(cod));
    const QString titulo = Literal(Normalizar_Aspas(l.Descricao()));
    if (grupos.contains(l.codigo))
      s += QStringLiteral("UPDATE SCA_CFOPSINTETICO SET CFS_DESCRICAO = %1, CFS_TIPO_CFOP = %2, "
                          "CFS_OPERACAO = %3, CFS_DT_ALTERACAO = '2022-06-15', CFS_HR_ALTERACAO "
                          "= '1899-12-30 10:00:00' WHERE CFS_CODIGO = '%4';\n")
               .arg(titulo, tipo, oper, cod);
    else
      s += QStringLiteral("INSERT INTO SCA_CFOPSINTETICO (CFS_PK_CFOPSINTETICO, CFS_CODIGO, "
                          "CFS_CODIGO_PAI, CFS_DESCRICAO, CFS_PRIMEIRO_DIGITO, CFS_OPERACAO, "
                          "CFS_TIPO_CFOP, CFS_CODIGO_USUARIO_INC, CFS_DT_INCLUSAO, "
                          "CFS_HR_INCLUSAO) SELECT GEN_ID(GEN_CFS_PK_CFOPSINTETICO, 1), '%1', "
                          "CFS_PK_CFOPSINTETICO, %2, %3, %4, %5, 0, %6 FROM SCA_CFOPSINTETICO "
                          "WHERE CFS_CODIGO = '%7';\n")
               .arg(cod, titulo, cod.left(1), oper, tipo, agora, cod.left(1) + "000");
    s += QStringLiteral("COMMIT;\n");
  }
  for (const CfopLinha& l : CfopTabela::Analiticos()) {
    const QString cod = QString::number(l.codigo);
    const QString tipo = Literal(Retorna_Tipo_CFOP(cod)), oper = Literal(Retorna_Operacao_CFOP(cod));
    const QString titulo = Literal(Normalizar_Aspas(l.Descricao()));
    const QString nota = Literal(Normalizar_Aspas(l.DescricaoCompleta()));
    if (detalhes.contains(l.codigo))
      s += QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ABREVIATURA = %1, CFA_DESCRICAO = %2, "
                          "CFA_TIPO_CFOP = %3, CFA_OPERACAO = %4, CFA_COFINS_FEDERAL = "
                          "CFA_PIS_FEDERAL, CFA_DT_ALTERACAO = '2022-06-15', CFA_HR_ALTERACAO = "
                          "'1899-12-30 10:00:00' WHERE CFA_CODIGO = '%5';\n")
               .arg(titulo, nota, tipo, oper, cod);
    else
      s += QStringLiteral("INSERT INTO SCA_CFOPANALITICO (CFA_PK_CFOPANALITICO, CFA_CODIGO, "
                          "CFA_CODIGO_CFOPSINTETICO, CFA_ABREVIATURA, CFA_DESCRICAO, CFA_ATIVO, "
                          "CFA_PRIMEIRO_DIGITO, CFA_TIPO_CFOP, CFA_OPERACAO, "
                          "CFA_CODIGO_USUARIO_INC, CFA_DT_INCLUSAO, CFA_HR_INCLUSAO, "
                          "CFA_NAO_GERA_FINANCEIRO, CFA_INDUSTRIALIZACAO) SELECT "
                          "GEN_ID(GEN_CFA_PK_CFOPANALITICO, 1), '%1', CFS_PK_CFOPSINTETICO, %2, "
                          "%3, 'N', %4, %5, %6, 0, %7, 'N', 'S' FROM SCA_CFOPSINTETICO WHERE "
                          "CFS_CODIGO = '%8';\n")
               .arg(cod, titulo, nota, cod.left(1), tipo, oper, agora, cod.left(2) + "00");
    s += QStringLiteral("COMMIT;\n");
  }
  return s;
}

double TempoScript(const QString& caminho, const OlderState& estado) {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("atualizacao.sql")));
  if (!f.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("cannot write the script"));
  f.write(Win1252::Encode(Script(estado)));
  f.close();
  return RodarIsql(caminho, f.fileName(), 600000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window's progress panel: painted at once for every row.
  QWidget painel;
  painel.resize(600, 40);
  QLabel rotulo(&painel);
  rotulo.setGeometry(0, 0, 600, 18);
  QProgressBar barra(&painel);
  barra.setGeometry(0, 20, 600, 18);
  painel.show();
  const ProgressoAtualizacao pintar = [&](int linha, int linhas, const QString& codigo) {
    barra.setRange(0, linhas);
    barra.setValue(linha);
    rotulo.setText(QStringLiteral("%1 de %2 — CFOP %3").arg(linha).arg(linhas).arg(codigo));
    painel.repaint();
  };
  try {
    // Alternating rounds on fresh databases; the medians are reported.
    constexpr int kRodadas = 3;
    std::vector<double> nossos, pintados, scripts;
    ContadoresAtualizacao c;
    for (int i = 0; i < kRodadas; ++i) {
      OlderState estado;
      {
        TestDatabase db(Caminho("NOSSO"), true, true);
        estado = SeedOlderState(db.Path());
        c = ContadoresAtualizacao{};
        nossos.push_back(NossoTempo(db.Path(), c, {}));
      }
      {
        TestDatabase db(Caminho("PINTADO"), true, true);
        SeedOlderState(db.Path());
        c = ContadoresAtualizacao{};
        pintados.push_back(NossoTempo(db.Path(), c, pintar));
      }
      {
        TestDatabase db(Caminho("SCRIPT"), true, true);
        SeedOlderState(db.Path());
        scripts.push_back(TempoScript(db.Path(), estado));
      }
    }
    std::sort(nossos.begin(), nossos.end());
    std::sort(pintados.begin(), pintados.end());
    std::sort(scripts.begin(), scripts.end());
    const double nosso = nossos[kRodadas / 2], pintado = pintados[kRodadas / 2],
                 script = scripts[kRodadas / 2];
    std::printf("rows: %d (included %d, altered %d, errors %d)\n", c.total, c.incluidos,
                c.alterados, c.erros);
    std::printf("update, ours (median of %d):           %8.1f ms\n", kRodadas, nosso);
    std::printf("update, ours with progress (median):   %8.1f ms\n", pintado);
    std::printf("update, isql-fb script (median of %d): %8.1f ms\n", kRodadas, script);
    std::printf("ratio ours / script:                    %8.2f\n", nosso / script);
    std::printf("ratio ours with progress / script:      %8.2f\n", pintado / script);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
