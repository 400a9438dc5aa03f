#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Rules both CFOP modules share.
namespace CfopRegras {
// "DE" within the state, "FE" other states, "FP" abroad, by the first digit.
QString Retorna_Tipo_CFOP(const QString& codigo);
// "E" entry or "S" exit, by the first digit.
QString Retorna_Operacao_CFOP(const QString& codigo);
// Typographic double quotes become straight ones; nothing else changes.
QString Normalizar_Aspas(const QString& texto);
// The user code the audit columns take: 0 for "ADM", else the code (empty stores null).
QVariant Codigo_Usuario();
// Date columns hold the date at midnight; time columns the time on the zero date.
QDateTime Data_Hoje();
QDateTime Hora_Agora();
// The text quoted as an SQL literal.
QString Literal(const QString& texto);
}  // namespace CfopRegras
