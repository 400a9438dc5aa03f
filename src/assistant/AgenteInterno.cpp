/*
 * Builds the assistant's fonts and paints its emblem and close icon in code, each image on a
 * transparent pixmap of the requested size; the functions share no state and may be called in any
 * order.
 */
#include "assistant/AgenteInterno.h"

#include <QPainter>
#include <QRadialGradient>

#include "mail/ListaTexto.h"

namespace Assistente {

QFont Fonte(const QStringList& families, QFont::StyleHint hint, int pixels) {
  QFont f;
  f.setFamilies(families);
  f.setStyleHint(hint);
  // Pixel size, not point size, so the text keeps its size in pixels on every screen.
  f.setPixelSize(pixels);
  // A typewriter hint also asks the font matching for a fixed-pitch face.
  if (hint == QFont::TypeWriter) f.setFixedPitch(true);
  return f;
}

QPixmap Emblema(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  QRadialGradient g(r.center() - QPointF(size / 6.0, size / 6.0), size * 0.7);
  g.setColorAt(0, QColor(90, 160, 255));
  g.setColorAt(1, QColor(0, 60, 190));
  p.setPen(QPen(QColor(0, 40, 140), size / 24.0 + 0.5));
  p.setBrush(g);
  p.drawEllipse(r);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // One sixteenth of the side: for size 32, u is 2, the dot sits at (16, 9.2) with radius 2.4, and
  // the bar spans x 13.8 to 18.2, y 13.6 to 26.
  const double u = size / 16.0;
  p.drawEllipse(QPointF(size / 2.0, 4.6 * u), 1.2 * u, 1.2 * u);
  p.drawRoundedRect(QRectF(size / 2.0 - 1.1 * u, 6.8 * u, 2.2 * u, 6.2 * u), 0.5 * u, 0.5 * u);
  return pm;
}

QPixmap IconeFechar(int width, int height) {
  QPixmap pm(width, height);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The box is square and centred on the smaller side: a 20×16 icon gives lado 15 at (2.5, 0.5).
  const int lado = std::min(width, height) - 1;
  const QRectF caixa((width - lado) / 2.0, (height - lado) / 2.0, lado, lado);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.setBrush(QColor(245, 245, 245));
  p.drawRoundedRect(caixa.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  const QRectF x = caixa.adjusted(lado * 0.28, lado * 0.28, -lado * 0.28, -lado * 0.28);
  p.setPen(QPen(QColor(200, 0, 0), std::max(1.5, lado / 7.0), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(x.topLeft(), x.bottomRight());
  p.drawLine(x.topRight(), x.bottomLeft());
  return pm;
}

}  // namespace Assistente
