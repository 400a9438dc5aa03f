#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TApplication::setApplicationName(QStringLiteral("QUENAR_CFOP_AJUSTE_ANEXOII"));
  TApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  const auto traducaoQt = InstalarTraducaoQt(QLocale::system());
  ProgramaOpcoes opcoes;
  opcoes.criarJanelaPrincipal = [] { return std::make_unique<Tfrm_Altera_CFOP>(); };
  // Declared before the run so that it is destroyed last, after the database module.
  std::unique_ptr<QWidget> janela;
  return ExecutarPrograma(app, opcoes, janela);
}
