/*
 * Builds the texts and counters of a CFOP update run: the exception raised when a CFOP cannot be
 * written, the notice for CFOP tables held by others, and the closing summary. EFalhaAtualizacao
 * composes its message at construction through DetalhesFalha, which picks one of three layouts by
 * the kind of failure. TabelaEmUso pulls the CFOP table name out of a server message, and
 * AvisoTabelasEmUso turns that name into the in-use notice. ClassificarResultado adds each row's
 * result letter to the counters that TextoResumo and the failure text show.
 */
#include "cfop/AtualizacaoCFOP.h"

#include <QRegularExpression>

#include "assistant/sca_AgenteErro.h"
#include "platform/FormatSettings.h"

namespace {

const QString kQuebra = QStringLiteral("\r\n");
// A FormatFloat pattern for whole counts with thousands grouping.
const QString kNumero = QStringLiteral("###,##0");

// The user's message from the error table, when it says more than the server's text.
QString MensagemUsuario(const QString& causa) {
  const TTraducaoErro t = Traduzir_Erro(causa);
  // The result is empty when no row matched, when the row's text is blank, or when it only repeats
  // the cause, so the notice never says the same thing twice.
  if (t.Linha == 0 || t.MensagemUsuario.trimmed().isEmpty() || t.MensagemUsuario == causa)
    return {};
  return t.MensagemUsuario.trimmed() + kQuebra + kQuebra;
}

// Every part of the notice's details is built here: the user's message first, then the
// code, the table, the database's own words and what was written before.
QString DetalhesFalha(const QString& codigo, const QString& tabela, const QString& causa,
                      const ContadoresAtualizacao& antes, TipoFalha tipo) {
  // Tables in use get their own notice. It names the table found in the cause, or the table passed
  // in when none is found.
  if (tipo == TipoFalha::TabelasEmUso) {
    const QString emUso = TabelaEmUso(causa);
    return AvisoTabelasEmUso(emUso.isEmpty() ? tabela : emUso, causa, EmUsoPor::OutraConexao);
  }
  // For example, 1200 included and 34 altered show a total of 1234, then 1200 and 34, each grouped
  // with the thousands separator of the format settings.
  const QString gravados =
      QStringLiteral("Gravados antes da interrupção: %1 (%2 incluídos, %3 alterados).")
          .arg(FormatFloat(kNumero, antes.incluidos + antes.alterados),
               FormatFloat(kNumero, antes.incluidos), FormatFloat(kNumero, antes.alterados));
  const QString banco = QStringLiteral("Mensagem do banco de dados:") + kQuebra + causa;
  // When the connection drops during a write, the notice says the CFOP may or may not have been
  // written and asks for the update to be run again.
  if (tipo == TipoFalha::Desconhecida)
    return QStringLiteral(
               "A conexão com o banco de dados foi perdida enquanto o CFOP %1 era gravado na "
               "tabela %2: ele pode ou não ter sido gravado.")
               .arg(codigo, tabela) +
           kQuebra + kQuebra + banco + kQuebra + kQuebra + gravados +
           QStringLiteral(
               " Os CFOPs seguintes não foram alterados. Execute a atualização "
               "novamente para completá-la.");
  // For any other failure, the table's translation leads and the failing CFOP is named among those
  // not changed.
  return MensagemUsuario(causa) +
         QStringLiteral("Não foi possível gravar o CFOP %1 na tabela %2.").arg(codigo, tabela) +
         kQuebra + kQuebra + banco + kQuebra + kQuebra + gravados +
         QStringLiteral(" O CFOP %1 e os seguintes não foram alterados.").arg(codigo);
}

}  // namespace

// The base class is built before the members, so DetalhesFalha still reads the arguments before
// they are moved.
EFalhaAtualizacao::EFalhaAtualizacao(QString codigo, QString tabela, QString causa,
                                     const ContadoresAtualizacao& antes, TipoFalha tipo,
                                     long codigoErro)
    : Exception(DetalhesFalha(codigo, tabela, causa, antes, tipo)),
      codigo_(std::move(codigo)),
      tabela_(std::move(tabela)),
      causa_(std::move(causa)),
      tipo_(tipo),
      codigoErro_(codigoErro) {}

QString TabelaEmUso(const QString& causa) {
  // The pattern is compiled once. The optional quotes accept quoted and bare names, and only the
  // two CFOP tables are captured.
  static const QRegularExpression emUso(
      QStringLiteral("TABLE \"?(SCA_CFOP(?:ANALITICO|SINTETICO))\"? is in use"));
  static const QRegularExpression alteracao(
      QStringLiteral("ALTER TABLE \"?(SCA_CFOP(?:ANALITICO|SINTETICO))\"? failed"));
  QRegularExpressionMatch m = emUso.match(causa);
  if (m.hasMatch()) return m.captured(1);
  // A failed ALTER TABLE counts only when the same message reports a lock conflict or deadlock;
  // otherwise the cause is not a table in use.
  if (!causa.contains(QLatin1String("lock conflict")) && !causa.contains(QLatin1String("deadlock")))
    return {};
  m = alteracao.match(causa);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString AvisoTabelasEmUso(const QString& tabela, const QString& causa, EmUsoPor quem) {
  QString inicio, fazer;
  switch (quem) {
    case EmUsoPor::OutraConexao:
      inicio = QStringLiteral(
                   "As alterações nas colunas de descrição não puderam ser feitas porque as "
                   "tabelas de CFOP estão em uso por outra conexão (tabela %1).")
                   .arg(tabela);
      fazer = QStringLiteral(
          "Feche os programas do QUENAR nas outras estações e execute esta atualização "
          "novamente.");
      break;
    case EmUsoPor::OutraAtualizacao:
      inicio = QStringLiteral(
                   "As alterações nas colunas de descrição não puderam ser feitas porque as "
                   "tabelas de CFOP estão em uso por outra atualização do CFOP (tabela %1).")
                   .arg(tabela);
      fazer = QStringLiteral(
          "Aguarde o fim da outra atualização e execute esta novamente: os CFOPs que ela já "
          "tiver gravado serão apenas regravados.");
      break;
    case EmUsoPor::AtualizacaoOuEstacao:
      // A reservation refused: another update or undo holds the tables, or another
      // workstation has changed a CFOP row and not yet saved or cancelled it.
      inicio = QStringLiteral(
                   "As tabelas de CFOP estão em uso por outra atualização do CFOP ou por outra "
                   "estação que alterou um CFOP e ainda não concluiu (tabela %1).")
                   .arg(tabela);
      fazer = QStringLiteral(
          "Aguarde o fim da outra atualização, ou conclua a alteração nas outras estações, e "
          "execute esta novamente: os CFOPs já gravados serão apenas regravados.");
      break;
  }
  // All three cases end alike: nothing was written, then what to do, then the server's own words.
  return inicio + QStringLiteral(" Nenhum CFOP foi gravado.") + kQuebra + kQuebra + fazer +
         kQuebra + kQuebra + QStringLiteral("Mensagem do banco de dados:") + kQuebra + causa;
}

void ClassificarResultado(const QString& resultado, ContadoresAtualizacao& contadores) {
  const QString r = resultado.trimmed();
  if (r == QLatin1String("I"))
    ++contadores.incluidos;
  else if (r == QLatin1String("A"))
    ++contadores.alterados;
  else if (r == QLatin1String("C"))
    ++contadores.erros;
}

QString TextoResumo(const ContadoresAtualizacao& c) {
  // Four lines. The spaces before Erros make its colon line up with the labels above, since each
  // label is nine characters.
  return QStringLiteral("Registros: ") + FormatFloat(kNumero, c.total) + kQuebra +
         QStringLiteral("Incluídos: ") + FormatFloat(kNumero, c.incluidos) + kQuebra +
         QStringLiteral("Alterados: ") + FormatFloat(kNumero, c.alterados) + kQuebra +
         QStringLiteral("    Erros: ") + FormatFloat(kNumero, c.erros);
}
