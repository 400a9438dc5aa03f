#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <deque>
#include <functional>

#include "TestDatabase.h"
#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"

// Answers every modal window that shows up while it lives, in order, and records what each
// one said. Questions get the next answer of the queue (No once it runs out); the assistant
// window and plain boxes are closed. A hook may act before a question is answered.
class Modais {
 public:
  struct Visto {
    QString tipo;  // "pergunta", "caixa" or "assistente"
    QString titulo, texto, detalhe;
    bool botaoDetalhes = false;
  };

  explicit Modais(std::deque<bool> respostas = {}) : respostas_(std::move(respostas)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Responder(); });
    timer_.start();
  }

  std::function<void(int pergunta)> AntesDeResponder;
  QList<Visto> vistos;

  QStringList Textos() const {
    QStringList t;
    for (const Visto& v : vistos) t << v.texto;
    return t;
  }
  int Perguntas() const {
    int n = 0;
    for (const Visto& v : vistos) n += v.tipo == QLatin1String("pergunta");
    return n;
  }

 private:
  void Responder() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    Visto v;
    v.titulo = w->windowTitle();
    if (auto* f = qobject_cast<Tfrm_AgenteErro*>(w)) {
      v.tipo = QStringLiteral("assistente");
      v.texto = f->lbl_Aviso->text();
      v.detalhe = f->mem_Detalhe->toPlainText();
      v.botaoDetalhes = f->btn_Detalhes->isVisibleTo(f);
      vistos << v;
      f->close();
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      v.texto = box->text();
      if (box->button(QMessageBox::Yes)) {
        v.tipo = QStringLiteral("pergunta");
        vistos << v;
        if (AntesDeResponder) AntesDeResponder(Perguntas());
        const bool sim = !respostas_.empty() && respostas_.front();
        if (!respostas_.empty()) respostas_.pop_front();
        box->button(sim ? QMessageBox::Yes : QMessageBox::No)->click();
      } else {
        v.tipo = QStringLiteral("caixa");
        vistos << v;
        box->done(QMessageBox::Ok);
      }
    } else {
      v.tipo = QString::fromLatin1(w->metaObject()->className());
      vistos << v;
      w->close();
    }
  }

  std::deque<bool> respostas_;
  QTimer timer_;
};

// A program folder of its own, with the configuration object and the general state in place.
struct Ambiente {
  QTemporaryDir pasta;
  TQuenarINI ini{pasta.path(), pasta.path()};
  TQuenarGeral geral{pasta.path()};
  Ambiente() {
    QuenarINI = &ini;
    QuenarGeral = &geral;
  }
  ~Ambiente() {
    QuenarINI = nullptr;
    QuenarGeral = nullptr;
  }
  QString Caminho(const QString& relativo) const { return pasta.path() + u'/' + relativo; }
};
