#include <QTest>

#include "PeImage.h"
#include "platform/PeVersion.h"
#include "platform/Process.h"

class TstProcess : public QObject {
  Q_OBJECT

 private slots:
  void windows_data() {
    QTest::addColumn<QString>("linha");
    QTest::addColumn<QStringList>("argv");
    QTest::newRow("vazia") << "" << QStringList{};
    QTest::newRow("programa com espaço")
        << "\"C:\\Program Files\\a.exe\" x" << QStringList{"C:\\Program Files\\a.exe", "x"};
    QTest::newRow("programa sem escapes")
        << "C:\\a\\\"b c\"\\d.exe" << QStringList{"C:\\a\\b c\\d.exe"};
    QTest::newRow("brancos") << "p  a\t b " << QStringList{"p", "a", "b"};
    QTest::newRow("aspas agrupam") << "p \"a b\" c\"d e\"f" << QStringList{"p", "a b", "cd ef"};
    QTest::newRow("vazio entre aspas") << "p \"\" x" << QStringList{"p", "", "x"};
    QTest::newRow("barras pares") << "p a\\\\\"b c\"" << QStringList{"p", "a\\b c"};
    QTest::newRow("barras ímpares") << "p a\\\\\\\"b" << QStringList{"p", "a\\\"b"};
    QTest::newRow("barras soltas") << "p C:\\x\\y\\" << QStringList{"p", "C:\\x\\y\\"};
    QTest::newRow("aspas duplas no grupo") << "p \"a\"\"b\"" << QStringList{"p", "a\"b"};
    QTest::newRow("aspa aberta") << "p \"a b" << QStringList{"p", "a b"};
    QTest::newRow("operadores") << "p a;b && c | d > e"
                                << QStringList{"p", "a;b", "&&", "c", "|", "d", ">", "e"};
  }
  void windows() {
    QFETCH(QString, linha);
    QFETCH(QStringList, argv);
    QCOMPARE(Process::SplitWindowsCommandLine(linha), argv);
  }

  void posix_data() {
    QTest::addColumn<QString>("linha");
    QTest::addColumn<QStringList>("argv");
    QTest::newRow("vazia") << " \t\n" << QStringList{};
    QTest::newRow("brancos") << "p  a\tb\nc" << QStringList{"p", "a", "b", "c"};
    QTest::newRow("simples literais") << "p 'a \"b\" \\c $d'" << QStringList{"p", "a \"b\" \\c $d"};
    QTest::newRow("duplas") << "p \"a \\\"b\\\" \\$c \\\\ \\d `e`\""
                            << QStringList{"p", "a \"b\" $c \\ \\d `e`"};
    QTest::newRow("barra fora") << "p a\\ b \\'c" << QStringList{"p", "a b", "'c"};
    QTest::newRow("continuação") << "p a\\\nb" << QStringList{"p", "ab"};
    QTest::newRow("junta partes") << "p a'b c'\"d\"" << QStringList{"p", "ab cd"};
    QTest::newRow("vazio") << "p '' \"\"" << QStringList{"p", "", ""};
    QTest::newRow("sem expansão") << "p $(touch x) `touch y` ~ *.txt #c $HOME"
                                  << QStringList{"p", "$(touch", "x)", "`touch", "y`",
                                                 "~", "*.txt",   "#c", "$HOME"};
    QTest::newRow("operadores") << "p a;b&&c|d>e" << QStringList{"p", "a;b&&c|d>e"};
    QTest::newRow("aspa aberta") << "p 'a b" << QStringList{"p", "a b"};
  }
  void posix() {
    QFETCH(QString, linha);
    QFETCH(QStringList, argv);
    QCOMPARE(Process::SplitPosixCommandLine(linha), argv);
  }

  // Quoting then splitting gives the argument back, whatever it holds.
  void citacaoIdaEVolta() {
    const QStringList dificeis{
        "",          "a b",   "a\"b", "a\\",   "a\\\"b", "\\\\",      "x;y&&z",
        "$(rm -rf)", "`id`",  "'",    "a'b'c", "\t",     "ção \"ó\"", "C:\\Program Files\\",
        "a\nb",      "\\\"\\"};
    for (const QString& arg : dificeis) {
      QCOMPARE(Process::SplitWindowsCommandLine("p " + Process::QuoteWindowsArgument(arg)),
               (QStringList{"p", arg}));
      QCOMPARE(Process::SplitPosixCommandLine("p " + Process::QuotePosixArgument(arg)),
               (QStringList{"p", arg}));
    }
  }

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

QTEST_GUILESS_MAIN(TstProcess)
#include "tst_Process.moc"
