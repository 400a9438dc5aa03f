#pragma once

#include <QHash>
#include <QString>
#include <memory>

#include "cfop/AtualizacaoCFOP.h"
#include "cfop/DiarioArquivo.h"

class TDM_CFOPSINTETICO;
class TDM_CFOPANALITICO;

namespace Diario {

// Writes the journal of an update: the whole before-image, flushed to disk, before the first
// row, then each row's outcome as the run goes.
class TDiarioAtualizacao : public ObservadorAtualizacao {
 public:
  TDiarioAtualizacao(QString pasta, TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico);
  ~TDiarioAtualizacao() override;
  // Empty until the file exists.
  QString Caminho() const;

  void AntesDaPrimeiraLinha() override;
  void DepoisDaLinha(const QString& tabela, const QString& codigo,
                     const QString& resultado) override;
  void FalhaNaLinha(const QString& tabela, const QString& codigo, const QString& causa) override;
  void DepoisDaUltimaLinha(const ContadoresAtualizacao& contadores) override;

 private:
  Registro Gravado(const QString& tabela, const QString& codigo, const QString& resultado);
  QString pasta_;
  TDM_CFOPSINTETICO* sintetico_;
  TDM_CFOPANALITICO* analitico_;
  std::unique_ptr<Arquivo> arquivo_;
  QHash<QString, QString> acoes_;  // table and code -> the action planned
};

}  // namespace Diario
