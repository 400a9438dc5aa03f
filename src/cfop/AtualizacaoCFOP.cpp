#include "cfop/AtualizacaoCFOP.h"

#include <QRegularExpression>
#include <QSet>

#include "assistant/sca_AgenteErro.h"
#include "cfop/CfopRegras.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "db/SCA_DMGERAL.h"
#include "platform/FormatSettings.h"

namespace {

const QString kQuebra = QStringLiteral("\r\n");
const QString kNumero = QStringLiteral("###,##0");

// The user's message from the error table, when it says more than the server's text.
QString MensagemUsuario(const QString& causa) {
  const TTraducaoErro t = Traduzir_Erro(causa);
  if (t.Linha == 0 || t.MensagemUsuario.trimmed().isEmpty() || t.MensagemUsuario == causa)
    return {};
  return t.MensagemUsuario.trimmed() + kQuebra + kQuebra;
}

// Every part of the notice's details is built here: the user's message first, then the
// code, the table, the database's own words and what was written before.
QString DetalhesFalha(const QString& codigo, const QString& tabela, const QString& causa,
                      const ContadoresAtualizacao& antes, TipoFalha tipo) {
  if (tipo == TipoFalha::TabelasEmUso) {
    const QString emUso = TabelaEmUso(causa);
    return AvisoTabelasEmUso(emUso.isEmpty() ? tabela : emUso, causa, false);
  }
  const QString gravados =
      QStringLiteral("Gravados antes da interrupção: %1 (%2 incluídos, %3 alterados).")
          .arg(FormatFloat(kNumero, antes.incluidos + antes.alterados),
               FormatFloat(kNumero, antes.incluidos), FormatFloat(kNumero, antes.alterados));
  const QString banco = QStringLiteral("Mensagem do banco de dados:") + kQuebra + causa;
  if (tipo == TipoFalha::Desconhecida)
    return QStringLiteral(
               "A conexão com o banco de dados foi perdida enquanto o CFOP %1 era gravado na "
               "tabela %2: ele pode ou não ter sido gravado.")
               .arg(codigo, tabela) +
           kQuebra + kQuebra + banco + kQuebra + kQuebra + gravados +
           QStringLiteral(
               " Os CFOPs seguintes não foram alterados. Execute a atualização "
               "novamente para completá-la.");
  return MensagemUsuario(causa) +
         QStringLiteral("Não foi possível gravar o CFOP %1 na tabela %2.").arg(codigo, tabela) +
         kQuebra + kQuebra + banco + kQuebra + kQuebra + gravados +
         QStringLiteral(" O CFOP %1 e os seguintes não foram alterados.").arg(codigo);
}

// The client's codes for a connection that failed or was given up.
bool ConexaoPerdida(long codigo) {
  switch (codigo) {
    case 335544721:  // network_error
    case 335544726:  // net_read_err
    case 335544727:  // net_write_err
    case 335544741:  // lost_db_connection
    case 335544856:  // att_shutdown
    case 335544528:  // shutdown
      return true;
    default:
      return false;
  }
}

// After the first row's hard commit, which also makes the column changes permanent, every
// row runs in one transaction the server commits after each statement, before it answers:
// one request a row, each row as durable as with its own commit.
class EscritaPorLinha {
 public:
  ~EscritaPorLinha() {
    if (!ativa_ || !DM_GERAL) return;
    FbTransaction* tr = DM_GERAL->TR_GERAL;
    tr->Params.removeAll(QStringLiteral("autocommit"));
    // Everything it wrote is committed; ending it only frees the server's context.
    try {
      if (tr->Active()) tr->Commit();
    } catch (const std::exception&) {
      tr->ForceEnd();
    }
  }
  void AposLinha() {
    if (ativa_ || !DM_GERAL) return;
    FbTransaction* tr = DM_GERAL->TR_GERAL;
    if (tr->Active()) return;  // nothing was committed yet
    tr->Params << QStringLiteral("autocommit");
    ativa_ = true;
  }
  bool Ativa() const { return ativa_; }

 private:
  bool ativa_ = false;
};

int Linhas(TClientDataSet* lista) { return lista && lista->Active() ? lista->RecordCount() : 0; }

struct Execucao {
  ContadoresAtualizacao& contadores;
  const ProgressoAtualizacao& progresso;
  ObservadorAtualizacao* observador;
  int linhas = 0;
  EscritaPorLinha escrita;

  EFalhaAtualizacao Falha(const QString& codigo, const QString& tabela, const QString& causa,
                          long codigoErro, bool naConfirmacao) {
    const bool silencio = DM_GERAL && DM_GERAL->DB_GERAL->GaveUpOnSilence();
    TipoFalha tipo = TipoFalha::Recusada;
    if (naConfirmacao && (silencio || ConexaoPerdida(codigoErro)))
      tipo = TipoFalha::Desconhecida;
    else if (!escrita.Ativa() && !TabelaEmUso(causa).isEmpty())
      tipo = TipoFalha::TabelasEmUso;
    const QString motivo =
        silencio ? QStringLiteral("O servidor não respondeu em %1 s: a conexão foi encerrada.")
                           .arg(DM_GERAL->DB_GERAL->RequestTimeoutMs / 1000) +
                       kQuebra + causa
                 : causa;
    return EFalhaAtualizacao(codigo, tabela, motivo, contadores, tipo, codigoErro);
  }

  void AnotarFalha(const QString& tabela, const QString& codigo, const QString& causa) {
    if (!observador) return;
    // The row's own failure is what the run reports.
    try {
      observador->FalhaNaLinha(tabela, codigo, causa);
    } catch (const std::exception&) {
    }
  }

  template <typename Modificar>
  void Percorrer(TClientDataSet* lista, const QString& tabela, Modificar modificar) {
    if (!lista || !lista->Active() || lista->IsEmpty()) return;
    lista->First();
    while (!lista->Eof()) {
      const TField& campo = lista->FieldByName(QStringLiteral("CODIGO"));
      const QString codigo = campo.DisplayText();
      const QString digitos = campo.AsString().trimmed();
      ++contadores.total;
      if (progresso) progresso(contadores.total, linhas, codigo);
      QString resultado;
      try {
        resultado = modificar();
      } catch (const EAbortLinha& e) {
        AnotarFalha(tabela, digitos, e.Causa());
        throw Falha(codigo, tabela, e.Causa(), e.Codigo(), e.NaConfirmacao());
      } catch (const std::exception& e) {
        AnotarFalha(tabela, digitos, MessageOf(e));
        const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
        throw Falha(codigo, tabela, MessageOf(e), fb ? fb->GdsCode() : 0, false);
      }
      ClassificarResultado(resultado, contadores);
      escrita.AposLinha();
      if (observador) observador->DepoisDaLinha(tabela, digitos, resultado);
      lista->Next();
    }
  }
};

}  // namespace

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
  static const QRegularExpression emUso(
      QStringLiteral("TABLE \"?(SCA_CFOP(?:ANALITICO|SINTETICO))\"? is in use"));
  static const QRegularExpression alteracao(
      QStringLiteral("ALTER TABLE \"?(SCA_CFOP(?:ANALITICO|SINTETICO))\"? failed"));
  QRegularExpressionMatch m = emUso.match(causa);
  if (m.hasMatch()) return m.captured(1);
  if (!causa.contains(QLatin1String("lock conflict")) && !causa.contains(QLatin1String("deadlock")))
    return {};
  m = alteracao.match(causa);
  return m.hasMatch() ? m.captured(1) : QString();
}

QString AvisoTabelasEmUso(const QString& tabela, const QString& causa, bool outraAtualizacao) {
  const QString quem = outraAtualizacao ? QStringLiteral("por outra atualização do CFOP")
                                        : QStringLiteral("por outra conexão");
  const QString fazer = outraAtualizacao
                            ? QStringLiteral(
                                  "Aguarde o fim da outra atualização e execute esta novamente: os "
                                  "CFOPs que ela já tiver gravado serão apenas regravados.")
                            : QStringLiteral(
                                  "Feche os programas do QUENAR nas outras estações e execute esta "
                                  "atualização novamente.");
  return QStringLiteral(
             "As alterações nas colunas de descrição não puderam ser feitas porque as tabelas "
             "de CFOP estão em uso %1 (tabela %2). Nenhum CFOP foi gravado.")
             .arg(quem, tabela) +
         kQuebra + kQuebra + fazer + kQuebra + kQuebra +
         QStringLiteral("Mensagem do banco de dados:") + kQuebra + causa;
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

void AtualizarCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico,
                   ContadoresAtualizacao& contadores, const ProgressoAtualizacao& progresso,
                   ObservadorAtualizacao* observador) {
  TClientDataSet* grupos = sintetico ? sintetico->CDS_CFOPSINTETICO_ALTERACOES : nullptr;
  TClientDataSet* detalhes = analitico ? analitico->CDS_CFOPANALITICO_ALTERACOES : nullptr;
  Execucao execucao{contadores, progresso, observador, Linhas(grupos) + Linhas(detalhes), {}};
  if (observador) observador->AntesDaPrimeiraLinha();
  if (sintetico)
    execucao.Percorrer(grupos, sintetico->lcst_NomeTabela,
                       [sintetico] { return sintetico->Modificar_CFOP_Sintetico_AnexoII(); });
  if (analitico)
    execucao.Percorrer(detalhes, analitico->lcst_NomeTabela,
                       [analitico] { return analitico->Modificar_CFOP_Analitico_AnexoII(); });
  if (observador) observador->DepoisDaUltimaLinha(contadores);
}

QString TextoResumo(const ContadoresAtualizacao& c) {
  return QStringLiteral("Registros: ") + FormatFloat(kNumero, c.total) + kQuebra +
         QStringLiteral("Incluídos: ") + FormatFloat(kNumero, c.incluidos) + kQuebra +
         QStringLiteral("Alterados: ") + FormatFloat(kNumero, c.alterados) + kQuebra +
         QStringLiteral("    Erros: ") + FormatFloat(kNumero, c.erros);
}

namespace {

// CHAR columns come back padded.
QString Gravado(TClientDataSet* tabela, const QString& campo) {
  QString v = tabela->FieldByName(campo).AsString();
  while (v.endsWith(u' ')) v.chop(1);
  return v;
}

// One list against its table: found codes would be altered, the others included when their
// group exists (in the table or earlier in the run), else not done.
template <typename Textos, typename Grupo>
void Comparar(TClientDataSet* lista, TClientDataSet* tabela, const QString& campoCodigo,
              const QString& campoTitulo, SimulacaoAtualizacao& s, Textos jaAtualizado,
              Grupo temGrupo) {
  if (!lista || !lista->Active() || lista->IsEmpty() || !tabela) return;
  for (lista->First(); !lista->Eof(); lista->Next()) {
    const TField& campo = lista->FieldByName(QStringLiteral("CODIGO"));
    const QString codigo = campo.AsString().trimmed();
    const QString linha = campo.DisplayText() + QStringLiteral(" - ") +
                          lista->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
    ++s.contadores.total;
    if (tabela->Active() && tabela->Locate(campoCodigo, codigo, true)) {
      ++s.contadores.alterados;
      if (jaAtualizado(codigo))
        ++s.jaAtualizados;
      else
        s.mudancas << QStringLiteral("Alterar ") + linha + QStringLiteral(" (era: ") +
                          Gravado(tabela, campoTitulo) + u')';
    } else if (temGrupo(codigo)) {
      ++s.contadores.incluidos;
      s.mudancas << QStringLiteral("Incluir ") + linha;
    } else {
      ++s.contadores.erros;
    }
  }
  lista->First();
}

}  // namespace

SimulacaoAtualizacao SimularCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico) {
  using namespace CfopRegras;
  SimulacaoAtualizacao s;
  TClientDataSet* grupos = sintetico ? sintetico->CDS_CFOPSINTETICO : nullptr;
  TClientDataSet* listaGrupos = sintetico ? sintetico->CDS_CFOPSINTETICO_ALTERACOES : nullptr;
  // Groups the run leaves in the table: those it rewrites and those it can insert.
  QSet<QString> escritos;
  auto grupoExiste = [&](const QString& codigo) {
    if (grupos && grupos->Active() && grupos->Locate(sintetico->lcst_Campo_Codigo, codigo, true))
      return true;
    return escritos.contains(codigo);
  };
  auto titulo = [](TClientDataSet* lista) {
    return lista->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
  };
  if (sintetico) {
    TDM_CFOPSINTETICO& m = *sintetico;
    // Groups are written in list order, each top group before the groups under it.
    Comparar(
        listaGrupos, grupos, m.lcst_Campo_Codigo, m.lcst_Campo_Nome, s,
        [&](const QString& codigo) {
          escritos << codigo;
          return Gravado(grupos, m.lcst_Campo_Nome) == titulo(listaGrupos) &&
                 Gravado(grupos, m.lcst_Campo_Tipo_CFOP) == Retorna_Tipo_CFOP(codigo) &&
                 Gravado(grupos, m.lcst_Campo_Operacao) == Retorna_Operacao_CFOP(codigo);
        },
        [&](const QString& codigo) {
          const QString topo = codigo.left(1) + QStringLiteral("000");
          const bool ok = topo == codigo || escritos.contains(topo) ||
                          (grupos->Active() && grupos->Locate(m.lcst_Campo_Codigo, topo, true));
          if (ok) escritos << codigo;
          return ok;
        });
  }
  if (analitico) {
    TDM_CFOPANALITICO& m = *analitico;
    TClientDataSet* lista = m.CDS_CFOPANALITICO_ALTERACOES;
    TClientDataSet* tabela = m.CDS_CFOPANALITICO;
    Comparar(
        lista, tabela, m.lcst_Campo_Codigo, m.lcst_Campo_Abreviatura, s,
        [&](const QString& codigo) {
          return Gravado(tabela, m.lcst_Campo_Abreviatura) == titulo(lista) &&
                 Gravado(tabela, m.lcst_Campo_Nome) ==
                     lista->FieldByName(QStringLiteral("DESCRICAO_COMPLETA"))
                         .AsString()
                         .trimmed() &&
                 Gravado(tabela, m.lcst_Campo_Tipo_CFOP) == Retorna_Tipo_CFOP(codigo) &&
                 Gravado(tabela, m.lcst_Campo_Operacao) == Retorna_Operacao_CFOP(codigo);
        },
        [&](const QString& codigo) { return grupoExiste(codigo.left(2) + QStringLiteral("00")); });
  }
  return s;
}
