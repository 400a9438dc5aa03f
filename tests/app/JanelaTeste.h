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

// The database refuses to rewrite one detail code (a rule of the company's own, kept in a
// trigger): an update stops at that row with the server's words. Dropped with the trigger.
inline const QString kRecusaDaEmpresa = QStringLiteral("CFOP recusado pela regra da empresa");
inline void RecusarCodigo(TestDatabase& banco, int codigo) {
  banco.Exec(QStringList{
      QStringLiteral("CREATE EXCEPTION E_CFOP_RECUSADO '%1'").arg(kRecusaDaEmpresa),
      QStringLiteral("CREATE TRIGGER T_CFOP_RECUSADO FOR SCA_CFOPANALITICO BEFORE UPDATE AS "
                     "BEGIN IF (NEW.CFA_CODIGO = '%1') THEN EXCEPTION E_CFOP_RECUSADO; END")
          .arg(codigo)});
}
inline void AceitarCodigos(TestDatabase& banco) {
  banco.Exec(QStringList{QStringLiteral("DROP TRIGGER T_CFOP_RECUSADO"),
                         QStringLiteral("DROP EXCEPTION E_CFOP_RECUSADO")});
}
