/*
 * Runs the update of the two CFOP tables for one database and reports how it ended. Conectar reads
 * the configuration and opens the connection. AlterarColunas and Planejar work in the main
 * transaction. Gravar takes a separate autocommit transaction that reserves both tables, rereads
 * them, plans again, writes every before-image to the journal, repeats the column changes, and
 * hands each plan row to Escrita. Escrita writes the row, journals its outcome and stops the run
 * at the first failure. plano_ and corrente_ are shared by these steps and are overwritten on each
 * call. Lock errors from the server become "tables in use" notices through Bloqueio.
 */
#include "cfop/SessaoAtualizacao.h"

#include <QDir>

#include "cfop/CfopRegras.h"
#include "cfop/EscritorLinha.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"

using namespace Diario;

namespace {

// Joins the lines of a notice's details; the same CRLF pair is used in every message built here.
const QString kQuebra = QStringLiteral("\r\n");

}  // namespace

// Built once, on first call, and shared by AlterarColunas and Gravar, so both run the same
// statements in the same order.
const QStringList& AlteracoesDasColunas() {
  static const QStringList alteracoes{
      QStringLiteral(
          "ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO TYPE DOM_DESCRICAO_5000"),
      QStringLiteral(
          "ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_ABREVIATURA TYPE DOM_DESCRICAO_500"),
      QStringLiteral(
          "ALTER TABLE SCA_CFOPSINTETICO ALTER COLUMN CFS_DESCRICAO TYPE DOM_DESCRICAO_500")};
  return alteracoes;
}

namespace {

// Takes the third space-separated word of the statement: for "ALTER TABLE SCA_CFOPANALITICO ALTER
// COLUMN ..." that is SCA_CFOPANALITICO. It names the table when the server's message names none.
QString TabelaDaAlteracao(const QString& sql) { return sql.section(u' ', 2, 2); }

// Locks that another transaction holds, by the server's codes.
bool Bloqueio(const std::exception& e) {
  // Only Firebird errors can carry these codes, so any other exception counts as a plain failure.
  const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
  if (!fb) return false;
  for (long c :
       {335544345L /* lock_conflict */, 335544336L /* deadlock */, 335544451L /* update_conflict */,
        335544453L /* obj_in_use */, 335544475L /* relation_lock */, 335544510L /* lock_timeout */})
    if (fb->Has(c)) return true;
  return false;
}

}  // namespace

// Returns one of three texts: the file was not found (followed by every path searched), the file
// was read, or the file was read but had a problem.
QString SessaoAtualizacao::OrigemConfiguracao() {
  // Without a usable file the defaults name a database nobody configured: say so, and where.
  if (!QuenarINI->INI_Encontrado()) {
    QStringList procurados;
    for (const QString& c : QuenarINI->Caminhos_Procurados())
      procurados << QDir::toNativeSeparators(c);
    return QStringLiteral("Arquivo de configuração não encontrado. Procurado em:") + kQuebra +
           procurados.join(kQuebra);
  }
  // The path is shown with the platform's separators, as are the searched paths above.
  const QString lido = QStringLiteral("Arquivo de configuração lido: ") +
                       QDir::toNativeSeparators(QuenarINI->glst_Caminho_INI);
  const QString problema = QuenarINI->Problema_Arquivo();
  // An empty problem text means the file's settings were used as they stand.
  if (problema.isEmpty()) return lido;
  return lido + kQuebra +
         QStringLiteral("O arquivo %1; usado o caminho padrão do banco de dados.").arg(problema);
}

void SessaoAtualizacao::Conectar() {
  // The file is read before Open so that the connection uses its settings; a failure's details
  // then start with where those settings came from.
  QuenarINI->LER_INI();
  try {
    DM_GERAL->DB_GERAL->Open();
  } catch (const std::exception& e) {
    // The details are the configuration source, a blank line, then the server's message.
    throw EFalhaInicio(kAvisoFalhaConexao, OrigemConfiguracao() + kQuebra + kQuebra + MessageOf(e));
  }
}

void SessaoAtualizacao::AlterarColunas() {
  // Stops at the first statement that fails; the ones before it stay pending in the main
  // transaction.
  for (const QString& sql : AlteracoesDasColunas()) {
    try {
      DM_GERAL->SelecaoIBX(sql, false, true);
    } catch (const std::exception& e) {
      // Another update's column changes, not yet committed, hold the same columns.
      const QString causa = MessageOf(e);
      // Only a lock gets the "tables in use" headline; every other error keeps the connection
      // headline.
      if (!Bloqueio(e)) throw EFalhaInicio(kAvisoFalhaConexao, causa);
      // If the server's message names no table, the table is taken from the statement itself.
      const QString emUso = TabelaEmUso(causa);
      throw EFalhaInicio(kAvisoTabelasEmUso,
                         AvisoTabelasEmUso(emUso.isEmpty() ? TabelaDaAlteracao(sql) : emUso, causa,
                                           EmUsoPor::OutraAtualizacao));
    }
  }
}

// Replaces the default amendment rows that the members start with; the vectors are moved in, not
// copied.
void SessaoAtualizacao::DefinirEmendas(std::vector<Emenda> grupos, std::vector<Emenda> detalhes) {
  grupos_ = std::move(grupos);
  detalhes_ = std::move(detalhes);
}

const Plano& SessaoAtualizacao::Planejar() {
  // Reads through TR_GERAL. The stored plan is replaced again by the next Planejar or Gravar, and
  // the returned reference shows that new plan.
  plano_ = ::Planejar(grupos_, detalhes_, LerEstadoCFOP(DM_GERAL->DB_GERAL, DM_GERAL->TR_GERAL));
  return plano_;
}

std::vector<std::pair<QString, ValorBanco>> ValoresInclusao(const Diario::Tabela& t,
                                                            const QString& codigo,
                                                            const Diario::Valores& novo,
                                                            const QDateTime& data,
                                                            const QDateTime& hora) {
  std::vector<std::pair<QString, ValorBanco>> v;
  // Each column appears once. A later value replaces the earlier one in its first position. For
  // example, CFA_ATIVO is first "S" from the defaults and ends as "N" from the amendment values.
  auto definir = [&v](const QString& coluna, const QVariant& valor) {
    for (auto& [c, atual] : v)
      if (c == coluna) {
        atual = {valor, 0};
        return;
      }
    v.push_back({coluna, {valor, 0}});
  };
  // The table counts as a detail table only if it is the same object as Analitico(); any other
  // table is treated as the group table with the CFS_ prefix.
  const bool detalhe = &t == &Analitico();
  const QString p = detalhe ? QStringLiteral("CFA_") : QStringLiteral("CFS_");
  if (detalhe) {
    // The module's new-record defaults, then what the amendment gives a code it includes.
    for (const auto& [c, valor] : TDM_CFOPANALITICO::Padroes_Novo_Registro()) definir(c, valor);
    for (const auto& [c, valor] : TDM_CFOPANALITICO::Valores_Inclusao_AnexoII()) definir(c, valor);
  }
  auto texto = [&novo](int campo) {
    const Valor& v = novo[std::size_t(campo)];
    // A field with no new value is written as a null.
    return v ? QVariant(*v) : QVariant();
  };
  definir(t.codigo, codigo);
  definir(t.colunas[Descricao], texto(Descricao));
  if (detalhe) definir(t.colunas[DescricaoCompleta], texto(DescricaoCompleta));
  // The first character of the code, e.g. "5102" gives "5".
  definir(p + QStringLiteral("PRIMEIRO_DIGITO"), codigo.left(1));
  definir(t.colunas[Tipo], texto(Tipo));
  definir(t.colunas[Operacao], texto(Operacao));
  // The amendment's own rows carry user 0, whoever runs it.
  definir(t.colunas[UsuarioInc], 0);
  definir(t.colunas[DataInc], data);
  definir(t.colunas[HoraInc], hora);
  if (detalhe) definir(t.colunas[Cofins], texto(Cofins));
  return v;
}

QString ColunaGrupo(const Diario::Tabela& t) {
  // Detail rows point to their group through the group code column; group rows point through their
  // parent column.
  return &t == &Analitico() ? QStringLiteral("CFA_CODIGO_CFOPSINTETICO")
                            : QStringLiteral("CFS_CODIGO_PAI");
}

namespace {

// Both tables in the order in which TabelasOcupadas tries them and lists them.
const QStringList kTabelasCFOP{QStringLiteral("SCA_CFOPSINTETICO"),
                               QStringLiteral("SCA_CFOPANALITICO")};

// Starts a transaction that holds protected-write reservations on the given tables. With nowait, a
// conflicting lock raises at once instead of waiting. The caller owns the transaction and ends it.
std::unique_ptr<FbTransaction> Reserva(const QStringList& tabelas) {
  auto tr = std::make_unique<FbTransaction>();
  tr->SetDatabase(DM_GERAL->DB_GERAL);
  tr->Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                           QStringLiteral("nowait"), QStringLiteral("write")};
  tr->Mode = CommitMode::Autocommit;
  tr->ProtectedWrite = tabelas;
  tr->StartTransaction();
  return tr;
}

// The server says only that a lock conflicts: each table on its own tells which.
QString TabelasOcupadas() {
  QStringList ocupadas;
  for (const QString& t : kTabelasCFOP) {
    try {
      // A reservation that succeeds is rolled back at once, so this probe never keeps a table.
      Reserva({t})->Rollback();
    } catch (const std::exception&) {
      ocupadas << t;
    }
  }
  // If every single-table probe succeeds, because the lock was released in between, both tables
  // are named rather than none.
  return ocupadas.isEmpty() ? kTabelasCFOP.join(QStringLiteral(", "))
                            : ocupadas.join(QStringLiteral(", "));
}

}  // namespace

ReservaTabelas ReservarTabelas() {
  // On failure tr stays null. tipo changes from the default Recusada only when the failure is a
  // lock.
  ReservaTabelas r;
  try {
    r.tr = Reserva(kTabelasCFOP);
  } catch (const std::exception& e) {
    const QString causa = MessageOf(e);
    if (Bloqueio(e)) {
      r.tipo = TipoFalha::TabelasEmUso;
      r.falha = AvisoTabelasEmUso(TabelasOcupadas(), causa, EmUsoPor::AtualizacaoOuEstacao);
    } else {
      r.falha = causa;
    }
  }
  return r;
}

namespace {

// What one run writes, row by row, with its journal.
class Escrita {
 public:
  // Keeps references to the journal, the result and the progress callback, so all three must
  // outlive this object. linhas is the total reported with progress.
  Escrita(FbTransaction& tr, Arquivo& diario, ResultadoAtualizacao& r,
          const ProgressoAtualizacao& progresso, int linhas)
      : escritor_(DM_GERAL->DB_GERAL, &tr),
        diario_(diario),
        r_(r),
        progresso_(progresso),
        linhas_(linhas) {}

  // False when the run must stop (the result says why).
  bool Linha(const LinhaPlano& l, const EstadoCFOP& banco) {
    ContadoresAtualizacao& c = r_.contadores;
    ++c.total;
    // Counts the current row first, so the third of ten rows reports 3 of 10.
    if (progresso_) progresso_(c.total, linhas_, CodigoCFOP(l.codigo));
    const Tabela& t = *l.tabela;
    Registro linha;
    linha.tabela = t.nome;
    linha.codigo = l.codigo;
    linha.acao = l.acao == AcaoPlano::Alterar ? kAlterado : kIncluido;
    // A row without its group is counted as an error but does not stop the run, unless its journal
    // line fails.
    if (l.acao == AcaoPlano::SemGrupo) {
      ++c.erros;
      linha.situacao = kNaoGravado;
      linha.mensagem = QStringLiteral("sem o grupo do CFOP na tabela");
      return Anotar(linha);
    }
    // Read once for each row, so the statement and the journal line carry the same stamp.
    const QVariant usuario = CfopRegras::Codigo_Usuario();
    const QDateTime data = CfopRegras::Data_Hoje();
    const QDateTime hora = CfopRegras::Hora_Agora();
    InstrucaoLinha i;
    i.tabela = t.nome;
    i.colunaChave = t.chave;
    if (l.acao == AcaoPlano::Alterar) {
      i.tipo = InstrucaoLinha::Alterar;
      i.chave = l.atual->chave;
      // Only fields the table has are set; a field with no new value is written as null.
      for (int campo :
           {int(Descricao), int(DescricaoCompleta), int(Tipo), int(Operacao), int(Cofins)})
        if (t.Tem(campo))
          i.definir.push_back(
              {t.colunas[std::size_t(campo)],
               {l.novo[std::size_t(campo)] ? QVariant(*l.novo[std::size_t(campo)]) : QVariant(),
                0}});
      i.definir.push_back({t.colunas[UsuarioAlt], {usuario, 0}});
      i.definir.push_back({t.colunas[DataAlt], {data, 0}});
      i.definir.push_back({t.colunas[HoraAlt], {hora, 0}});
      // Written only while the row holds what the plan read: a change made meanwhile is never
      // overwritten.
      for (const auto& coluna : l.atual->colunas)
        if (coluna.first != t.chave) i.conferir.push_back(coluna);
    } else {
      i.tipo = InstrucaoLinha::Incluir;
      i.definir = ValoresInclusao(t, l.codigo, l.novo, data, hora);
      const QString ligacao = ColunaGrupo(t);
      // A code equal to its group code is a top group.
      if (l.grupo == l.codigo) {
        // A top group is its own parent: its key is drawn first, then written twice.
        const ResultadoLinha reserva =
            escritor_.ReservarChave(QStringLiteral("GEN_CFS_PK_CFOPSINTETICO"));
        // If no key can be drawn, the row fails and the run stops before anything is sent.
        if (reserva.tipo != ResultadoLinha::Gravado) return Falhou(l, linha, reserva);
        i.chave = reserva.chave;
        // The reserved key also fills the group column, so the row points to itself.
        i.colunasComAChave.push_back(ligacao);
      } else {
        // The group's key is taken from the rows read at the start or from groups included earlier
        // in this run.
        i.definir.push_back({ligacao, {ChaveGrupo(l.grupo, banco), 0}});
        i.gerador = l.Detalhe() ? QStringLiteral("GEN_CFA_PK_CFOPANALITICO")
                                : QStringLiteral("GEN_CFS_PK_CFOPSINTETICO");
      }
    }
    linha.novo = l.novo;
    const bool alterado = l.acao == AcaoPlano::Alterar;
    // The journal records the same stamp that the statement writes: user 0 for an inclusion, the
    // current user for a change.
    linha.novo[alterado ? UsuarioAlt : UsuarioInc] =
        TextoValor(alterado ? usuario : QVariant(0), 0);
    linha.novo[alterado ? DataAlt : DataInc] = TextoValor(data, 0);
    linha.novo[alterado ? HoraAlt : HoraInc] = TextoValor(hora, 0);
    if (l.atual) linha.chave = l.atual->chave;
    linha.situacao = kEnviado;
    // The "sent" line is journaled before the statement, so a row whose reply never arrives still
    // shows in the journal.
    if (!Anotar(linha)) return false;
    const ResultadoLinha res = escritor_.Gravar(i);
    if (res.tipo != ResultadoLinha::Gravado) return Falhou(l, linha, res);
    ++(alterado ? c.alterados : c.incluidos);
    // Groups included now are remembered, so detail rows later in the plan find their key.
    if (!l.Detalhe()) gruposIncluidos_.insert(l.codigo, res.chave);
    linha.situacao = kGravado;
    linha.chave = res.chave;
    // Passing true makes a journal failure say that this code was already written.
    return Anotar(linha, true);
  }

 private:
  int ChaveGrupo(const QString& codigo, const EstadoCFOP& banco) const {
    // Searches the rows read from the database first, then this run's inclusions. Returns -1 when
    // neither has the code.
    if (const LinhaBanco* g = banco.grupos.Codigo(codigo)) return g->chave;
    return gruposIncluidos_.value(codigo, -1);
  }

  bool Falhou(const LinhaPlano& l, Registro& linha, const ResultadoLinha& res) {
    // A reply that leaves the outcome unknown reports Desconhecida; any other failure reports
    // Recusada.
    const bool incerto = res.tipo == ResultadoLinha::Incerto;
    linha.situacao = incerto ? kIncerto : kErro;
    linha.novo = {};
    linha.mensagem = res.mensagem;
    QString causa = res.mensagem;
    // When the connection gave up waiting, the timeout in seconds is put before the cause, e.g.
    // 30000 ms reads "30 s".
    if (DM_GERAL->DB_GERAL->GaveUpOnSilence())
      causa = QStringLiteral("O servidor não respondeu em %1 s: a conexão foi encerrada.")
                  .arg(DM_GERAL->DB_GERAL->RequestTimeoutMs / 1000) +
              kQuebra + causa;
    // The counters at the moment of failure, so the notice tells how much was written.
    ContadoresAtualizacao antes = r_.contadores;
    r_.tipo = incerto ? TipoFalha::Desconhecida : TipoFalha::Recusada;
    r_.falha =
        EFalhaAtualizacao(CodigoCFOP(l.codigo), l.tabela->nome, causa, antes, r_.tipo, res.codigo)
            .Message();
    r_.saida = kSaidaFalhaAtualizacao;
    // The row's failure is what the run reports; its journal line is the best effort.
    try {
      diario_.Gravar(linha);
      diario_.Sincronizar();
    } catch (const std::exception&) {
    }
    return false;
  }

  // Each outcome line reaches the operating system before the next row: a killed process
  // loses none.
  bool Anotar(const Registro& linha, bool gravado = false) {
    // Any failure stops the run and replaces the result's failure text. The exit code becomes an
    // update failure.
    try {
      diario_.Gravar(linha);
      diario_.Descarregar();
      return true;
    } catch (const std::exception& e) {
      r_.saida = kSaidaFalhaAtualizacao;
      r_.falha = MessageOf(e) + QStringLiteral(" A atualização foi interrompida.") +
                 (gravado ? QStringLiteral(" O CFOP %1 foi gravado; os seguintes não foram "
                                           "alterados.")
                                .arg(CodigoCFOP(linha.codigo))
                          : QString());
      return false;
    }
  }

  EscritorLinha escritor_;
  Arquivo& diario_;
  ResultadoAtualizacao& r_;
  const ProgressoAtualizacao& progresso_;
  int linhas_;
  QHash<QString, int> gruposIncluidos_;
};

}  // namespace

ResultadoAtualizacao SessaoAtualizacao::Gravar(
    const ProgressoAtualizacao& progresso, const QString& pastaDiario,
    const std::function<void(const QString&)>& diarioCriado) {
  // Clears the previous run's result. Every early return below reports through this same object.
  corrente_ = {};
  ResultadoAtualizacao& r = corrente_;
  // Every early return before the writing loop reports a start-up failure.
  r.saida = kSaidaFalhaInicio;
  FbTransaction* geral = DM_GERAL->TR_GERAL;
  Identificacao id;
  try {
    // The database's identity is written into the journal's header below.
    id = IdentificarBanco();
  } catch (const std::exception& e) {
    r.falha = MessageOf(e);
    return r;
  }
  // The start-up column changes are made again, committed, inside the reserved run.
  if (geral->Active()) geral->Rollback();
  // On every return path, restarts the main transaction if it is not active and the database is
  // connected. Errors while restarting are ignored.
  struct Reabrir {
    FbTransaction* tr;
    ~Reabrir() {
      try {
        if (!tr->Active() && tr->Database() && tr->Database()->Connected()) tr->StartTransaction();
      } catch (const std::exception&) {
      }
    }
  } reabrir{geral};

  ReservaTabelas reserva = ReservarTabelas();
  // No reserved transaction means that nothing can be written; the refusal is passed on as it
  // came.
  if (!reserva.tr) {
    r.falha = reserva.falha;
    r.tipo = reserva.tipo;
    return r;
  }
  FbTransaction& tr = *reserva.tr;
  EstadoCFOP banco;
  try {
    // Read through the reserved transaction, so the plan sees the tables as they stand while this
    // run holds them.
    banco = LerEstadoCFOP(DM_GERAL->DB_GERAL, &tr);
  } catch (const std::exception& e) {
    r.falha = MessageOf(e);
    return r;
  }
  // Replaces any plan that Planejar made earlier; only this plan is written.
  plano_ = ::Planejar(grupos_, detalhes_, banco);

  // The whole before-image on disk before anything is written.
  std::unique_ptr<Arquivo> diario;
  try {
    id.operacao = kAtualizacao;
    id.inicio = Clock::Now();
    // The journal's name comes from the database's name in the identification.
    diario = std::make_unique<Arquivo>(pastaDiario, NomeBanco(id.banco), id);
    r.diario = QDir::toNativeSeparators(diario->Caminho());
    for (const LinhaPlano& l : plano_.linhas) {
      Registro a;
      a.situacao = kAntes;
      a.tabela = l.tabela->nome;
      a.codigo = l.codigo;
      a.acao = l.acao == AcaoPlano::Alterar ? kAlterado : kIncluido;
      if (l.atual) a.chave = l.atual->chave;
      a.anterior = l.antes;
      a.novo = l.novo;
      diario->Gravar(a);
    }
    // Synced once, after all the before-image lines, before any statement reaches the tables.
    diario->Sincronizar();
  } catch (const std::exception& e) {
    r.falha = MessageOf(e) + kQuebra + QStringLiteral("Nada foi gravado no banco de dados.");
    return r;
  }
  // The caller learns the journal's path only after it holds every before-image.
  if (diarioCriado) diarioCriado(r.diario);

  // Each column change is committed by the server as it runs.
  FbQuery q;
  q.SetDatabase(DM_GERAL->DB_GERAL);
  q.SetTransaction(&tr);
  // Repeated inside the reserved run because changes made earlier in the main transaction were
  // rolled back above.
  for (const QString& sql : AlteracoesDasColunas()) {
    try {
      q.SetSQL(sql);
      q.ExecSQL();
    } catch (const std::exception& e) {
      const QString causa = MessageOf(e);
      // A lock here is blamed on another connection, unlike the other update blamed in
      // AlterarColunas.
      if (Bloqueio(e)) {
        r.tipo = TipoFalha::TabelasEmUso;
        const QString emUso = TabelaEmUso(causa);
        r.falha = AvisoTabelasEmUso(emUso.isEmpty() ? TabelaDaAlteracao(sql) : emUso, causa,
                                    EmUsoPor::OutraConexao);
      } else {
        r.falha = QStringLiteral("Erro ao realizar a seguinte instrução SQL : ") + kQuebra +
                  kQuebra + u'"' + sql + u'"' + kQuebra + kQuebra + causa;
      }
      return r;
    }
  }

  // Writing stops at the first row for which Linha returns false; the result is already filled in
  // by then.
  Escrita escrita(tr, *diario, r, progresso, int(plano_.linhas.size()));
  for (const LinhaPlano& l : plano_.linhas)
    if (!escrita.Linha(l, banco)) return r;
  r.concluida = true;
  // A run can complete and still end with the failure exit when rows without their group were
  // counted as errors.
  r.saida = r.contadores.erros > 0 ? kSaidaFalhaAtualizacao : kSaidaNormal;
  // Every row is written and its line handed to the system: a journal that cannot be closed
  // does not undo that.
  try {
    Registro fim;
    fim.situacao = kFim;
    const ContadoresAtualizacao& c = r.contadores;
    fim.mensagem = QStringLiteral("Registros: %1, Incluídos: %2, Alterados: %3, Erros: %4")
                       .arg(c.total)
                       .arg(c.incluidos)
                       .arg(c.alterados)
                       .arg(c.erros);
    diario->Gravar(fim);
    diario->Sincronizar();
  } catch (const std::exception& e) {
    r.aviso = MessageOf(e) + QStringLiteral(
                                 " Todos os CFOPs foram gravados; só falta ao diário a "
                                 "linha de encerramento.");
  }
  try {
    // Each statement was already committed by the server. If the commit fails, the transaction is
    // forced to end and the result stays as it is.
    tr.Commit();
  } catch (const std::exception&) {
    tr.ForceEnd();
  }
  return r;
}
