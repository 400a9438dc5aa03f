#include "cfop/CfopRegras.h"

#include <QDateTime>
#include <QVariant>

#include "config/SCA_QUENAR_GLOBAL.h"
#include "platform/Clock.h"

namespace CfopRegras {

QString Retorna_Tipo_CFOP(const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty()) return QStringLiteral("DE");
  switch (c.at(0).unicode()) {
    case '2':
    case '6':
      return QStringLiteral("FE");
    case '3':
    case '7':
      return QStringLiteral("FP");
    default:
      return QStringLiteral("DE");
  }
}

QString Retorna_Operacao_CFOP(const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty()) return QStringLiteral("E");
  switch (c.at(0).unicode()) {
    case '5':
    case '6':
    case '7':
      return QStringLiteral("S");
    default:
      return QStringLiteral("E");
  }
}

QString Normalizar_Aspas(const QString& texto) {
  QString t = texto;
  t.replace(QChar(0x201C), QLatin1Char('"'));
  t.replace(QChar(0x201D), QLatin1Char('"'));
  return t;
}

QVariant Codigo_Usuario() {
  const QString usuario = QuenarGeral ? QuenarGeral->glst_Codigo_Usuario : QString();
  if (usuario == QLatin1String("ADM")) return 0;
  return usuario.isEmpty() ? QVariant() : QVariant(usuario);
}

QDateTime Data_Hoje() { return QDateTime(Clock::Date(), QTime(0, 0)); }

QDateTime Hora_Agora() { return QDateTime(QDate(1899, 12, 30), Clock::Time()); }

QString Literal(const QString& texto) {
  QString t = texto;
  t.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

}  // namespace CfopRegras
