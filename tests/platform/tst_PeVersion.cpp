#include <QTest>

#include "PeImage.h"
#include "platform/PeVersion.h"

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
};

QTEST_GUILESS_MAIN(TstPeVersion)
#include "tst_PeVersion.moc"
