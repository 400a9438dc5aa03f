#include "cfop/DiarioArquivo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "cfop/DiarioFormato.h"
#include "config/SCA_QUENAR_INI.h"
#include "platform/Win1252.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Diario {

namespace {

const QString kFormatoInicio = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Taken from errno right after the call that failed: Qt's own text for a short write is
// "unknown error", which tells nobody to free space.
QString Motivo(int erro) {
  if (erro == ENOSPC) return QStringLiteral("disco cheio");
#ifdef EDQUOT
  if (erro == EDQUOT) return QStringLiteral("disco cheio (cota do usuário esgotada)");
#endif
  return QString::fromLocal8Bit(std::strerror(erro));
}

// Writes all of it or fails with errno set.
bool EscreverTudo(int fd, const char* dados, qint64 tamanho, qint64& feito) {
  feito = 0;
  while (feito < tamanho) {
#ifdef Q_OS_WIN
    const int n = ::_write(fd, dados + feito, unsigned(qMin<qint64>(tamanho - feito, 1 << 30)));
#else
    const ssize_t n = ::write(fd, dados + feito, std::size_t(tamanho - feito));
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    feito += n;
  }
  return true;
}

// Shrinking a file needs no space; should it fail anyway, the reader leaves a cut last line out.
void Truncar(int fd, qint64 tamanho) {
#ifdef Q_OS_WIN
  ::_chsize_s(fd, tamanho);
#else
  [[maybe_unused]] const int r = ::ftruncate(fd, off_t(tamanho));
#endif
}

// Quoted unless empty, which the first cells of a line never are but a "fim" line's table is.
QString Texto(const QString& s) { return s.isEmpty() ? QString() : Celula(s); }

}  // namespace

EFalhaDiario::EFalhaDiario(const QString& caminho, const QString& motivo)
    : Exception(QStringLiteral("Não foi possível gravar o diário %1: %2.")
                    .arg(QDir::toNativeSeparators(caminho), motivo)) {}

Arquivo::Arquivo(const QString& pasta, const QString& sufixo, const Identificacao& id) {
  const QString nome = QStringLiteral("CFOP_%1_%2")
                           .arg(id.inicio.toString(QStringLiteral("yyyyMMdd_HHmmss")), sufixo);
  errno = 0;
  if (!QDir().mkpath(pasta)) {
    const int erro = errno;
    QString motivo = QStringLiteral("a pasta não pôde ser criada");
    if (erro == ENOSPC) motivo += QStringLiteral(" (disco cheio)");
    throw EFalhaDiario(QDir(pasta).filePath(nome + QStringLiteral(".csv")), motivo);
  }
  // Two runs in the same second each get their own file.
  for (int n = 1;; ++n) {
    caminho_ = QDir(pasta).absoluteFilePath(
        nome + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".csv"));
    arquivo_.setFileName(caminho_);
    errno = 0;
    if (arquivo_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
    const int erro = errno;
    if (erro == ENOSPC) throw EFalhaDiario(caminho_, Motivo(erro));
    if (!arquivo_.exists() || n > 99) throw EFalhaDiario(caminho_, arquivo_.errorString());
  }
  Escrever({Texto(kTitulo), Texto(kVersao2), Texto(id.operacao),
            Texto(id.inicio.toString(kFormatoInicio)), Texto(Legivel(id.banco)),
            Texto(Legivel(id.arquivoNoServidor)), Texto(id.criacao)},
           true);
  QStringList titulos;
  for (const QString& t : Cabecalho()) titulos << Texto(t);
  Escrever(titulos, false);
}

Arquivo::~Arquivo() {
  try {
    Descarregar();
  } catch (const std::exception&) {
  }
}

void Arquivo::Falhar(const QString& motivo) {
  falha_ = motivo;
  throw EFalhaDiario(caminho_, motivo);
}

// The cells as written; the column titles carry no check value (they are compared whole).
void Arquivo::Escrever(const QStringList& celulas, bool verificar) {
  if (!falha_.isEmpty()) throw EFalhaDiario(caminho_, falha_);
  QString texto = celulas.join(u';');
  if (verificar) {
    texto += u';';
    texto += Verificacao(texto);
  }
  QByteArray linha;
  try {
    linha = Win1252::Encode(texto + QStringLiteral("\r\n"));
  } catch (const std::exception& e) {
    throw EFalhaDiario(caminho_, MessageOf(e));
  }
  pendente_ += linha;
  fins_.push_back(pendente_.size());
}

void Arquivo::Gravar(const Registro& r) {
  QStringList c{Texto(r.situacao), Texto(r.tabela), Texto(r.acao),
                Texto(r.chave ? QString::number(*r.chave) : QString()), Texto(r.codigo)};
  for (int i = 0; i < kCampos; ++i)
    c << Celula(r.anterior[std::size_t(i)]) << Celula(r.novo[std::size_t(i)]);
  c << Texto(Legivel(r.mensagem));
  Escrever(c, true);
}

void Arquivo::Descarregar() {
  if (!falha_.isEmpty()) throw EFalhaDiario(caminho_, falha_);
  qint64 feito = 0;
  if (!EscreverTudo(arquivo_.handle(), pendente_.constData(), pendente_.size(), feito)) {
    const int erro = errno;
    // Back to the last whole line, so that nothing written later can follow half a line.
    qsizetype inteiras = 0;
    for (const qsizetype fim : fins_)
      if (fim <= feito) inteiras = fim;
    Truncar(arquivo_.handle(), entregue_ + inteiras);
    Falhar(Motivo(erro));
  }
  entregue_ += pendente_.size();
  pendente_.clear();
  fins_.clear();
}

void Arquivo::Sincronizar() {
  Descarregar();
#ifdef Q_OS_WIN
  const bool ok = _commit(arquivo_.handle()) == 0;
#else
  const bool ok = fsync(arquivo_.handle()) == 0;
#endif
  const int erro = errno;
  // What failed to reach the disk may be gone from the system's memory as well.
  if (!ok) Falhar(Motivo(erro));
#ifndef Q_OS_WIN
  // The new file's name must reach the disk too.
  const int pasta = ::open(QFile::encodeName(QFileInfo(caminho_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY);
  if (pasta >= 0) {
    ::fsync(pasta);
    ::close(pasta);
  }
#endif
}

QString Pasta() {
  QString base = QCoreApplication::applicationDirPath();
  if (QuenarINI && QuenarINI->INI_Encontrado())
    base = QFileInfo(QuenarINI->glst_Caminho_INI).absolutePath();
  return QDir(base).filePath(QStringLiteral("DIARIO_CFOP"));
}

QString NomeBanco(const QString& caminho) {
  QString nome = caminho.section(u':', -1);
  nome = nome.section(u'/', -1).section(u'\\', -1);
  nome = nome.section(u'.', 0, 0);
  nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return nome.isEmpty() ? QStringLiteral("BANCO") : nome;
}

}  // namespace Diario
