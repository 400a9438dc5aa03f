// Network and workstation routines.
#include <QtTest>
#include <QTcpServer>
#include <QHostAddress>

#include "db/UGE_SERVIDOR_REDE.h"

// Tests the free functions that split a server name out of a database path, probe TCP ports and
// read the workstation name, IP address and user domain.
class TstServidorRede : public QObject {
  Q_OBJECT
 private slots:
  void serverOfPath_data();
  void serverOfPath();
  void portAnswers();
  void developerStation_data();
  void developerStation();
  void workstationNames();
};

// The server is the text before the first ':' or '/', kept untrimmed. A drive-letter path, an
// empty or blank input, and a blank server all give localhost. A path with neither character comes
// back whole.
void TstServidorRede::serverOfPath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("server");
  QTest::newRow("server:drive path") << "SERVIDOR:C:\\ZENT\\QUENAR\\BD\\QUENAR.FDB" << "SERVIDOR";
  QTest::newRow("server/port:path") << "10.0.0.5/3051:C:\\BD\\Q.FDB" << "10.0.0.5";
  QTest::newRow("local drive path") << "C:\\ZENT\\QUENAR\\BD\\QUENAR.FDB" << "localhost";
  QTest::newRow("empty") << "" << "localhost";
  QTest::newRow("blank") << "   " << "localhost";
  QTest::newRow("unc, no colon or slash") << "\\\\SRV\\BD\\Q.FDB" << "\\\\SRV\\BD\\Q.FDB";
  QTest::newRow("blank server") << "  :/dados/Q.FDB" << "localhost";
  QTest::newRow("untrimmed server kept") << " SRV :/dados/Q.FDB" << " SRV ";
  QTest::newRow("trailing colon") << "SRV:" << "SRV";
  QTest::newRow("linux path on server") << "localhost:/tmp/X.FDB" << "localhost";
}

void TstServidorRede::serverOfPath() {
  QFETCH(QString, path);
  QFETCH(QString, server);
  QCOMPARE(Retorna_Servidor_Caminho(path), server);
}

// A listening port answers. Once the server is closed, the same port does not.
void TstServidorRede::portAnswers() {
  QTcpServer listening;
  QVERIFY(listening.listen(QHostAddress::LocalHost));
  QVERIFY(Servidor_Responde_Porta(QStringLiteral("127.0.0.1"), listening.serverPort()));
  const quint16 port = listening.serverPort();
  listening.close();
  QElapsedTimer t;
  t.start();
  QVERIFY(!Servidor_Responde_Porta(QStringLiteral("127.0.0.1"), port));
  // An unresolvable name also returns false. Both failures must end within 1000 ms plus
  // kTempoLimiteConexaoMs.
  QVERIFY(!Servidor_Responde_Porta(QStringLiteral("nome.invalido.invalid"), 3050));
  QVERIFY(t.elapsed() < 1000 + kTempoLimiteConexaoMs);
}

void TstServidorRede::developerStation_data() {
  QTest::addColumn<QByteArray>("domain");
  QTest::addColumn<bool>("developer");
  QTest::newRow("upper") << QByteArray("ZENTRAVISTA") << true;
  QTest::newRow("lower") << QByteArray("zentravista") << true;
  QTest::newRow("blanks trimmed") << QByteArray(" ZentraVista ") << true;
  QTest::newRow("longer") << QByteArray("ZENTRAVISTA2") << false;
  QTest::newRow("other") << QByteArray("EMPRESA") << false;
}

// USERDOMAIN is compared after trimming and ignoring case, and only an exact match counts: a
// longer name fails.
void TstServidorRede::developerStation() {
  QFETCH(QByteArray, domain);
  QFETCH(bool, developer);
  qputenv("USERDOMAIN", domain);
  QCOMPARE(Estacao_Desenvolvedor(), developer);
  qunsetenv("USERDOMAIN");
  // With the variable unset, the literal "%USERDOMAIN%" comes back, and that is not a developer
  // station.
  QCOMPARE(Retorna_Dominio_Usuario(), QStringLiteral("%USERDOMAIN%"));
  QVERIFY(!Estacao_Desenvolvedor());
}

void TstServidorRede::workstationNames() {
  // The computer name is never empty and at most 15 characters.
  QVERIFY(!Retorna_Nome_Computador().isEmpty());
  QVERIFY(Retorna_Nome_Computador().size() <= 15);
  const QString ip = Retorna_IP_Local();
  // The local IP address may be empty, but otherwise it is IPv4.
  QVERIFY(ip.isEmpty() || QHostAddress(ip).protocol() == QAbstractSocket::IPv4Protocol);
  // A 40-character domain is returned whole.
  qputenv("USERDOMAIN", QByteArray(40, 'D'));
  QCOMPARE(Retorna_Dominio_Usuario().size(), 40);
  qunsetenv("USERDOMAIN");
}

// No QApplication is needed here, unlike the widget tests.
QTEST_GUILESS_MAIN(TstServidorRede)
#include "tst_servidor_rede.moc"
