#pragma once

#include <QString>
#include <vector>

#include "cfop/DiarioColunas.h"

// Reading a journal back.
namespace Diario {

struct Lido {
  Identificacao id;
  std::vector<Registro> registros;
  int versao = 0;
  // The last line, cut short by a full disk or a killed process, left out: where it starts
  // (0 when the journal ends with a whole line).
  int linhaCortada = 0;
};
// Reads a journal; a line it cannot take stops with an error naming the file and the line.
// A last line that never got whole (no line break, quotes left open, cells missing) is the
// end of the journal, not an error: every line before it is read.
Lido Ler(const QString& caminho);

}  // namespace Diario
