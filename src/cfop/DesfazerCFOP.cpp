#include "cfop/DesfazerCFOP.h"

#include <QDir>
#include <QHash>

#include "cfop/DiarioCFOP.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"

using namespace Diario;

namespace {

QString Br(const QString& codigo) { return codigo.left(1) + u'.' + codigo.mid(1); }

struct Passo {
  const Tabela* tabela = nullptr;
  QString codigo;
  int chave = 0;
  bool excluir = false;
  std::vector<int> escritos;  // set to `valores` (restoring)
  Valores valores;
  std::vector<int> conferidos;  // must still equal `esperado`
  Valores esperado;
  Valores atual;
};

// A journal line about the step's row.
Registro Linha(const Passo& p, const QString& situacao) {
  Registro r;
  r.situacao = situacao;
  r.tabela = p.tabela->nome;
  r.acao = p.excluir ? kExcluido : kAlterado;
  r.chave = p.chave;
  r.codigo = p.codigo;
  return r;
}

QString Nome(const Passo& p) {
  return QStringLiteral("CFOP %1 (%2)").arg(Br(p.codigo), p.tabela->nome);
}

QString Diferentes(const Tabela& t, const std::vector<int>& campos, const Valores& a,
                   const Valores& b) {
  QStringList nomes;
  for (int i : campos)
    if (!Iguais(a[std::size_t(i)], b[std::size_t(i)])) nomes << t.colunas[std::size_t(i)];
  return nomes.join(QStringLiteral(", "));
}

void Parametrizar(FbQuery& q, const QString& nome, int campo, const Valor& v) {
  int sub = 0;
  FbParam& p = q.ParamByName(nome);
  p.Value = Parametro(campo, v, sub);
  p.SubMillisecond = sub;
}

// The guarded statement of one step; false when the row no longer matches.
bool Executar(FbQuery& q, const Passo& p) {
  const Tabela& t = *p.tabela;
  QStringList condicoes{t.chave + QStringLiteral(" = :CHAVE"),
                        t.codigo + QStringLiteral(" = :CODIGO")};
  for (int i : p.conferidos)
    condicoes << t.colunas[std::size_t(i)] + QStringLiteral(" IS NOT DISTINCT FROM :E%1").arg(i);
  QString sql;
  if (p.excluir) {
    sql = QStringLiteral("DELETE FROM ") + t.nome;
  } else {
    QStringList sets;
    for (int i : p.escritos) sets << t.colunas[std::size_t(i)] + QStringLiteral(" = :V%1").arg(i);
    sql = QStringLiteral("UPDATE ") + t.nome + QStringLiteral(" SET ") +
          sets.join(QStringLiteral(", "));
  }
  sql += QStringLiteral(" WHERE ") + condicoes.join(QStringLiteral(" AND ")) +
         QStringLiteral(" RETURNING ") + t.chave;
  q.SetSQL(sql);
  q.ParamByName(QStringLiteral("CHAVE")).Value = p.chave;
  q.ParamByName(QStringLiteral("CODIGO")).Value = p.codigo;
  for (int i : p.conferidos)
    Parametrizar(q, QStringLiteral("E%1").arg(i), i, p.esperado[std::size_t(i)]);
  if (!p.excluir)
    for (int i : p.escritos)
      Parametrizar(q, QStringLiteral("V%1").arg(i), i, p.valores[std::size_t(i)]);
  q.ExecSQL();
  return !q.Fields().empty() && !q.Fields().front().IsNull();
}

// Whatever refers to a group row: its detail codes and the groups under it.
QString Referencia(FbQuery& q, const Passo& p) {
  if (p.tabela != &Sintetico()) return {};
  q.SetSQL(
      QStringLiteral("SELECT FIRST 1 CFA_CODIGO FROM SCA_CFOPANALITICO WHERE "
                     "CFA_CODIGO_CFOPSINTETICO = :CHAVE"));
  q.ParamByName(QStringLiteral("CHAVE")).Value = p.chave;
  q.Open();
  QString r;
  if (!q.Eof())
    r = QStringLiteral("o CFOP analítico %1 pertence a este grupo")
            .arg(Br(q.Fields().front().AsString().trimmed()));
  q.Close();
  if (!r.isEmpty()) return r;
  q.SetSQL(
      QStringLiteral("SELECT FIRST 1 CFS_CODIGO FROM SCA_CFOPSINTETICO WHERE "
                     "CFS_CODIGO_PAI = :CHAVE AND CFS_PK_CFOPSINTETICO <> :CHAVE"));
  q.ParamByName(QStringLiteral("CHAVE")).Value = p.chave;
  q.Open();
  if (!q.Eof())
    r = QStringLiteral("o grupo %1 está abaixo deste")
            .arg(Br(q.Fields().front().AsString().trimmed()));
  q.Close();
  return r;
}

}  // namespace

ResultadoDesfazer DesfazerCFOP(const QString& caminho, const QString& pasta,
                               const std::function<void(const QString&)>& diarioCriado) {
  const Lido lido = Ler(caminho);
  const QString nativo = QDir::toNativeSeparators(caminho);
  if (lido.id.operacao != kAtualizacao)
    throw Exception(QStringLiteral("O diário %1 registra um desfazer; só o diário de uma "
                                   "atualização pode ser desfeito.")
                        .arg(nativo));
  Identificacao atual = IdentificarBanco();
  if (!MesmoBanco(lido.id, atual)) {
    auto nome = [](const Identificacao& id) {
      return id.arquivoNoServidor.isEmpty() ? id.banco
                                            : QStringLiteral("%1 (no servidor, %2, criado em %3)")
                                                  .arg(id.banco, id.arquivoNoServidor, id.criacao);
    };
    throw Exception(QStringLiteral("O diário %1 é do banco de dados %2, e a configuração aponta "
                                   "para %3. Nada foi alterado.")
                        .arg(nativo, nome(lido.id), nome(atual)));
  }

  // The start-up column changes are not this run's to keep.
  FbTransaction* tr = DM_GERAL->TR_GERAL;
  if (tr->Active()) tr->Rollback();

  std::vector<const Registro*> antes;
  QHash<QString, const Registro*> gravados;
  for (const Registro& r : lido.registros) {
    if (r.situacao == kAntes) antes.push_back(&r);
    if (r.situacao == kGravado) gravados.insert(r.tabela + u'/' + r.codigo, &r);
  }
  QHash<const Tabela*, QHash<int, Atual>> atuais;
  QHash<const Tabela*, QHash<QString, int>> porCodigo;
  for (const Tabela* t : {&Sintetico(), &Analitico()}) {
    atuais.insert(t, LerTabela(*t));
    for (auto it = atuais[t].cbegin(); it != atuais[t].cend(); ++it)
      porCodigo[t].insert(it->codigo, it.key());
  }
  if (tr->Active()) tr->Commit();

  ResultadoDesfazer resultado;
  std::vector<Passo> passos;
  std::vector<Registro> deixados;
  auto deixar = [&](const Passo& p, const QString& motivo) {
    resultado.deixados << Nome(p) + QStringLiteral(": ") + motivo;
    Registro r = Linha(p, kDeixado);
    if (!p.chave) r.chave.reset();
    r.mensagem = motivo;
    return r;
  };

  // Newest first.
  for (auto it = antes.rbegin(); it != antes.rend(); ++it) {
    const Registro& a = **it;
    const Registro* g = gravados.value(a.tabela + u'/' + a.codigo);
    Passo p;
    p.tabela = TabelaPorNome(a.tabela);
    p.codigo = a.codigo;
    p.excluir = a.acao == kIncluido;
    const Tabela& t = *p.tabela;
    std::optional<int> chave = g ? g->chave : a.chave;
    if (p.excluir && !chave && porCodigo[&t].contains(a.codigo))
      chave = porCodigo[&t].value(a.codigo);
    const auto atual = chave ? atuais[&t].constFind(*chave) : atuais[&t].constEnd();
    if (atual == atuais[&t].constEnd()) {
      if (p.excluir) {
        ++resultado.semAlteracao;  // never written, or already gone
      } else {
        p.chave = chave.value_or(0);
        deixados.push_back(deixar(p, QStringLiteral("o registro não existe mais")));
      }
      continue;
    }
    p.chave = *chave;
    p.atual = atual->valores;
    if (atual->codigo != a.codigo) {
      deixados.push_back(deixar(
          p, QStringLiteral("a chave %1 agora é do CFOP %2").arg(p.chave).arg(atual->codigo)));
      continue;
    }
    for (int i = 0; i < kCampos; ++i) {
      if (!t.Tem(i)) continue;
      if (p.excluir) {
        // Still as included: its texts, never altered since, and its own inclusion stamp.
        if (Conteudo(i) || Alteracao(i) || (g && Inclusao(i))) {
          p.conferidos.push_back(i);
          p.esperado[std::size_t(i)] = Alteracao(i) ? Valor() : (g ? g : &a)->novo[std::size_t(i)];
        }
      } else if (Conteudo(i) || Alteracao(i)) {
        p.escritos.push_back(i);
        p.valores[std::size_t(i)] = a.anterior[std::size_t(i)];
        // Without the outcome line the stamp the run wrote is unknown: the texts decide.
        if (g || Conteudo(i)) {
          p.conferidos.push_back(i);
          p.esperado[std::size_t(i)] = (g ? g : &a)->novo[std::size_t(i)];
        }
      }
    }
    if (p.excluir && !g) {
      // Without the outcome line, only a row included since the run began can be its.
      const Valor data = p.atual[DataInc];
      if (!data || *data < lido.id.inicio.date().toString(QStringLiteral("yyyy-MM-dd"))) {
        deixados.push_back(deixar(p, QStringLiteral("não foi incluído por esta atualização")));
        continue;
      }
    }
    bool igual = true;
    for (int i : p.conferidos)
      igual = igual && Iguais(p.atual[std::size_t(i)], p.esperado[std::size_t(i)]);
    if (igual) {
      passos.push_back(p);
      continue;
    }
    if (!p.excluir) {
      bool comoAntes = true;
      for (int i : p.escritos)
        comoAntes = comoAntes && Iguais(p.atual[std::size_t(i)], a.anterior[std::size_t(i)]);
      if (comoAntes) {
        ++resultado.semAlteracao;
        continue;
      }
    }
    deixados.push_back(deixar(p, QStringLiteral("alterado depois da atualização (%1)")
                                     .arg(Diferentes(t, p.conferidos, p.atual, p.esperado))));
  }

  // The whole before-image of this run on disk before its first row.
  atual.operacao = kDesfazer;
  atual.inicio = Clock::Now();
  Arquivo diario(pasta, NomeBanco(atual.banco) + QStringLiteral("_DESFAZER"), atual);
  resultado.diario = QDir::toNativeSeparators(diario.Caminho());
  for (const Passo& p : passos) {
    Registro r = Linha(p, kAntes);
    r.anterior = p.atual;
    if (!p.excluir)
      for (int i : p.escritos) r.novo[std::size_t(i)] = p.valores[std::size_t(i)];
    diario.Gravar(r);
  }
  for (const Registro& r : deixados) diario.Gravar(r);
  diario.Sincronizar();
  if (diarioCriado) diarioCriado(resultado.diario);

  FbQuery q;
  q.SetDatabase(DM_GERAL->DB_GERAL);
  q.SetTransaction(tr);
  for (const Passo& p : passos) {
    QString motivo;
    try {
      if (!tr->Active()) tr->StartTransaction();
      motivo = p.excluir ? Referencia(q, p) : QString();
      if (motivo.isEmpty() && !Executar(q, p))
        motivo = QStringLiteral("alterado por outro usuário durante o desfazer");
      if (motivo.isEmpty()) tr->Commit();
    } catch (const std::exception& e) {
      motivo = MessageOf(e);
    }
    if (!motivo.isEmpty()) {
      if (tr->Active()) tr->Rollback();
      diario.Gravar(deixar(p, motivo));
      diario.Descarregar();
      continue;
    }
    ++(p.excluir ? resultado.excluidos : resultado.restaurados);
    diario.Gravar(Linha(p, kGravado));
    diario.Descarregar();
  }
  Registro fim;
  fim.situacao = kFim;
  fim.mensagem =
      TextoResumoDesfazer(resultado).section(u'\n', 0, 3).replace(u'\n', QStringLiteral(", "));
  diario.Gravar(fim);
  diario.Sincronizar();
  return resultado;
}

QString TextoResumoDesfazer(const ResultadoDesfazer& r) {
  QString s = QStringLiteral("Restaurados: %1\nExcluídos: %2\nSem alteração: %3\nDeixados: %4")
                  .arg(r.restaurados)
                  .arg(r.excluidos)
                  .arg(r.semAlteracao)
                  .arg(r.deixados.size());
  for (const QString& d : r.deixados) s += QStringLiteral("\nDeixado: ") + d;
  return s;
}
