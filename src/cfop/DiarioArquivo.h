#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "cfop/DiarioColunas.h"
#include "platform/Exceptions.h"

// Writing a journal file: one CSV file per run (";" between cells, Windows-1252, CR LF), its
// first line naming the run and the database, the second the column titles, then one line
// per code, each closed by its check value.
namespace Diario {

// The journal could not be created or written: no row may be written then.
class EFalhaDiario : public Exception {
 public:
  EFalhaDiario(const QString& caminho, const QString& motivo);
};

// A journal file being written. Once a write fails the file takes nothing more: it keeps
// the whole lines it had, so the reader finds no hole in the middle.
class Arquivo {
 public:
  // Creates a new file in pasta (made when missing) and writes its first two lines.
  Arquivo(const QString& pasta, const QString& sufixo, const Identificacao& id);
  // Hands over what is left, as far as it goes.
  ~Arquivo();
  const QString& Caminho() const { return caminho_; }
  void Gravar(const Registro& r);
  // Into the operating system (a killed process loses nothing), then onto the disk.
  void Descarregar();
  void Sincronizar();

 private:
  void Escrever(const QStringList& celulas, bool verificar);
  [[noreturn]] void Falhar(const QString& motivo);
  QFile arquivo_;
  QString caminho_;
  QByteArray pendente_;          // whole lines not yet handed to the system
  std::vector<qsizetype> fins_;  // where each of them ends in pendente_
  qint64 entregue_ = 0;          // bytes of the file the system has
  QString falha_;                // why the file takes nothing more
};

// The folder beside the configuration file read (or beside the program).
QString Pasta();
// The database's file name without folder and extension, for a journal's name.
QString NomeBanco(const QString& caminho);

}  // namespace Diario
