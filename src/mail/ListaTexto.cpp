#include "mail/ListaTexto.h"

QString Aparar(const QString& texto) {
  qsizetype inicio = 0;
  qsizetype fim = texto.size();
  while (inicio < fim && texto.at(inicio).unicode() <= u' ') ++inicio;
  while (fim > inicio && texto.at(fim - 1).unicode() <= u' ') --fim;
  return texto.mid(inicio, fim - inicio);
}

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
