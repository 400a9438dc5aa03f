#include <cstdio>

#include "app/ExecucaoAutomatica.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  OpcoesLinhaComando linha;
  QStringList argumentos;
  for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
  QString erro;
  if (!LerOpcoes(argumentos, linha, erro)) {
    std::fprintf(stderr, "%s\n\n%s\n", erro.toUtf8().constData(), TextoUso().toUtf8().constData());
    return kSaidaOpcoesInvalidas;
  }
  if (linha.ajuda) {
    std::printf("%s\n", TextoUso().toUtf8().constData());
    return kSaidaNormal;
  }
  if (linha.modo != ModoExecucao::Janela) PrepararSemJanela();

  TApplication app(argc, argv);
  TApplication::setApplicationName(QStringLiteral("QUENAR_CFOP_AJUSTE_ANEXOII"));
  TApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  ProgramaOpcoes opcoes;
  opcoes.criarJanelaPrincipal = [] { return std::make_unique<Tfrm_Altera_CFOP>(); };
  opcoes.arquivoIni = linha.ini;
  if (linha.modo != ModoExecucao::Janela)
    opcoes.executarSemJanela = [&linha](QWidget& janela) {
      ExecutarSemJanela(static_cast<Tfrm_Altera_CFOP&>(janela), linha);
    };
  // Declared before the run so that it is destroyed last, after the database module.
  std::unique_ptr<QWidget> janela;
  return ExecutarPrograma(app, opcoes, janela);
}
