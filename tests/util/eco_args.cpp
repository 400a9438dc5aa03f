// Test helper: records what it was started with (folder and arguments) as JSON in the file
// named by QUENAR_ECO_SAIDA, written whole at once so a waiting test never reads half of it.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

int main(int argc, char** argv) {
  const QByteArray saida = qgetenv("QUENAR_ECO_SAIDA");
  if (saida.isEmpty()) return 2;
  QJsonArray args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  const QJsonObject o{{QStringLiteral("pasta"), QDir::currentPath()},
                      {QStringLiteral("args"), args}};
  const QString destino = QString::fromLocal8Bit(saida);
  QFile tmp(destino + QStringLiteral(".tmp"));
  if (!tmp.open(QIODevice::WriteOnly)) return 1;
  tmp.write(QJsonDocument(o).toJson());
  tmp.close();
  return QFile::rename(tmp.fileName(), destino) ? 0 : 1;
}
