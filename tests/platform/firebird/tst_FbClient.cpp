// Finding and loading the Firebird client library: no server.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/firebird/FbClient.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using FbClient::Candidate;

namespace {

// A library every machine of the platform has, without the client's entry point.
QString OutraBiblioteca() {
#ifdef Q_OS_WIN
  // Present on every Windows machine and loadable, but without fb_get_master_interface.
  return QStringLiteral("version.dll");
#else
  return QStringLiteral("libc.so.6");
#endif
}

// Paths are compared in native form because the error lines print them that way.
QString Nativo(const QString& caminho) { return QDir::toNativeSeparators(caminho); }

#ifdef Q_OS_WIN
// The registry key where registered Firebird server instances are listed.
const wchar_t* const kInstancias = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
#endif

}  // namespace

// tmp_ lives as long as the test object, so files written under it last across every data row.
class TstFbClient : public QObject {
  Q_OBJECT

  QTemporaryDir tmp_;

 private slots:
  // Each place that failed is named with its reason, in the order looked at.
  void lugarQueFalha_data() {
    // descricao names the place, caminho the path tried, motivo a reason already known without
    // trying, and linha the line expected in the error.
    QTest::addColumn<QString>("descricao");
    QTest::addColumn<QString>("caminho");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QString>("linha");
    // The subfolder does not exist, so the file cannot either.
    const QString ausente =
        Nativo(tmp_.filePath(QStringLiteral("ausente/") + FbClient::FileName()));
    QTest::newRow("arquivo que não existe") << "ao lado" << ausente << ""
                                            << "- ao lado: " + ausente + " (não existe)";
    // This path gets the client's file name but only text as content, written by lugarQueFalha.
    const QString texto = Nativo(tmp_.filePath(FbClient::FileName()));
    QTest::newRow("arquivo que não é biblioteca")
        << "ao lado" << texto << ""
        << "- ao lado: " + texto + " (não pôde ser carregado";
    QTest::newRow("biblioteca sem o ponto de entrada")
        << "sistema" << OutraBiblioteca() << ""
        << "- sistema: não é o cliente do Firebird 3 ou posterior (não tem "
           "fb_get_master_interface)";
    QTest::newRow("nome que o sistema não acha")
        << "sistema"
        << "quenar_nao_existe_" + FbClient::FileName() << ""
        << "- sistema: não encontrado";
    // An empty path with a reason is reported as that reason, with nothing loaded.
    QTest::newRow("lugar sem caminho") << "registro"
                                       << ""
                                       << "nenhuma instância registrada"
                                       << "- registro: nenhuma instância registrada";
  }
  void lugarQueFalha() {
    QFETCH(QString, descricao);
    QFETCH(QString, caminho);
    QFETCH(QString, motivo);
    QFETCH(QString, linha);
    // Rewritten before every data row, so the "not a library" case always finds its text file.
    QFile texto(tmp_.filePath(FbClient::FileName()));
    QVERIFY(texto.open(QIODevice::WriteOnly));
    texto.write("não é uma biblioteca\n");
    texto.close();

    // With one failing candidate, master stays null and error holds a heading, one line per failed
    // place and the install advice.
    const FbClient::LoadResult r = FbClient::LoadFrom({{descricao, caminho, motivo}});
    QVERIFY(!r.master);
    QVERIFY2(r.error.contains(u'\n' + linha), qPrintable(r.error));
    QVERIFY(r.error.startsWith(
        QStringLiteral("O cliente do Firebird (%1) não foi encontrado").arg(FbClient::FileName())));
    QVERIFY(r.error.endsWith(QStringLiteral(
        "Instale o cliente do Firebird (versão 3 ou posterior, 64 bits) nesta estação e "
        "execute o programa novamente.")));
  }

  void procuraAteAcharOCliente() {
    // Load returns an empty string once the client is loaded; any text means no client here.
    if (!FbClient::Load().isEmpty()) QSKIP("no Firebird client on this machine");
    // The first two candidates fail; the search goes on to the third, and a success leaves no
    // error text.
    const FbClient::LoadResult r =
        FbClient::LoadFrom({{"ao lado", Nativo(tmp_.filePath(QStringLiteral("ausente/x"))), {}},
                            {"sistema", OutraBiblioteca(), {}},
                            {"sistema", FbClient::FileName(), {}}});
    QVERIFY2(r.master, qPrintable(r.error));
    QVERIFY(r.error.isEmpty());
    // The master found is the same one FbClient::Master() hands out.
    QCOMPARE(r.master, FbClient::Master());
  }

  // Beside the program first, the system's search last (Windows: the registry in between).
  void lugaresDeCostume() {
    const std::vector<Candidate> c = FbClient::DefaultCandidates();
    QVERIFY(c.size() >= 2);
    QCOMPARE(c.front().path,
             Nativo(QCoreApplication::applicationDirPath() + u'/' + FbClient::FileName()));
    QCOMPARE(c.back().path, FbClient::FileName());
#ifdef Q_OS_WIN
    // Three on Windows: beside the program, the registry's instance, then the system's search.
    QCOMPARE(c.size(), std::size_t(3));
    HKEY chave = nullptr;
    // A registered instance would fill the middle candidate with its path, so the check below
    // could not hold.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstancias, 0, KEY_READ, &chave) == ERROR_SUCCESS) {
      RegCloseKey(chave);
      QSKIP("a Firebird instance is registered on this machine");
    }
    // With nothing registered the middle candidate carries only the reason.
    QCOMPARE(c[1].reason, QStringLiteral("nenhuma instância registrada"));

    // The default instance's folder, as the server's installer records it.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstancias, 0, nullptr, 0, KEY_WRITE, nullptr, &chave,
                        nullptr) != ERROR_SUCCESS)
      QSKIP("HKLM cannot be written here");
    // The folder ends in a slash, yet the expected path has a single separator before
    // fbclient.dll.
    const std::wstring pasta =
        Nativo(tmp_.path() + QStringLiteral("/Firebird_3_0/")).toStdWString();
    RegSetValueExW(chave, L"DefaultInstance", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(pasta.c_str()),
                   DWORD((pasta.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(chave);
    const std::vector<Candidate> registrado = FbClient::DefaultCandidates();
    // The key is deleted before the comparisons, because a failing QCOMPARE returns at once and
    // would leave it behind.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project");
    QCOMPARE(registrado[1].path,
             Nativo(tmp_.path() + QStringLiteral("/Firebird_3_0/fbclient.dll")));
    QVERIFY(registrado[1].reason.isEmpty());
#endif
  }
};

// QTEST_GUILESS_MAIN gives the QCoreApplication that applicationDirPath needs.
QTEST_GUILESS_MAIN(TstFbClient)
#include "tst_FbClient.moc"
