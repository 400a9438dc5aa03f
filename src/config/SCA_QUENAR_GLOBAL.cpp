/*
 * Builds path texts in native form and gives the shared state object its start-up values, chiefly
 * the schema, GNRE and boleto folders under the executable's folder.
 */
#include "config/SCA_QUENAR_GLOBAL.h"

#include <QCoreApplication>
#include <QDir>

TQuenarGeral* QuenarGeral = nullptr;

QString Caminho_Nativo(const QString& caminho) {
  QString out = caminho;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Backslashes become '/' first so that toNativeSeparators can turn them into the platform's own:
  // "SCHEMAS\NFE\" is "SCHEMAS/NFE/" on Unix and keeps its backslashes on Windows.
  return QDir::toNativeSeparators(out);
}

QString Pasta_Com_Separador(const QString& pasta) {
  QString out = QDir::toNativeSeparators(pasta);
  while (out.size() > 1 && out.endsWith(QDir::separator())) out.chop(1);
  if (!out.endsWith(QDir::separator())) out += QDir::separator();
  return out;
}

QString Pasta_Executavel() {
  // Without an application object Qt cannot tell; the working folder is the best guess.
  const QString pasta =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  return Pasta_Com_Separador(pasta);
}

TQuenarGeral::TQuenarGeral(const QString& pastaExe, QObject* parent) : QObject(parent) {
  const QString exe = pastaExe.isEmpty() ? Pasta_Executavel() : Pasta_Com_Separador(pastaExe);
  // exe already ends in a separator, so appending the native relative folder gives, for example,
  // the executable folder followed by SCHEMAS/NFE/ on Unix.
  const auto sub = [&exe](const char* folder) {
    return exe + Caminho_Nativo(QString::fromUtf8(folder));
  };
  glst_Caminho_EXE = exe;
  // Created here, so glsl_Forms_Executados is never null once construction ends unless someone
  // resets it.
  glsl_Forms_Executados = std::make_unique<QStringList>();
  glst_Tipo_Validacao_Auditor = QStringLiteral("A");
  glst_ControleComandas_TipoFuncionario = QStringLiteral("Garçom");
  glst_ControleComandas_TipoNegocio = QStringLiteral("Restaurante");
  glst_ControleComandas_TipoComanda = QStringLiteral("Mesa");
  glst_Pasta_Local_Schemas = sub("SCHEMAS\\");
  glst_Pasta_Local_Schemas_REINF = sub("SCHEMAS\\REINF\\");
  glst_Pasta_Local_Schemas_NFE = sub("SCHEMAS\\NFE\\");
  glst_Pasta_Local_Schemas_CTE = sub("SCHEMAS\\CTE\\");
  glst_Pasta_Local_Schemas_GNRE_VE100 = sub("SCHEMAS\\GNRE\\ve100\\");
  glst_Pasta_Local_Schemas_GNRE_VE200 = sub("SCHEMAS\\GNRE\\ve200\\");
  glst_Pasta_Local_Schemas_GNRE_Docs = sub("GNRE\\Docs\\");
  glst_Pasta_Local_Schemas_GNRE_Xml = sub("GNRE\\XMLGNRE\\");
  glst_Pasta_Local_Schemas_GNRE_Pdf = sub("GNRE\\pdf\\");
  glst_Pasta_Local_Schemas_GNRE_Report = sub("GNRE\\Report\\");
  glst_Pasta_Local_Schemas_GNRE_Guia = sub("GNRE\\guias\\");
  glst_Pasta_Local_Schemas_GNRE_Txt = sub("GNRE\\txt\\");
  glst_Pasta_Local_Schemas_MDFE = sub("SCHEMAS\\MDFE\\");
  glst_Pasta_Temporaria_Boleto = sub("BOLETO\\TEMP\\");
}

// The lists behind glsl_Copia_Codigos and glsl_Copia_Nomes belong to whoever set them.
TQuenarGeral::~TQuenarGeral() = default;
