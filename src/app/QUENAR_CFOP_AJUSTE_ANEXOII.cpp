#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"

#include <QDir>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>

#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {

template <typename T>
void Liberar(T*& global, std::unique_ptr<T>& objeto) {
  global = nullptr;
  objeto.reset();
}

// The last-chance handler: reports the error; the framework could not start, so the exit
// code is that of a failed start-up.
int UltimoRecurso(std::exception_ptr falha) {
  QString texto;
  try {
    std::rethrow_exception(falha);
  } catch (const std::exception& e) {
    texto = MessageOf(e);
  } catch (...) {
    texto = QStringLiteral("Erro desconhecido.");
  }
  // Also on stderr when a box shows: whoever started the program may see only that.
  if (!NoticesToStderr()) WriteNotice(texto);
  ShowBox(texto, BoxIcon::Critical);
  return kSaidaFalhaInicio;
}

// A file named on the command line must give the database path: the default path would open
// a database nobody chose.
bool IniRecusado(const TQuenarINI& ini) {
  const QString problema = ini.Problema_Arquivo();
  if (problema.isEmpty()) return false;
  ShowBox(QStringLiteral("Arquivo de configuração recusado: %1\r\nO arquivo %2.\r\n"
                         "Nenhuma conexão com o banco de dados foi feita.")
              .arg(QDir::toNativeSeparators(ini.glst_Caminho_INI), problema),
          BoxIcon::Critical);
  return true;
}

QtMessageHandler g_tratadorDoQt = nullptr;

// While the application object is built, Qt's only fatal message is that no window platform
// could start; Qt would abort (status 134) right after it.
void TratarMensagemNoInicio(QtMsgType tipo, const QMessageLogContext& contexto,
                            const QString& texto) {
  if (g_tratadorDoQt) g_tratadorDoQt(tipo, contexto, texto);
  if (tipo != QtFatalMsg) return;
  WriteLine(stderr,
            QStringLiteral("Não foi possível abrir a janela: nenhuma tela (display) ou plataforma "
                           "gráfica pôde ser aberta.\nA janela precisa de uma tela; --aplicar e "
                           "--simular não precisam de nenhuma."));
  // Nothing of the program exists yet: nothing to release.
  std::_Exit(kSaidaFalhaInicio);
}

}  // namespace

std::unique_ptr<TApplication> CriarAplicacao(int& argc, char** argv) {
  g_tratadorDoQt = qInstallMessageHandler(TratarMensagemNoInicio);
  auto app = std::make_unique<TApplication>(argc, argv);
  qInstallMessageHandler(g_tratadorDoQt);
  return app;
}

int ExecutarPrograma(TApplication& app, const ProgramaOpcoes& opcoes,
                     std::unique_ptr<QWidget>& janelaPrincipal) {
  std::unique_ptr<TQuenarINI> ini;
  std::unique_ptr<TQuenarGeral> geral;
  std::unique_ptr<TDM_GERAL> dm;
  std::unique_ptr<Tfrm_AgenteErro> agente;
  std::exception_ptr falha;
  SetExitCode(kSaidaNormal);
  try {
    ini = std::make_unique<TQuenarINI>(opcoes.pastaExe, opcoes.pastaSuite);
    if (!opcoes.arquivoIni.isEmpty()) {
      ini->Usar_Arquivo(opcoes.arquivoIni);
      if (IniRecusado(*ini)) {
        SetExitCode(kSaidaFalhaInicio);
        return kSaidaFalhaInicio;
      }
    }
    QuenarINI = ini.get();
    geral = std::make_unique<TQuenarGeral>(opcoes.pastaExe);
    QuenarGeral = geral.get();
    dm = std::make_unique<TDM_GERAL>();
    DM_GERAL = dm.get();
    if (opcoes.executarSemJanela) {
      opcoes.executarSemJanela();
    } else {
      agente = std::make_unique<Tfrm_AgenteErro>();
      frm_AgenteErro = agente.get();
      // The window's creation handler does the whole preparation under the loop's guard.
      janelaPrincipal = opcoes.criarJanelaPrincipal();
      if (!TerminationRequested()) janelaPrincipal->show();
      app.exec();
    }
  } catch (...) {
    falha = std::current_exception();
  }

  Liberar(QuenarINI, ini);
  Liberar(QuenarGeral, geral);
  Liberar(frm_AgenteErro, agente);
  if (dm) {
    try {
      // Whatever was not committed is rolled back.
      dm->TR_GERAL->SetActive(false);
    } catch (const std::exception&) {
    }
    try {
      dm->DB_GERAL->Close();
    } catch (const std::exception&) {
      dm->DB_GERAL->ForceClose();
    }
    Liberar(DM_GERAL, dm);
  }
  RequestTermination();
  return falha ? UltimoRecurso(falha) : ExitCode();
}

std::unique_ptr<QTranslator> InstalarTraducaoQt(const QLocale& local) {
  auto tradutor = std::make_unique<QTranslator>();
  const QString sep = QStringLiteral("_");
  const bool carregada =
      tradutor->load(local, QStringLiteral("qtbase"), sep,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      tradutor->load(
          local, QStringLiteral("qt"), sep,
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")));
  if (!carregada || !QCoreApplication::installTranslator(tradutor.get())) return nullptr;
  return tradutor;
}
