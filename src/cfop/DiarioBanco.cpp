/*
 * Identifies the connected database by querying the server's monitoring table, and decides whether
 * a journal belongs to it by comparing either the configured path or the server's file name
 * together with its creation time.
 */
#include "cfop/DiarioBanco.h"

#include "cfop/DiarioFormato.h"
#include "db/SCA_DMGERAL.h"

namespace Diario {

Identificacao IdentificarBanco() {
  std::unique_ptr<FbQuery> q = DM_GERAL->Retorna_Consulta(
      QStringLiteral("SELECT MON$DATABASE_NAME, MON$CREATION_DATE FROM MON$DATABASE"), true);
  Identificacao id;
  id.banco = DM_GERAL->glst_Caminho_BD;
  if (!q->Eof()) {
    id.arquivoNoServidor = q->Fields().at(0).AsString().trimmed();
    id.criacao = TextoValor(q->Fields().at(1)).value_or(QString());
  }
  q->Close();
  return id;
}

bool MesmoBanco(const Identificacao& diario, const Identificacao& atual) {
  // When the journal recorded no server file name, only the configured paths are compared,
  // ignoring case, and creation times play no part.
  if (diario.arquivoNoServidor.isEmpty())
    return Legivel(diario.banco).compare(Legivel(atual.banco), Qt::CaseInsensitive) == 0;
  // The name as the journal could write it; a Windows server takes it in any case.
  return Legivel(diario.arquivoNoServidor)
                 .compare(Legivel(atual.arquivoNoServidor), Qt::CaseInsensitive) == 0 &&
         diario.criacao == atual.criacao;
}

}  // namespace Diario
