#pragma once

#include <QDate>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Helpers shared by the assistant's windows and the error agent; not for other subsystems.
namespace Assistente {

QFont Fonte(const QStringList& families, QFont::StyleHint hint, int pixels);

// The day's error log file (empty without the general state).
QString Arquivo_Log_Erro(const QDate& dia);

// The message says the database connection is gone.
bool Conexao_Perdida(const QString& Mensagem);

// The assistant's badge: a blue disc with a white "i".
QPixmap Emblema(int size);
// A red cross on a light square, for the close buttons.
QPixmap IconeFechar(int width, int height);

}  // namespace Assistente
