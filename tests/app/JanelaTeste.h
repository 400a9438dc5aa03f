#pragma once

// Helpers shared by the window and program tests: reading what the windows said and the CFOP
// tables from a connection of their own.

#include <QApplication>
#include <QMap>
#include <QTest>

#include "DialogWatch.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"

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

// What the update must have written for each row of the window's lists.
inline QMap<QString, QString> Esperado(Tfrm_Altera_CFOP& janela) {
  QMap<QString, QString> linhas;
  TClientDataSet* s = janela.ModuloSintetico()->CDS_CFOPSINTETICO_ALTERACOES;
  for (int i = 0; i < s->RecordCount(); ++i)
    linhas.insert(u'S' + s->ValueAt(i, 0).toString(), s->ValueAt(i, 1).toString());
  TClientDataSet* a = janela.ModuloAnalitico()->CDS_CFOPANALITICO_ALTERACOES;
  for (int i = 0; i < a->RecordCount(); ++i)
    linhas.insert(u'A' + a->ValueAt(i, 0).toString(),
                  a->ValueAt(i, 1).toString() + u'|' + a->ValueAt(i, 2).toString());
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
