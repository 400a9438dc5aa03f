// The daily error log.
#include <QDir>
#include <QFile>

#include "assistant/AgenteInterno.h"
#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/UGE_SERVIDOR_REDE.h"
#include "mail/ListaTexto.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Win1252.h"

namespace {

// A character Windows-1252 cannot hold is written as its code point, so no line is lost.
QString Seguro(const QString& texto) {
  // When the whole text encodes, it comes back untouched. Otherwise it is rebuilt one code point
  // at a time, so only the characters that fail become tags.
  if (Win1252::CanEncode(texto)) return texto;
  QString seguro;
  for (const char32_t c : texto.toUcs4()) {
    const QString s = QString::fromUcs4(&c, 1);
    // A failing code point becomes upper-case hex padded to at least four digits. For example,
    // U+2603 is written <U+2603> and U+1F600 is written <U+1F600>.
    seguro += Win1252::CanEncode(s)
                  ? s
                  : QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
  }
  return seguro;
}

// Trimmed, cut, trimmed again and padded to exactly the width.
QString Fixo(const QString& valor, int largura) {
  // The inner trim drops leading blanks before the cut, the outer trim drops blanks the cut leaves
  // at the end, and the padding restores the width. With width 4, "  ABC DEF " becomes "ABC" plus
  // one space, so every column of a log line starts at a fixed offset.
  return Trim(Trim(Seguro(valor)).left(largura)).leftJustified(largura, u' ');
}

}  // namespace

// The path is the executable folder, then LOGERRO, then the day as ddMMyyyy with .TXT, so each day
// has its own file. Without the global state the result is an empty string.
QString Assistente::Arquivo_Log_Erro(const QDate& dia) {
  if (!QuenarGeral) return QString();
  return QuenarGeral->glst_Caminho_EXE + QStringLiteral("LOGERRO") + QDir::separator() +
         dia.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".TXT");
}

void Gravar_Log_Erro(TAgenteErro* Agente, const QString& Mensagem) {
  if (!Agente) return;
  // Logging is switched off only when the setting is exactly "N".
  if (!QuenarINI || QuenarINI->CF_INI_GER_Ativar_Log_Erros == QLatin1String("N")) return;
  try {
    // A message equal to the last one this agent stored is skipped, so an error repeated many
    // times in a row gives one line. The text is stored before the write, so a failed write is not
    // retried for the same message.
    if (Mensagem == Agente->lcst_Ultimo_Erro_Gravado) return;
    Agente->lcst_Ultimo_Erro_Gravado = Mensagem;
    if (!QuenarGeral) throw Exception(QStringLiteral("O estado geral do sistema não existe."));
    const QString pasta = QuenarGeral->glst_Caminho_EXE + QStringLiteral("LOGERRO");
    // mkpath also creates any missing parent folders.
    if (!Diretorio_Existe(pasta) && !QDir().mkpath(pasta))
      throw Exception(QStringLiteral("Não foi possível criar a pasta ") + pasta);
    const QStringList& forms = *QuenarGeral->glsl_Forms_Executados;
    const QString formulario =
        forms.isEmpty() ? QStringLiteral("Sem registro do formulario") : forms.last();
    const QDateTime agora = Clock::Now();
    const QString arquivo = Assistente::Arquivo_Log_Erro(agora.date());
    QString mensagem = Mensagem;
    // Windows line breaks become spaces, so one error always stays on one line of the file.
    mensagem.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // The columns are the time, then the company (30 characters), computer (15), module (3), user
    // (15) and form (50), each followed by a space. The message closes the line unpadded.
    const QString linha = agora.time().toString(QStringLiteral("hh:mm:ss")) + u' ' +
                          Fixo(QuenarGeral->glst_Nome_Empresa_Master, 30) + u' ' +
                          Fixo(Retorna_Nome_Computador(), 15) + u' ' +
                          Fixo(QuenarGeral->glst_ModuloAtivo, 3) + u' ' +
                          Fixo(QuenarGeral->glst_Nome_Usuario, 15) + u' ' + Fixo(formulario, 50) +
                          u' ' + Seguro(Trim(mensagem));
    QFile f(arquivo);
    // Append mode keeps the day's earlier lines, and the first write of a day creates the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
      throw Exception(QStringLiteral("Não foi possível abrir o arquivo ") + arquivo +
                      QStringLiteral(": ") + f.errorString());
    const QByteArray bytes = Win1252::Encode(linha) + QByteArrayLiteral("\r\n");
    // A short write or a failed flush is treated as a failure, so it reaches the catch below.
    if (f.write(bytes) != bytes.size() || !f.flush())
      throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + arquivo +
                      QStringLiteral(": ") + f.errorString());
  } catch (const std::exception& e) {
    // Only the first logging failure of an agent shows a message box; later ones are dropped, so a
    // full or missing disk does not bring up a box for every error.
    if (Agente->lcbo_Falha_Log_Exibida) return;
    Agente->lcbo_Falha_Log_Exibida = true;
    ShowMessageBox(QStringLiteral("Falha ao gravar o Log de Erros\r\n") + MessageOf(e));
  }
}
