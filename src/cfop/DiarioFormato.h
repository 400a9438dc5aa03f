#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

#include "cfop/DiarioColunas.h"

class FbField;
class TField;

// How a value is written into a cell of the journal and read back from it.
namespace Diario {

// A value as the journal writes it: integers in decimal, times to 1/10000 s.
Valor TextoValor(const FbField& f);
Valor TextoValor(const TField& f);
Valor TextoValor(const QVariant& valor, int subMs);
// A journal value as a statement parameter (the 1/10000 s digit apart).
QVariant Parametro(int campo, const Valor& texto, int& subMs);
// Equal as the server compares them: blanks at the end of a text do not count.
bool Iguais(const Valor& a, const Valor& b);

// Dates alone and times alone (the day 1899-12-30) as people read them; anything else whole.
QString TextoDataHora(const QDateTime& dt, int subMs);
// False when the text is none of the forms TextoDataHora writes.
bool LerDataHora(const QString& texto, QDateTime& dt, int& subMs);
// A whole decimal number that fits in 32 bits; nullopt otherwise.
std::optional<int> LerInteiro(const QString& texto);

// A value as its cell is written: NULL empty, an empty text "". A value that needs it is
// quoted (inner quotes doubled), and one a spreadsheet would take for a formula (or one
// starting with the apostrophe itself) gets an apostrophe in front, inside the quotes.
QString Celula(const Valor& v);
// A cell as the reader found it back into its value: citada tells whether it was between
// quotes (those already removed), apostrofo whether the journal writes the apostrophe above
// (version 2 on).
Valor ValorLido(const QString& texto, bool citada, bool apostrofo);

// A text that is no value of the table (a message, a path): what Windows-1252 cannot hold is
// written as <U+XXXX> so the line is never lost.
QString Legivel(const QString& texto);

// The check value of a line: the first 8 hex digits of SHA-256 over the UTF-8 of the line's
// text as written before its last cell, the last ";" included.
QString Verificacao(QStringView antes);

}  // namespace Diario
