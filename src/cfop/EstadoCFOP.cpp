/*
 * Reads both CFOP tables whole into memory, indexing each row by its trimmed code and each key by
 * its code. It also builds the amended rows from the compiled CFOP table. Lookup by key goes
 * through the code, so a key resolves only while its code maps to a row.
 */
#include "cfop/EstadoCFOP.h"

#include <memory>

#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "platform/firebird/FbDatabase.h"

// Two NULLs are equal and a NULL equals nothing else. Otherwise both the value and the
// sub-millisecond digit must match, so times that differ only in the fourth decimal differ.
bool operator==(const ValorBanco& a, const ValorBanco& b) {
  if (a.valor.isNull() || b.valor.isNull()) return a.valor.isNull() && b.valor.isNull();
  return a.valor == b.valor && a.subMs == b.subMs;
}

const ValorBanco* LinhaBanco::Coluna(const QString& nome) const {
  // Linear scan in column order; the first column with exactly that name wins.
  for (const auto& [c, v] : colunas)
    if (c == nome) return &v;
  return nullptr;
}

const LinhaBanco* EstadoTabela::Codigo(const QString& codigo) const {
  const auto it = porCodigo.constFind(codigo);
  return it == porCodigo.constEnd() ? nullptr : &*it;
}

const LinhaBanco* EstadoTabela::Chave(int chave) const {
  const auto it = codigoPorChave.constFind(chave);
  return it == codigoPorChave.constEnd() ? nullptr : Codigo(*it);
}

namespace {

EstadoTabela LerTabela(FbDatabase* db, FbTransaction* tr, const QString& tabela,
                       const QString& chave, const QString& codigo) {
  FbQuery q;
  q.SetDatabase(db);
  q.SetTransaction(tr);
  q.SetSQL(QStringLiteral("SELECT * FROM ") + tabela);
  EstadoTabela t;
  // When two rows share a trimmed code, the later one replaces the earlier in porCodigo, while
  // both keys still map to that code.
  for (q.Open(); !q.Eof(); q.Next()) {
    LinhaBanco l;
    l.chave = q.FieldByName(chave).AsInteger();
    l.codigo = q.FieldByName(codigo).AsString().trimmed();
    for (const FbField& f : q.Fields())
      l.colunas.push_back({f.FieldName(), ValorBanco{f.Value(), f.SubMillisecond()}});
    t.codigoPorChave.insert(l.chave, l.codigo);
    t.porCodigo.insert(l.codigo, std::move(l));
  }
  q.Close();
  return t;
}

std::vector<Emenda> Emendas(std::span<const CfopLinha> linhas) {
  std::vector<Emenda> r;
  r.reserve(linhas.size());
  // Codes become the decimal text of the integer. Titles and notes get their typographic quotes
  // made straight and their ends trimmed.
  for (const CfopLinha& l : linhas)
    r.push_back({QString::number(l.codigo), CfopRegras::Normalizar_Aspas(l.Descricao()).trimmed(),
                 CfopRegras::Normalizar_Aspas(l.DescricaoCompleta()).trimmed()});
  return r;
}

}  // namespace

EstadoCFOP LerEstadoCFOP(FbDatabase* db, FbTransaction* tr) {
  EstadoCFOP e;
  e.grupos = LerTabela(db, tr, QStringLiteral("SCA_CFOPSINTETICO"),
                       QStringLiteral("CFS_PK_CFOPSINTETICO"), QStringLiteral("CFS_CODIGO"));
  e.detalhes = LerTabela(db, tr, QStringLiteral("SCA_CFOPANALITICO"),
                         QStringLiteral("CFA_PK_CFOPANALITICO"), QStringLiteral("CFA_CODIGO"));
  return e;
}

std::vector<Emenda> EmendasGrupos() { return Emendas(CfopTabela::Sinteticos()); }
std::vector<Emenda> EmendasDetalhes() { return Emendas(CfopTabela::Analiticos()); }
