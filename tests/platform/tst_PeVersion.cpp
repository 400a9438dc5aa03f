#include <QTest>

#include "PeImage.h"
#include "platform/PeVersion.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <QDir>
#include <vector>

namespace {

// The version as Windows' own reader gives it.
std::optional<PeFileVersion> VersaoDoSistema(const QString& arquivo) {
  const std::wstring nome = QDir::toNativeSeparators(arquivo).toStdWString();
  DWORD ignorado = 0;
  const DWORD tamanho = GetFileVersionInfoSizeW(nome.c_str(), &ignorado);
  if (!tamanho) return std::nullopt;
  std::vector<char> dados(tamanho);
  if (!GetFileVersionInfoW(nome.c_str(), 0, tamanho, dados.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixa = nullptr;
  UINT n = 0;
  if (!VerQueryValueW(dados.data(), L"\\", reinterpret_cast<void**>(&fixa), &n) || !fixa)
    return std::nullopt;
  return PeFileVersion{
      quint16(HIWORD(fixa->dwFileVersionMS)), quint16(LOWORD(fixa->dwFileVersionMS)),
      quint16(HIWORD(fixa->dwFileVersionLS)), quint16(LOWORD(fixa->dwFileVersionLS))};
}

}  // namespace
#endif

class TstPeVersion : public QObject {
  Q_OBJECT

 private slots:
  void versaoPe_data() {
    QTest::addColumn<bool>("pe32plus");
    QTest::newRow("PE32") << false;
    QTest::newRow("PE32+") << true;
  }
  void versaoPe() {
    QFETCH(bool, pe32plus);
    const PeFileVersion v{1, 2, 0, 15};
    const QByteArray img = PeImage::Build(v, pe32plus);
    const auto* p = reinterpret_cast<const unsigned char*>(img.constData());
    QCOMPARE(ReadPeFileVersion(p, std::size_t(img.size())), std::optional<PeFileVersion>(v));

    // Every shorter prefix lacks something the version needs: none may read past its end.
    for (qsizetype n = 0; n < img.size(); ++n) {
      const QByteArray prefixo = img.left(n);  // its own buffer, so overreads are real
      QVERIFY2(!ReadPeFileVersion(reinterpret_cast<const unsigned char*>(prefixo.constData()),
                                  std::size_t(n)),
               qPrintable(QString::number(n)));
    }
    QVERIFY(!ReadPeFileVersion(nullptr, 100));
  }

  void versaoPeHostil() {
    const QByteArray boa = PeImage::Build(PeFileVersion{1, 0, 0, 0});
    const auto le = [](QByteArray img) {
      return ReadPeFileVersion(reinterpret_cast<const unsigned char*>(img.constData()),
                               std::size_t(img.size()));
    };
    QByteArray longe = boa;
    PeImage::Put32(longe, 0x3C, 0xFFFFFFF0u);  // PE header far past the end
    QVERIFY(!le(longe));
    QByteArray entradas = boa;
    PeImage::Put16(entradas, 0x200 + 14, 0xFFFF);  // more directory entries than bytes
    PeImage::Put32(entradas, 0x200 + 16, 3);       // and the version type not among them
    QVERIFY(!le(entradas));
    QByteArray circular = boa;
    PeImage::Put32(circular, 0x200 + 0x18 + 20, 0x80000000u);  // name level points at the root
    QVERIFY(!le(circular));
    QByteArray dados = boa;
    PeImage::Put32(dados, 0x200 + 0x48 + 4, 0x7FFFFFFF);  // data longer than the file
    QVERIFY(!le(dados));
    QVERIFY(!le(PeImage::Build(std::nullopt)));
  }

#ifdef Q_OS_WIN
  // Real executables and libraries read as Windows reads them; QUENAR_PE_ARQUIVOS adds files
  // (separated by ';') that must have a version.
  void arquivosReais_data() {
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<bool>("temVersao");
    wchar_t pasta[MAX_PATH];
    const QString sistema =
        QString::fromWCharArray(pasta, int(GetSystemDirectoryW(pasta, MAX_PATH)));
    for (const char* nome :
         {"kernel32.dll", "user32.dll", "comctl32.dll", "notepad.exe", "cmd.exe"})
      QTest::newRow(nome) << sistema + u'\\' + QLatin1String(nome) << false;
    for (const QString& arquivo :
         qEnvironmentVariable("QUENAR_PE_ARQUIVOS").split(u';', Qt::SkipEmptyParts))
      QTest::newRow(qPrintable(arquivo)) << arquivo << true;
  }
  void arquivosReais() {
    QFETCH(QString, arquivo);
    QFETCH(bool, temVersao);
    const auto esperada = VersaoDoSistema(arquivo);
    QCOMPARE(ReadPeFileVersionOfFile(arquivo), esperada);
    if (temVersao) QVERIFY(esperada);
  }
#endif
};

QTEST_GUILESS_MAIN(TstPeVersion)
#include "tst_PeVersion.moc"
