/*
 * Undoes a CFOP update from its journal. It reads the journal, checks that it comes from an update
 * of the configured database, reserves the CFOP tables and reads their current state. Decidir then
 * judges each code, newest first. Codes to restore or delete become steps. Before any row is
 * written, the before-image of every step and every code left alone goes into a new undo journal,
 * which is synced to disk. Each step is then written through EscritorLinha in the reserved
 * transaction, and its outcome is journaled. An uncertain write ends the run at once, and a
 * completed run commits at the end.
 */
#include "cfop/DesfazerCFOP.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "cfop/DecisaoDesfazer.h"
#include "cfop/DiarioCFOP.h"
#include "cfop/EscritorLinha.h"
#include "cfop/PlanoCFOP.h"
#include "cfop/SessaoAtualizacao.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"

using namespace Diario;

namespace {

// Set as the result's notice from the start. Only the tables-in-use case replaces it.
const QString kAvisoDesfazer =
    QStringLiteral("O desfazer da atualização do CFOP não foi concluído.");

QString Nome(const Registro& a) {
  return QStringLiteral("CFOP %1 (%2)").arg(CodigoCFOP(a.codigo), a.tabela);
}

// Converts the database row into the journal's text form, so Decidir compares values as the
// journal spells them.
EntradaDesfazer::Linha Texto(const LinhaBanco& l) {
  EntradaDesfazer::Linha r;
  r.chave = l.chave;
  r.codigo = l.codigo;
  for (const auto& [c, v] : l.colunas) r.colunas.insert(c, TextoValor(v.valor, v.subMs));
  return r;
}

// One row the undo writes.
struct Passo {
  const Registro* antes = nullptr;
  const LinhaBanco* atual = nullptr;
  DecisaoDesfazer decisao;
};

// A journal line about a step's row.
Registro Linha(const Passo& p, const QString& situacao) {
  Registro r;
  r.situacao = situacao;
  r.tabela = p.antes->tabela;
  r.acao = p.decisao.tipo == DecisaoDesfazer::Excluir ? kExcluido : kAlterado;
  r.chave = p.atual->chave;
  r.codigo = p.antes->codigo;
  return r;
}

// Whatever refers to a group row: its detail codes and the groups under it.
QString Referencia(FbQuery& q, int chave) {
  // Each branch returns at most one row, so a non-empty result names one detail code (tag 'A') or
  // one subgroup (tag 'S'). A group whose parent column points to itself is not counted.
  q.SetSQL(
      QStringLiteral("SELECT FIRST 1 'A', CFA_CODIGO FROM SCA_CFOPANALITICO WHERE "
                     "CFA_CODIGO_CFOPSINTETICO = :CHAVE UNION ALL SELECT FIRST 1 'S', CFS_CODIGO "
                     "FROM SCA_CFOPSINTETICO WHERE CFS_CODIGO_PAI = :CHAVE AND "
                     "CFS_PK_CFOPSINTETICO <> :CHAVE"));
  q.ParamByName(QStringLiteral("CHAVE")).Value = chave;
  q.Open();
  QString r;
  if (!q.Eof()) {
    // Column 1 holds the code, and column 0 the tag that says which branch found it.
    const QString codigo = CodigoCFOP(q.Fields().at(1).AsString().trimmed());
    r = q.Fields().at(0).AsString() == QLatin1String("A")
            ? QStringLiteral("o CFOP analítico %1 pertence a este grupo").arg(codigo)
            : QStringLiteral("o grupo %1 está abaixo deste").arg(codigo);
  }
  q.Close();
  return r;
}

}  // namespace

ResultadoDesfazer DesfazerCFOP(const QString& caminho, const QString& pasta,
                               const ProgressoAtualizacao& progresso,
                               const std::function<void(const QString&)>& diarioCriado) {
  ResultadoDesfazer resultado;
  // Every early return up to the point where the undo journal is written reports a start failure.
  resultado.saida = kSaidaFalhaInicio;
  resultado.aviso = kAvisoDesfazer;
  Lido lido;
  const QString nativo = QDir::toNativeSeparators(caminho);
  try {
    lido = Ler(caminho);
  } catch (const std::exception& e) {
    resultado.falha = MessageOf(e);
    return resultado;
  }
  // Only an update's journal can be undone. A journal written by an undo is refused.
  if (lido.id.operacao != kAtualizacao) {
    resultado.falha = QStringLiteral(
                          "O diário %1 registra um desfazer; só o diário de uma "
                          "atualização pode ser desfeito.")
                          .arg(nativo);
    return resultado;
  }
  Identificacao atualId;
  try {
    atualId = IdentificarBanco();
  } catch (const std::exception& e) {
    resultado.falha = MessageOf(e);
    return resultado;
  }
  if (!MesmoBanco(lido.id, atualId)) {
    auto nome = [](const Identificacao& id) {
      // The server-side file and its creation time, when known, tell apart two databases with the
      // same name in the message.
      return id.arquivoNoServidor.isEmpty() ? id.banco
                                            : QStringLiteral("%1 (no servidor, %2, criado em %3)")
                                                  .arg(id.banco, id.arquivoNoServidor, id.criacao);
    };
    resultado.falha = QStringLiteral(
                          "O diário %1 é do banco de dados %2, e a configuração "
                          "aponta para %3. Nada foi alterado.")
                          .arg(nativo, nome(lido.id), nome(atualId));
    return resultado;
  }

  // The tables are reserved before they are read, so the state Decidir judges stays the state the
  // steps are written against.
  ReservaTabelas reserva = ReservarTabelas();
  if (!reserva.tr) {
    resultado.aviso = kAvisoTabelasEmUso;
    resultado.falha = reserva.falha;
    return resultado;
  }
  FbTransaction& tr = *reserva.tr;
  EstadoCFOP banco;
  try {
    banco = LerEstadoCFOP(DM_GERAL->DB_GERAL, &tr);
  } catch (const std::exception& e) {
    resultado.falha = MessageOf(e);
    return resultado;
  }

  // The journal in the order the run wrote it.
  std::vector<const Registro*> antes;
  QHash<QString, const Registro*> resultados, enviados;
  QString ultimo;  // the code of the last outcome line
  bool parou = false, fim = false;
  // Lines are indexed by table/code, and a later outcome line replaces an earlier one for the same
  // code. parou records whether the last outcome was an error or uncertain.
  for (const Registro& r : lido.registros) {
    const QString chave = r.tabela + u'/' + r.codigo;
    if (r.situacao == kAntes) {
      antes.push_back(&r);
    } else if (r.situacao == kFim) {
      fim = true;
    } else if (r.situacao == kEnviado) {
      enviados.insert(chave, &r);
    } else if (r.situacao != kDeixado) {
      resultados.insert(chave, &r);
      ultimo = chave;
      parou = r.situacao == kErro || r.situacao == kIncerto;
    }
  }
  // A killed run leaves no outcome for the row it was writing: the one after the last outcome
  // (journals that write no line before each request).
  QString emVoo;
  // Applies only when the run neither ended nor stopped on its own and wrote no sent lines. The
  // code right after the last outcome is then taken to be in flight, or the first before-image
  // when there was no outcome. Example: before-images A, B and C with outcomes for A and B give C.
  if (!fim && !parou && enviados.isEmpty()) {
    bool depois = ultimo.isEmpty();
    for (const Registro* a : antes) {
      const QString chave = a->tabela + u'/' + a->codigo;
      if (depois) {
        emVoo = chave;
        break;
      }
      depois = chave == ultimo;
    }
  }
  // The journal file's last modification time is taken as the last moment the run wrote.
  const QDateTime ateQuando = QFileInfo(caminho).lastModified();
  // Keys of the groups the run included, for the group link of its detail codes.
  QHash<QString, int> gruposIncluidos;
  // Keeps, by code, the group rows the run wrote with a key, so detail codes included under them
  // can find their group.
  for (const Registro* a : antes)
    if (const Registro* g = resultados.value(a->tabela + u'/' + a->codigo))
      if (g->situacao == kGravado && a->tabela == Sintetico().nome && g->chave)
        gruposIncluidos.insert(a->codigo, *g->chave);

  std::vector<Passo> passos;
  std::vector<Registro> deixados;
  auto deixar = [&](const Registro& a, const std::optional<int>& chave, const QString& motivo) {
    resultado.deixados << Nome(a) + QStringLiteral(": ") + motivo;
    Registro r;
    r.situacao = kDeixado;
    r.tabela = a.tabela;
    r.acao = a.acao == kIncluido ? kExcluido : kAlterado;
    r.chave = chave;
    r.codigo = a.codigo;
    r.mensagem = motivo;
    return r;
  };

  // Newest first.
  for (auto it = antes.rbegin(); it != antes.rend(); ++it) {
    // Walking backwards undoes later rows before earlier ones, so rows written after a group, such
    // as its detail codes, are judged before it.
    const Registro& a = **it;
    const QString chave = a.tabela + u'/' + a.codigo;
    const Tabela& t = *TabelaPorNome(a.tabela);
    const EstadoTabela& tabela = &t == &Sintetico() ? banco.grupos : banco.detalhes;
    EntradaDesfazer e;
    e.antes = &a;
    e.resultado = resultados.value(chave);
    e.enviado = enviados.value(chave);
    e.emVoo = chave == emVoo;
    e.inicio = lido.id.inicio;
    e.fim = ateQuando;
    std::optional<int> chaveEscrita = a.chave;
    // The key the run wrote wins when the row was written; otherwise the key from the before-image
    // is used. An included code without a key is looked up by its code, while an altered one
    // without a key finds no row.
    if (e.resultado && e.resultado->situacao == kGravado) chaveEscrita = e.resultado->chave;
    const LinhaBanco* atual = chaveEscrita
                                  ? tabela.Chave(*chaveEscrita)
                                  : (a.acao == kIncluido ? tabela.Codigo(a.codigo) : nullptr);
    if (atual) e.atual = Texto(*atual);
    if (a.acao == kIncluido) {
      // The inclusion values are rebuilt from the before-image without the inclusion stamps, which
      // Incluido compares separately.
      for (const auto& [coluna, valor] : ValoresInclusao(t, a.codigo, a.novo, {}, {}))
        if (coluna != t.colunas[DataInc] && coluna != t.colunas[HoraInc] &&
            coluna != t.colunas[UsuarioInc])
          e.inclusao.push_back({coluna, TextoValor(valor.valor, 0)});
      // A group links to its top group (a top group to itself), a detail code to its group.
      const QString grupo = &t == &Analitico() ? a.codigo.left(2) + QStringLiteral("00")
                            : a.codigo.endsWith(QLatin1String("000"))
                                ? a.codigo
                                : a.codigo.left(1) + QStringLiteral("000");
      std::optional<int> chaveGrupo;
      // A top group takes its own key. Otherwise the group comes from those the run wrote, then
      // from the database. When none is found, the link is null.
      if (grupo == a.codigo && atual)
        chaveGrupo = atual->chave;
      else if (gruposIncluidos.contains(grupo))
        chaveGrupo = gruposIncluidos.value(grupo);
      else if (const LinhaBanco* g = banco.grupos.Codigo(grupo))
        chaveGrupo = g->chave;
      e.inclusao.push_back(
          {ColunaGrupo(t), chaveGrupo ? Valor(QString::number(*chaveGrupo)) : Valor()});
    }
    const DecisaoDesfazer d = Decidir(e);
    switch (d.tipo) {
      case DecisaoDesfazer::SemAlteracao:
        ++resultado.semAlteracao;
        break;
      case DecisaoDesfazer::Deixar:
        // A code left alone carries the row's current key, or the key the run had when the row is
        // gone.
        deixados.push_back(
            deixar(a, atual ? std::optional<int>(atual->chave) : chaveEscrita, d.motivo));
        break;
      default:
        passos.push_back({&a, atual, d});
    }
  }

  // The whole before-image of this run on disk before its first row.
  std::unique_ptr<Arquivo> diario;
  try {
    // The undo journal reuses the database identification, marked as an undo and started now.
    atualId.operacao = kDesfazer;
    atualId.inicio = Clock::Now();
    diario = std::make_unique<Arquivo>(
        pasta, NomeBanco(atualId.banco) + QStringLiteral("_DESFAZER"), atualId);
    resultado.diario = QDir::toNativeSeparators(diario->Caminho());
    for (const Passo& p : passos) {
      Registro r = Linha(p, kAntes);
      const Tabela& t = *TabelaPorNome(p.antes->tabela);
      // The before-image holds every column the row has now. For a restore, only the step's
      // columns get a new value, taken from the update's before-image.
      for (int i = 0; i < kCampos; ++i)
        if (t.Tem(i))
          if (const ValorBanco* v = p.atual->Coluna(t.colunas[std::size_t(i)]))
            r.anterior[std::size_t(i)] = TextoValor(v->valor, v->subMs);
      if (p.decisao.tipo == DecisaoDesfazer::Restaurar)
        for (int i : p.decisao.campos) r.novo[std::size_t(i)] = p.antes->anterior[std::size_t(i)];
      diario->Gravar(r);
    }
    // Codes left alone are journaled too, and the file is synced before any write. A failure up to
    // here returns with the database untouched.
    for (const Registro& r : deixados) diario->Gravar(r);
    diario->Sincronizar();
  } catch (const std::exception& e) {
    resultado.falha = MessageOf(e) + QStringLiteral("\r\nNada foi alterado no banco de dados.");
    return resultado;
  }
  // The caller learns the journal path only once the journal is on disk. From here the exit is
  // normal unless a row fails.
  if (diarioCriado) diarioCriado(resultado.diario);
  resultado.saida = kSaidaNormal;

  EscritorLinha escritor(DM_GERAL->DB_GERAL, &tr);
  FbQuery consulta;
  consulta.SetDatabase(DM_GERAL->DB_GERAL);
  consulta.SetTransaction(&tr);
  int n = 0;
  for (std::size_t k = 0; k < passos.size(); ++k) {
    const Passo& p = passos[k];
    const Tabela& t = *TabelaPorNome(p.antes->tabela);
    if (progresso) progresso(++n, int(passos.size()), CodigoCFOP(p.antes->codigo));
    InstrucaoLinha i;
    i.tabela = t.nome;
    i.colunaChave = t.chave;
    i.chave = p.atual->chave;
    // The row exactly as read: the tables are reserved, so only a fault could change it.
    for (const auto& coluna : p.atual->colunas)
      if (coluna.first != t.chave) i.conferir.push_back(coluna);
    const bool excluir = p.decisao.tipo == DecisaoDesfazer::Excluir;
    if (excluir) {
      i.tipo = InstrucaoLinha::Excluir;
      // A group is deleted only when no detail code and no other group points to it. When one
      // does, the writer reports no row, and Referencia names the reference.
      if (&t == &Sintetico())
        i.condicao = QStringLiteral(
            "NOT EXISTS (SELECT 1 FROM SCA_CFOPANALITICO WHERE CFA_CODIGO_CFOPSINTETICO = :CHAVE) "
            "AND NOT EXISTS (SELECT 1 FROM SCA_CFOPSINTETICO S WHERE S.CFS_CODIGO_PAI = :CHAVE "
            "AND S.CFS_PK_CFOPSINTETICO <> :CHAVE)");
    } else {
      i.tipo = InstrucaoLinha::Alterar;
      for (int campo : p.decisao.campos) {
        int sub = 0;
        // Parametro turns the journal text into a query value and sets sub to the sub-millisecond
        // part.
        const QVariant v = Parametro(campo, p.antes->anterior[std::size_t(campo)], sub);
        i.definir.push_back({t.colunas[std::size_t(campo)], {v, sub}});
      }
    }
    const ResultadoLinha r = escritor.Gravar(i);
    QString motivo;
    // An uncertain write ends the undo. Later steps are listed as not tried, the uncertain line is
    // journaled when possible, and the function returns without reaching the commit.
    if (r.tipo == ResultadoLinha::Incerto) {
      resultado.incerto = Nome(*p.antes) + QStringLiteral(": pode ou não ter sido ") +
                          (excluir ? QStringLiteral("excluído") : QStringLiteral("restaurado"));
      for (std::size_t j = k + 1; j < passos.size(); ++j)
        resultado.naoTentados << Nome(*passos[j].antes);
      resultado.saida = kSaidaFalhaAtualizacao;
      resultado.falha =
          QStringLiteral("A conexão com o banco de dados foi perdida enquanto o %1 era %2.")
              .arg(Nome(*p.antes),
                   excluir ? QStringLiteral("excluído") : QStringLiteral("restaurado")) +
          QStringLiteral("\r\n\r\nMensagem do banco de dados:\r\n") + r.mensagem +
          QStringLiteral(
              "\r\n\r\nOs %1 registros seguintes não foram tentados. Execute o "
              "desfazer novamente para completá-lo.")
              .arg(resultado.naoTentados.size());
      try {
        Registro linha = Linha(p, kIncerto);
        linha.mensagem = r.mensagem;
        diario->Gravar(linha);
        diario->Sincronizar();
      } catch (const std::exception&) {
      }
      return resultado;
    }
    // No row matched what was read. For a group delete, any remaining reference is named;
    // otherwise the row is taken to have been changed by someone else.
    if (r.tipo == ResultadoLinha::NaoEncontrado) {
      try {
        if (excluir && &t == &Sintetico()) motivo = Referencia(consulta, p.atual->chave);
      } catch (const std::exception&) {
      }
      if (motivo.isEmpty())
        motivo = QStringLiteral("alterado por outro usuário durante o desfazer");
    } else if (r.tipo == ResultadoLinha::Recusado) {
      motivo = r.mensagem;
    }
    // The outcome is written to the journal, which is flushed before the next row. A journal
    // failure stops the undo with rows already written.
    try {
      if (!motivo.isEmpty()) {
        diario->Gravar(deixar(*p.antes, p.atual->chave, motivo));
      } else {
        ++(excluir ? resultado.excluidos : resultado.restaurados);
        diario->Gravar(Linha(p, kGravado));
      }
      diario->Descarregar();
    } catch (const std::exception& e) {
      resultado.saida = kSaidaFalhaAtualizacao;
      resultado.falha = MessageOf(e) + QStringLiteral(" O desfazer foi interrompido.");
      return resultado;
    }
  }
  // Any code left alone makes the exit a failure, even when every step succeeded.
  if (!resultado.deixados.isEmpty()) resultado.saida = kSaidaFalhaAtualizacao;
  try {
    Registro fimLinha;
    fimLinha.situacao = kFim;
    // The first four summary lines, which are the counts, joined by commas.
    fimLinha.mensagem =
        TextoResumoDesfazer(resultado).section(u'\n', 0, 3).replace(u'\n', QStringLiteral(", "));
    diario->Gravar(fimLinha);
    diario->Sincronizar();
  } catch (const std::exception& e) {
    // A missing end line is only noted, because the rows are already written.
    resultado.observacao =
        MessageOf(e) +
        QStringLiteral(
            " Os registros foram desfeitos; só falta ao diário a linha de encerramento.");
  }
  try {
    tr.Commit();
  } catch (const std::exception&) {
    // When the commit throws, ForceEnd ends the transaction instead.
    tr.ForceEnd();
  }
  return resultado;
}

// Counts come first, then one line per code left alone, the uncertain row and the number not
// tried. Lines are joined by "\n", which the end line relies on when it takes the first four.
QString TextoResumoDesfazer(const ResultadoDesfazer& r) {
  QString s = QStringLiteral("Restaurados: %1\nExcluídos: %2\nSem alteração: %3\nDeixados: %4")
                  .arg(r.restaurados)
                  .arg(r.excluidos)
                  .arg(r.semAlteracao)
                  .arg(r.deixados.size());
  for (const QString& d : r.deixados) s += QStringLiteral("\nDeixado: ") + d;
  if (!r.incerto.isEmpty()) s += QStringLiteral("\nIncerto: ") + r.incerto;
  if (!r.naoTentados.isEmpty()) s += QStringLiteral("\nNão tentados: %1").arg(r.naoTentados.size());
  return s;
}
