#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

// A click on botao and, with fechar, a close request for janela, posted as the window system
// would deliver them: queued for whoever processes events next.
inline void PostarEntrada(QWidget& janela, QWidget& botao, bool fechar) {
  QWindow* tela = janela.windowHandle();
  const QPointF ponto = botao.mapTo(&janela, botao.rect().center());
  for (const QEvent::Type tipo : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        tela, new QMouseEvent(tipo, ponto, tela->mapToGlobal(ponto), Qt::LeftButton,
                              tipo == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier));
  if (fechar) QCoreApplication::postEvent(tela, new QCloseEvent);
}
