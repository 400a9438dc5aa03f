/*
 * Parses raw MIME data into a tree of parts. Ler splits headers from body at the first blank line
 * and unfolds continuation lines. When Content-Type carries a boundary, Ler parses each part
 * between boundary lines the same way. Parametro and Decodificado read a header or undo base64 and
 * quoted-printable on demand, and DecodificarCabecalho turns UTF-8 base64 encoded words back into
 * text.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

// Just enough of a MIME reader to look at what the server received.
struct ParteMime {
  QMap<QByteArray, QByteArray> cabecalhos;  // names in lower case, folded lines joined
  QByteArray corpo;                         // as received, transfer encoding not undone
  QList<ParteMime> partes;                  // of a multipart

  QByteArray Cabecalho(const QByteArray& nome) const { return cabecalhos.value(nome.toLower()); }
  // A parameter of a header: Cabecalho("content-type") "charset", for instance.
  QByteArray Parametro(const QByteArray& cabecalho, const QByteArray& nome) const {
    // Matches the parameter at the header start or after a semicolon, quoted or not: for
    // text/plain; charset="utf-8" and nome charset, the capture is utf-8.
    const QRegularExpression re(
        QStringLiteral("(?:^|;)\\s*%1=\"?([^\";]*)\"?").arg(QString::fromLatin1(nome)),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(Cabecalho(cabecalho)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
  }
  QByteArray Decodificado() const {
    const QByteArray cte = Cabecalho("content-transfer-encoding").trimmed().toLower();
    if (cte == "base64") return QByteArray::fromBase64(corpo);
    if (cte != "quoted-printable") return corpo;
    QByteArray saida;
    for (qsizetype i = 0; i < corpo.size(); ++i) {
      if (corpo[i] != '=') {
        saida += corpo[i];
      } else if (corpo.mid(i + 1, 2) == "\r\n") {
        i += 2;
      } else {
        // Otherwise the two hex digits become one byte, so =41 gives A, and the loop's ++i steps
        // past the second digit.
        saida += char(corpo.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
      }
    }
    return saida;
  }

  static ParteMime Ler(const QByteArray& dados) {
    ParteMime p;
    const qsizetype fim = dados.indexOf("\r\n\r\n");
    const QByteArray cabecalho = fim < 0 ? dados : dados.left(fim);
    p.corpo = fim < 0 ? QByteArray() : dados.mid(fim + 4);
    QByteArray nome;
    for (const QByteArray& linha : cabecalho.split('\n')) {
      const QByteArray l = linha.endsWith('\r') ? linha.chopped(1) : linha;
      if ((l.startsWith(' ') || l.startsWith('\t')) && !nome.isEmpty()) {
        // A continuation line is appended as it stands, leading whitespace included, with only the
        // CR removed.
        p.cabecalhos[nome] += l;
        continue;
      }
      const qsizetype dois = l.indexOf(':');
      if (dois < 0) continue;
      nome = l.left(dois).trimmed().toLower();
      p.cabecalhos[nome] = l.mid(dois + 1).trimmed();
    }
    const QByteArray fronteira = p.Parametro("content-type", "boundary");
    if (!fronteira.isEmpty()) {
      const QList<QByteArray> pedacos = ("\r\n" + p.corpo).split('\n');
      QByteArray atual;
      bool dentro = false;
      for (const QByteArray& linha : pedacos) {
        const QByteArray l = linha.endsWith('\r') ? linha.chopped(1) : linha;
        // A closing boundary ends the current part and stops collecting, so the epilogue is
        // ignored, and so is text before the first boundary.
        if (l == "--" + fronteira || l == "--" + fronteira + "--") {
          if (dentro) p.partes << Ler(atual.chopped(2));  // the CR LF before the boundary
          atual.clear();
          dentro = l == "--" + fronteira;
          continue;
        }
        if (dentro) atual += l + "\r\n";
      }
    }
    return p;
  }
};

// An encoded-word header ("=?UTF-8?B?...?=" pieces) as text.
inline QString DecodificarCabecalho(const QByteArray& valor) {
  static const QRegularExpression palavra(
      QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?=(?:\\s+(?==\\?))?"),
      QRegularExpression::CaseInsensitiveOption);
  QString texto = QString::fromLatin1(valor);
  QString saida;
  qsizetype pos = 0;
  auto it = palavra.globalMatch(texto);
  while (it.hasNext()) {
    const auto m = it.next();
    saida += texto.mid(pos, m.capturedStart() - pos);
    saida += QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1()));
    pos = m.capturedEnd();
  }
  // Text outside encoded words is kept as Latin-1.
  return saida + texto.mid(pos);
}
