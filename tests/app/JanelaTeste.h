#pragma once

// Helpers shared by the window and program tests: the process-wide objects, answering the
// modal boxes in turn, and reading the CFOP tables from a connection of their own.

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "TestDatabase.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"

// A folder with QUENAR.INI pointing at the database.
inline void EscreverIni(const QTemporaryDir& pasta, const QString& caminhoBanco) {
  QFile ini(pasta.filePath(QStringLiteral("QUENAR.INI")));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write("[CONFIGURACOES]\r\nCaminho do Banco de Dados=" + caminhoBanco.toLatin1() + "\r\n");
}

// The four process-wide objects as the program creates them, released in the program's order.
class Ambiente {
 public:
  explicit Ambiente(const QString& caminhoBanco) {
    EscreverIni(pasta_, caminhoBanco);
    ini_ = std::make_unique<TQuenarINI>(pasta_.path(), pasta_.filePath(QStringLiteral("suite")));
    QuenarINI = ini_.get();
    geral_ = std::make_unique<TQuenarGeral>(pasta_.path());
    QuenarGeral = geral_.get();
    dm_ = std::make_unique<TDM_GERAL>();
    DM_GERAL = dm_.get();
    agente_ = std::make_unique<Tfrm_AgenteErro>();
    frm_AgenteErro = agente_.get();
  }
  ~Ambiente() {
    QuenarINI = nullptr;
    ini_.reset();
    QuenarGeral = nullptr;
    geral_.reset();
    frm_AgenteErro = nullptr;
    agente_.reset();
    try {
      dm_->TR_GERAL->SetActive(false);
      dm_->DB_GERAL->Close();
    } catch (const std::exception&) {
      dm_->DB_GERAL->ForceClose();
    }
    DM_GERAL = nullptr;
    dm_.reset();
  }

 private:
  QTemporaryDir pasta_;
  std::unique_ptr<TQuenarINI> ini_;
  std::unique_ptr<TQuenarGeral> geral_;
  std::unique_ptr<TDM_GERAL> dm_;
  std::unique_ptr<Tfrm_AgenteErro> agente_;
};

enum class Resposta { Sim, Nao, Fechar };

// Answers the next modal windows in turn and keeps what each said and the cursor it saw.
struct Dialogos {
  QStringList textos;
  QList<Qt::CursorShape> cursores;

  void Responder(QList<Resposta> respostas) {
    if (respostas.isEmpty()) return;
    AnswerNextModal([this, respostas](QWidget* w) mutable {
      textos << ModalText(w);
      cursores << (QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                  : Qt::ArrowCursor);
      const Resposta r = respostas.takeFirst();
      Responder(respostas);
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && r != Resposta::Fechar)
        box->button(r == Resposta::Sim ? QMessageBox::Yes : QMessageBox::No)->click();
      else if (auto* dialogo = qobject_cast<QDialog*>(w))
        dialogo->done(QDialog::Accepted);
      else
        w->close();
    });
  }
};

// Rows of both CFOP tables by code: "S1100" -> title; "A1101" -> title | note | active | group.
inline QMap<QString, QString> Conteudo(TestDatabase& banco) {
  QMap<QString, QString> linhas;
  TestDatabase::Connection c = banco.Connect();
  c.q->SetSQL(QStringLiteral("SELECT CFS_CODIGO, CFS_DESCRICAO FROM SCA_CFOPSINTETICO"));
  for (c.q->Open(); !c.q->Eof(); c.q->Next())
    linhas.insert(u'S' + c.q->Fields().at(0).AsString().trimmed(), c.q->Fields().at(1).AsString());
  c.q->Close();
  c.q->SetSQL(QStringLiteral(
      "SELECT A.CFA_CODIGO, A.CFA_ABREVIATURA, A.CFA_DESCRICAO, A.CFA_ATIVO, S.CFS_CODIGO "
      "FROM SCA_CFOPANALITICO A LEFT JOIN SCA_CFOPSINTETICO S "
      "ON S.CFS_PK_CFOPSINTETICO = A.CFA_CODIGO_CFOPSINTETICO"));
  for (c.q->Open(); !c.q->Eof(); c.q->Next()) {
    const auto& f = c.q->Fields();
    linhas.insert(u'A' + f.at(0).AsString().trimmed(),
                  f.at(1).AsString() + u'|' + f.at(2).AsString() + u'|' + f.at(3).AsString() +
                      u'|' + f.at(4).AsString().trimmed());
  }
  c.q->Close();
  c.tr->Commit();
  c.db->Close();
  return linhas;
}

// The declared width in characters of a table column (as the system tables hold it).
inline int LarguraColuna(TestDatabase& banco, const QString& tabela, const QString& coluna) {
  return banco
      .Scalar(QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS R "
                             "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                             "WHERE R.RDB$RELATION_NAME = '%1' AND R.RDB$FIELD_NAME = '%2'")
                  .arg(tabela, coluna))
      .toInt();
}

// Another workstation locks the detail row of codigo while the window's update runs, once the
// run has committed its first rows: the widened columns, committed with the first row, cannot
// be committed while another attachment uses the table.
inline void BloquearDuranteAtualizacao(Tfrm_Altera_CFOP& janela, TestDatabase& banco, int codigo,
                                       TestDatabase::Connection& outra) {
  QObject::connect(janela.ModuloAnalitico()->CDS_CFOPANALITICO_ALTERACOES,
                   &TClientDataSet::currentRowChanged, &janela,
                   [&banco, &outra, codigo](int linha) {
                     if (linha != 1 || outra.db) return;
                     outra = banco.Connect();
                     outra.q->SetSQL(QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ATIVO = "
                                                    "CFA_ATIVO WHERE CFA_CODIGO = '%1'")
                                         .arg(codigo));
                     outra.q->ExecSQL();
                   });
}
