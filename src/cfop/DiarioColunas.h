#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// What a line of the journal holds: the rows' values it keeps, the two tables, the file's
// columns and the first line's identification of the run.
namespace Diario {

// The values the journal keeps of a row, the same for both tables (a group has no note and
// no COFINS flag).
enum Campo {
  Descricao,
  DescricaoCompleta,
  Tipo,
  Operacao,
  Cofins,
  UsuarioInc,
  DataInc,
  HoraInc,
  UsuarioAlt,
  DataAlt,
  HoraAlt,
  kCampos
};
// The columns the update writes as the row's content, and its two sets of audit columns.
inline bool Conteudo(int campo) { return campo <= Cofins; }
inline bool Inclusao(int campo) { return campo >= UsuarioInc && campo <= HoraInc; }
inline bool Alteracao(int campo) { return campo >= UsuarioAlt && campo <= HoraAlt; }
// nullopt is NULL.
using Valor = std::optional<QString>;
using Valores = std::array<Valor, kCampos>;

enum class TipoValor { Texto, Inteiro, DataHora };
TipoValor TipoCampo(int campo);

struct Tabela {
  QString nome, chave, codigo;
  std::array<QString, kCampos> colunas;  // empty: the table has no such column
  bool Tem(int campo) const { return !colunas[std::size_t(campo)].isEmpty(); }
};
const Tabela& Sintetico();
const Tabela& Analitico();
const Tabela* TabelaPorNome(const QString& nome);

// Situations of a line.
inline const QString kAntes = QStringLiteral("antes");
inline const QString kGravado = QStringLiteral("gravado");
inline const QString kNaoGravado = QStringLiteral("não gravado");
// Just before a row's request: what it is about to write, its stamps included, so that the
// undo knows the row a killed run had on its way.
inline const QString kEnviado = QStringLiteral("enviado");
// The connection was lost while the row's request was on its way: written or not.
inline const QString kIncerto = QStringLiteral("incerto");
inline const QString kErro = QStringLiteral("erro");
inline const QString kDeixado = QStringLiteral("deixado");
inline const QString kFim = QStringLiteral("fim");
// Actions.
inline const QString kIncluido = QStringLiteral("incluído");
inline const QString kAlterado = QStringLiteral("alterado");
inline const QString kExcluido = QStringLiteral("excluído");
// Operations of a journal.
inline const QString kAtualizacao = QStringLiteral("atualização");
inline const QString kDesfazer = QStringLiteral("desfazer");

struct Registro {
  int linha = 0;  // where the line starts in the file (when read)
  QString situacao, tabela, acao;
  std::optional<int> chave;
  QString codigo;
  Valores anterior, novo;
  QString mensagem;
};

struct Identificacao {
  QString operacao;
  QDateTime inicio;
  QString banco;  // the configured path, for people
  // The database as its server names it: the file it opened and when it was created (to the
  // 1/10000 s). Empty in journals of version 1.
  QString arquivoNoServidor = {};
  QString criacao = {};
};

// The file's columns. Version 1 had no check value, so its last column is the message.
inline const QString kTitulo = QStringLiteral("Diário de gravação do CFOP");
inline const QString kVersao1 = QStringLiteral("versão 1");
inline const QString kVersao2 = QStringLiteral("versão 2");
const QStringList& Cabecalho();         // version 2: the check value last
const QStringList& CabecalhoVersao1();  // without it
constexpr int kSituacao = 0, kTabela = 1, kAcao = 2, kChave = 3, kCodigo = 4;
constexpr int kPrimeiroValor = 5;
constexpr int kMensagem = kPrimeiroValor + 2 * kCampos;
constexpr int kVerificacao = kMensagem + 1;
// The column of a value before (novo false) or written.
constexpr int Coluna(int campo, bool novo) { return kPrimeiroValor + 2 * campo + (novo ? 1 : 0); }

}  // namespace Diario
