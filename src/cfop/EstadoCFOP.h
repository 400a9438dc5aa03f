#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

class FbDatabase;
class FbTransaction;

// A value as the database holds it: times keep the server's 1/10000 s digit beside the
// QDateTime, so the value can be compared and sent back exactly.
struct ValorBanco {
  QVariant valor;  // null: SQL NULL
  int subMs = 0;
};
bool operator==(const ValorBanco& a, const ValorBanco& b);

// One row of a CFOP table as read: every column, in the table's order.
struct LinhaBanco {
  int chave = 0;
  QString codigo;  // four digits, without the padding of the CHAR column
  std::vector<std::pair<QString, ValorBanco>> colunas;
  // Null when the table has no such column.
  const ValorBanco* Coluna(const QString& nome) const;
};

// One CFOP table as read, by code.
struct EstadoTabela {
  QHash<QString, LinhaBanco> porCodigo;
  QHash<int, QString> codigoPorChave;
  const LinhaBanco* Codigo(const QString& codigo) const;
  const LinhaBanco* Chave(int chave) const;
};

// Both tables.
struct EstadoCFOP {
  EstadoTabela grupos;    // SCA_CFOPSINTETICO
  EstadoTabela detalhes;  // SCA_CFOPANALITICO
};

// Every column of both tables, read in tr (two requests and their fetches).
EstadoCFOP LerEstadoCFOP(FbDatabase* db, FbTransaction* tr);

// One row of the amended table as the update writes it: four digits, the title, and for a
// detail code its note (typographic double quotes made straight, blanks at the ends dropped).
struct Emenda {
  QString codigo;
  QString titulo;
  QString nota;
};
std::vector<Emenda> EmendasGrupos();
std::vector<Emenda> EmendasDetalhes();
