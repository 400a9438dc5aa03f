/*
 * Compares the amended CFOP list with the tables as read and decides, for each code, whether the
 * run includes it, alters it or skips it for lack of a group. It fills the counters and each row's
 * journal columns as it goes. Groups are planned before details, so a detail whose group is being
 * included counts as having its group. Plano's methods then derive the expected counters, the
 * dry-run lines and lookups from that list.
 */
#include "cfop/PlanoCFOP.h"

#include <QSet>

#include "cfop/CfopRegras.h"
#include "platform/FormatSettings.h"

using namespace Diario;

namespace {

// Drops only trailing spaces, the padding of CHAR columns; leading blanks stay.
QString SemBrancos(QString s) {
  while (s.endsWith(u' ')) s.chop(1);
  return s;
}

// Journal text of each field table t has, found by column name in the row read; a field whose
// column the row lacks stays empty.
Valores ValoresJornal(const LinhaBanco& linha, const Tabela& t) {
  Valores v;
  for (int i = 0; i < kCampos; ++i)
    if (t.Tem(i))
      if (const ValorBanco* c = linha.Coluna(t.colunas[std::size_t(i)]))
        v[std::size_t(i)] = TextoValor(c->valor, c->subMs);
  return v;
}

}  // namespace

bool LinhaPlano::Detalhe() const { return tabela == &Analitico(); }

QString LinhaPlano::Titulo() const { return novo[Descricao].value_or(QString()); }

QString LinhaPlano::TituloAtual() const {
  return antes[Descricao] ? SemBrancos(*antes[Descricao]) : QString();
}

ContadoresAtualizacao Plano::Previsto() const {
  ContadoresAtualizacao c;
  c.total = int(linhas.size());
  c.incluidos = incluir;
  c.alterados = alterar;
  c.erros = semGrupo;
  return c;
}

// Codes already holding the amended content, and SemGrupo codes, produce no line.
QStringList Plano::Mudancas() const {
  QStringList r;
  for (const LinhaPlano& l : linhas) {
    const QString linha = CodigoCFOP(l.codigo) + QStringLiteral(" - ") + l.Titulo();
    if (l.acao == AcaoPlano::Incluir)
      r << QStringLiteral("Incluir ") + linha;
    else if (l.acao == AcaoPlano::Alterar && !l.jaAtualizado)
      r << QStringLiteral("Alterar ") + linha + QStringLiteral(" (era: ") + l.TituloAtual() + u')';
  }
  return r;
}

// Linear search that returns the first row matching both the table and the code.
const LinhaPlano* Plano::Linha(bool detalhe, const QString& codigo) const {
  for (const LinhaPlano& l : linhas)
    if (l.Detalhe() == detalhe && l.codigo == codigo) return &l;
  return nullptr;
}

QString CodigoCFOP(const QString& codigo) {
  // The code is shown through a grouping pattern; for example, "1101" is shown as 1.101.
  return FormatFloat(QStringLiteral("###,##0"), codigo.toInt());
}

Plano Planejar(const std::vector<Emenda>& grupos, const std::vector<Emenda>& detalhes,
               const EstadoCFOP& banco) {
  using CfopRegras::Retorna_Operacao_CFOP;
  using CfopRegras::Retorna_Tipo_CFOP;
  Plano p;
  // Groups the run leaves in the table: those present and those it includes.
  QSet<QString> grupoNoFim;
  // Starts with every group already present, whatever its content.
  for (const LinhaBanco& g : banco.grupos.porCodigo) grupoNoFim << g.codigo;

  auto planejar = [&](const Emenda& e, const Tabela& t, const EstadoTabela& tabela,
                      const QString& grupo) {
    LinhaPlano l;
    l.tabela = &t;
    l.codigo = e.codigo;
    l.novo[Descricao] = e.titulo;
    if (&t == &Analitico()) l.novo[DescricaoCompleta] = e.nota;
    l.novo[Tipo] = Retorna_Tipo_CFOP(e.codigo);
    l.novo[Operacao] = Retorna_Operacao_CFOP(e.codigo);
    if (const LinhaBanco* atual = tabela.Codigo(e.codigo)) {
      l.acao = AcaoPlano::Alterar;
      l.atual = *atual;
      l.antes = ValoresJornal(*atual, t);
      // COFINS follows PIS on every save of a detail code.
      if (&t == &Analitico()) {
        const ValorBanco* pis = atual->Coluna(QStringLiteral("CFA_PIS_FEDERAL"));
        l.novo[Cofins] = pis ? TextoValor(pis->valor, pis->subMs) : Valor();
      }
      // Only the title, note, type and operation decide jaAtualizado. COFINS is left out, so a
      // detail whose COFINS differs from its PIS still counts as already updated.
      bool igual = true;
      for (int i : {int(Descricao), int(DescricaoCompleta), int(Tipo), int(Operacao)})
        if (t.Tem(i)) igual = igual && Iguais(l.antes[std::size_t(i)], l.novo[std::size_t(i)]);
      l.jaAtualizado = igual;
      ++p.alterar;
      if (igual) ++p.jaAtualizados;
    } else if (grupo.isEmpty() || grupoNoFim.contains(grupo)) {
      l.acao = AcaoPlano::Incluir;
      l.grupo = grupo.isEmpty() ? e.codigo : grupo;
      if (&t == &Analitico()) l.novo[Cofins] = QStringLiteral("N");
      ++p.incluir;
    } else {
      l.acao = AcaoPlano::SemGrupo;
      l.grupo = grupo;
      ++p.semGrupo;
    }
    // An included group becomes available to the codes that follow; one skipped for lack of its
    // own group does not.
    if (&t == &Sintetico() && l.acao != AcaoPlano::SemGrupo) grupoNoFim << e.codigo;
    p.linhas.push_back(std::move(l));
  };
  for (const Emenda& e : grupos) {
    // A group hangs from its top group (x000); a top group from itself.
    const QString topo = e.codigo.left(1) + QStringLiteral("000");
    planejar(e, Sintetico(), banco.grupos, topo == e.codigo ? QString() : topo);
  }
  for (const Emenda& e : detalhes)
    planejar(e, Analitico(), banco.detalhes, e.codigo.left(2) + QStringLiteral("00"));
  return p;
}
