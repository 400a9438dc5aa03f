#pragma once

#include <QHash>
#include <QString>

#include "cfop/DiarioColunas.h"

// What the journal reads from the database, through the shared module DM_GERAL.
namespace Diario {

// The database connected to: the configured path, and the file its server opened with the
// time it was created, which stay the same whatever name or port it is reached by.
// operacao and inicio are left to the caller.
Identificacao IdentificarBanco();

// Whether a journal belongs to the database connected to. A journal of version 1 knows
// only the configured path.
bool MesmoBanco(const Identificacao& diario, const Identificacao& atual);

}  // namespace Diario
