/*
 * Converts between a list of lines and a single text. Joining ends every entry with CR LF, and
 * splitting accepts CR LF, CR or LF, so entries without line breaks survive a join followed by a
 * split.
 */
#include "mail/ListaTexto.h"

QString TextoDaLista(const QStringList& lista) {
  QString texto;
  for (const QString& linha : lista) texto += linha + QStringLiteral("\r\n");
  return texto;
}

QStringList LinhasDoTexto(const QString& texto) {
  QStringList linhas;
  QString atual;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto.at(i);
    if (c == u'\r' || c == u'\n') {
      linhas << atual;
      atual.clear();
      if (c == u'\r' && i + 1 < texto.size() && texto.at(i + 1) == u'\n') ++i;
    } else {
      atual += c;
    }
  }
  if (!atual.isEmpty()) linhas << atual;
  return linhas;
}
