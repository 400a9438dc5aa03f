#pragma once

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "cfop/AtualizacaoCFOP.h"
#include "platform/Exceptions.h"

class FbField;
class TField;
class TDM_CFOPSINTETICO;
class TDM_CFOPANALITICO;

// The journal of a run that writes the CFOP tables: one CSV file per run (";" between cells,
// Windows-1252, CR LF, cells quoted where a value needs it), one line per code with its
// values before and the values written, so that the run can be undone.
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
  QString banco;
};

// A value as the journal writes it: integers in decimal, times to 1/10000 s.
Valor TextoValor(const FbField& f);
Valor TextoValor(const TField& f);
Valor TextoValor(const QVariant& valor, int subMs);
// A journal value as a statement parameter (the 1/10000 s digit apart).
QVariant Parametro(int campo, const Valor& texto, int& subMs);
// Equal as the server compares them: blanks at the end of a text do not count.
bool Iguais(const Valor& a, const Valor& b);

// The journal could not be created or written: no row may be written then.
class EFalhaDiario : public Exception {
 public:
  EFalhaDiario(const QString& caminho, const QString& motivo);
};

// A journal file being written.
class Arquivo {
 public:
  // Creates a new file in pasta (made when missing) and writes its first two lines.
  Arquivo(const QString& pasta, const QString& sufixo, const Identificacao& id);
  const QString& Caminho() const { return caminho_; }
  void Gravar(const Registro& r);
  // Into the operating system (a killed process loses nothing), then onto the disk.
  void Descarregar();
  void Sincronizar();

 private:
  void Escrever(const QStringList& celulas);
  QFile arquivo_;
  QString caminho_;
};

struct Lido {
  Identificacao id;
  std::vector<Registro> registros;
};
// Reads a journal; a line it cannot take stops with an error naming the file and the line.
Lido Ler(const QString& caminho);

// The folder beside the configuration file read (or beside the program).
QString Pasta();
// The database's file name without folder and extension, for a journal's name.
QString NomeBanco(const QString& caminho);

// A table's rows as the database holds them now (read in the shared transaction), by key.
struct Atual {
  QString codigo;
  Valores valores;
  Valor pis;  // detail codes: COFINS takes this value
};
QHash<int, Atual> LerTabela(const Tabela& t);

// Writes the journal of an update: the whole before-image, flushed to disk, before the first
// row, then each row's outcome as the run goes.
class TDiarioAtualizacao : public ObservadorAtualizacao {
 public:
  TDiarioAtualizacao(QString pasta, TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico);
  ~TDiarioAtualizacao() override;
  // Empty until the file exists.
  QString Caminho() const;

  void AntesDaPrimeiraLinha() override;
  void DepoisDaLinha(const QString& tabela, const QString& codigo,
                     const QString& resultado) override;
  void FalhaNaLinha(const QString& tabela, const QString& codigo, const QString& causa) override;
  void DepoisDaUltimaLinha(const ContadoresAtualizacao& contadores) override;

 private:
  Registro Gravado(const QString& tabela, const QString& codigo, const QString& resultado);
  QString pasta_;
  TDM_CFOPSINTETICO* sintetico_;
  TDM_CFOPANALITICO* analitico_;
  std::unique_ptr<Arquivo> arquivo_;
  QHash<QString, QString> acoes_;  // table and code -> the action planned
};

}  // namespace Diario
