#include "app/ExecucaoAutomatica.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Dialogs.h"
#include "platform/firebird/FbClient.h"

int main(int argc, char** argv) {
  AttachParentConsole();
  OpcoesLinhaComando linha;
  if (const int saida = LerLinhaComando(argc, argv, linha); saida >= 0) return saida;
  const auto app = CriarAplicacao(argc, argv);
  TApplication::setApplicationName(QStringLiteral("QUENAR_CFOP_AJUSTE_ANEXOII"));
  TApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  const auto traducaoQt = InstalarTraducaoQt(QLocale::system());
  // Without the database client nothing can be done: say where it was looked for and stop.
  if (const QString falta = FbClient::Load(); !falta.isEmpty()) {
    ShowBox(falta, BoxIcon::Critical);
    return kSaidaFalhaInicio;
  }
  ProgramaOpcoes opcoes;
  opcoes.criarJanelaPrincipal = [] { return std::make_unique<Tfrm_Altera_CFOP>(); };
  AplicarLinhaComando(linha, opcoes);
  // Declared before the run so that it is destroyed last, after the database module.
  std::unique_ptr<QWidget> janela;
  return ExecutarPrograma(*app, opcoes, janela);
}
