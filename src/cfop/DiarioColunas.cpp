/*
 * Maps each journal field to the kind of value it holds, describes the two CFOP tables as column
 * names indexed by Campo, and builds the file's column header for both versions. The Tabela arrays
 * and the header both follow the Campo order: Coluna puts field i's before/written pair at
 * kPrimeiroValor + 2*i, which is where CabecalhoVersao1 lists them. Tables and headers are
 * function-local statics built on first call and returned by reference, so the pointer
 * TabelaPorNome returns stays valid.
 */
#include "cfop/DiarioColunas.h"

namespace Diario {

// The two user fields are integers, the three date and three hour fields are date-times, and every
// other field is text; Parametro and the reader both branch on this.
TipoValor TipoCampo(int campo) {
  switch (campo) {
    case UsuarioInc:
    case UsuarioAlt:
      return TipoValor::Inteiro;
    case DataInc:
    case HoraInc:
    case DataAlt:
    case HoraAlt:
      return TipoValor::DataHora;
    default:
      return TipoValor::Texto;
  }
}

const Tabela& Sintetico() {
  // The empty entries sit at DescricaoCompleta and Cofins, so Tem is false for them and the reader
  // refuses a line of this table that gives a value in those columns.
  static const Tabela t{
      QStringLiteral("SCA_CFOPSINTETICO"),
      QStringLiteral("CFS_PK_CFOPSINTETICO"),
      QStringLiteral("CFS_CODIGO"),
      {QStringLiteral("CFS_DESCRICAO"), QString(), QStringLiteral("CFS_TIPO_CFOP"),
       QStringLiteral("CFS_OPERACAO"), QString(), QStringLiteral("CFS_CODIGO_USUARIO_INC"),
       QStringLiteral("CFS_DT_INCLUSAO"), QStringLiteral("CFS_HR_INCLUSAO"),
       QStringLiteral("CFS_CODIGO_USUARIO_ALT"), QStringLiteral("CFS_DT_ALTERACAO"),
       QStringLiteral("CFS_HR_ALTERACAO")}};
  return t;
}

const Tabela& Analitico() {
  // Every Campo has a column here, so Tem is true for all fields of this table.
  static const Tabela t{
      QStringLiteral("SCA_CFOPANALITICO"),
      QStringLiteral("CFA_PK_CFOPANALITICO"),
      QStringLiteral("CFA_CODIGO"),
      {QStringLiteral("CFA_ABREVIATURA"), QStringLiteral("CFA_DESCRICAO"),
       QStringLiteral("CFA_TIPO_CFOP"), QStringLiteral("CFA_OPERACAO"),
       QStringLiteral("CFA_COFINS_FEDERAL"), QStringLiteral("CFA_CODIGO_USUARIO_INC"),
       QStringLiteral("CFA_DT_INCLUSAO"), QStringLiteral("CFA_HR_INCLUSAO"),
       QStringLiteral("CFA_CODIGO_USUARIO_ALT"), QStringLiteral("CFA_DT_ALTERACAO"),
       QStringLiteral("CFA_HR_ALTERACAO")}};
  return t;
}

// Exact match on the name as written in a journal line; anything else gives nullptr, which the
// reader reports as an unknown table.
const Tabela* TabelaPorNome(const QString& nome) {
  if (nome == Sintetico().nome) return &Sintetico();
  if (nome == Analitico().nome) return &Analitico();
  return nullptr;
}

// Five leading columns, then one before/new pair per Campo in enum order, then the message: 5 +
// 2*11 + 1 = 28 names, so kMensagem is 27. The reader compares a file's second line with this list
// cell by cell, so the order cannot change.
const QStringList& CabecalhoVersao1() {
  static const QStringList c{QStringLiteral("Situação"),
                             QStringLiteral("Tabela"),
                             QStringLiteral("Ação"),
                             QStringLiteral("Chave"),
                             QStringLiteral("Código"),
                             QStringLiteral("Descrição anterior"),
                             QStringLiteral("Descrição nova"),
                             QStringLiteral("Descrição completa anterior"),
                             QStringLiteral("Descrição completa nova"),
                             QStringLiteral("Tipo anterior"),
                             QStringLiteral("Tipo novo"),
                             QStringLiteral("Operação anterior"),
                             QStringLiteral("Operação nova"),
                             QStringLiteral("COFINS anterior"),
                             QStringLiteral("COFINS novo"),
                             QStringLiteral("Usuário inclusão anterior"),
                             QStringLiteral("Usuário inclusão novo"),
                             QStringLiteral("Data inclusão anterior"),
                             QStringLiteral("Data inclusão nova"),
                             QStringLiteral("Hora inclusão anterior"),
                             QStringLiteral("Hora inclusão nova"),
                             QStringLiteral("Usuário alteração anterior"),
                             QStringLiteral("Usuário alteração novo"),
                             QStringLiteral("Data alteração anterior"),
                             QStringLiteral("Data alteração nova"),
                             QStringLiteral("Hora alteração anterior"),
                             QStringLiteral("Hora alteração nova"),
                             QStringLiteral("Mensagem")};
  return c;
}

const QStringList& Cabecalho() {
  // Appending only the check column (index 28, kVerificacao) keeps every earlier index the same in
  // both versions.
  static const QStringList c = CabecalhoVersao1() + QStringList{QStringLiteral("Verificação")};
  return c;
}

}  // namespace Diario
