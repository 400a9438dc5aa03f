#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "cfop/EstadoCFOP.h"
#include "platform/firebird/FbDatabase.h"

class EFirebirdError;

// One statement that writes one row, and what must still hold for it to be written.
struct InstrucaoLinha {
  enum Tipo { Alterar, Incluir, Excluir } tipo = Alterar;
  QString tabela, colunaChave;
  // Alterar and Excluir: the row's key. Incluir: a key drawn before, or none for the INSERT to
  // draw its own from `gerador` (one request for the whole row).
  std::optional<int> chave;
  QString gerador;
  // Incluir: the columns given the new key too (a top group is its own parent).
  std::vector<QString> colunasComAChave;
  std::vector<std::pair<QString, ValorBanco>> definir;   // SET, or the INSERT's columns
  std::vector<std::pair<QString, ValorBanco>> conferir;  // each IS NOT DISTINCT FROM its value
  QString condicao;  // more of the WHERE (":CHAVE" is the row's key), e.g. NOT EXISTS (...)
};

// What became of one row.
struct ResultadoLinha {
  enum Tipo {
    Gravado,        // written, and committed by the server before it answered
    NaoEncontrado,  // no row held what the statement expected: nothing was written
    Recusado,       // the server refused it: nothing was written
    Incerto,        // the connection was lost while its request was on its way
  } tipo = Gravado;
  int chave = 0;     // the row written (the key the INSERT drew)
  QString mensagem;  // the server's words
  long codigo = 0;   // the server's error code (0: none)
};

// Writes single rows in a transaction whose mode commits every statement (one request a row),
// for the update and the undo alike.
class EscritorLinha {
 public:
  EscritorLinha(FbDatabase* db, FbTransaction* tr);
  ResultadoLinha Gravar(const InstrucaoLinha& instrucao);
  // The generator's next value (one request); the row is not written.
  ResultadoLinha ReservarChave(const QString& gerador);

  // The client's codes for a connection that failed or was given up.
  static bool ConexaoPerdida(const EFirebirdError& e);
  static constexpr const char* kNaoEncontrado = "Record not found or changed by another user";

 private:
  ResultadoLinha Falha(const std::exception& e) const;
  FbDatabase* db_;
  FbQuery q_;
};
