/*
 * Checks how a command line is split into arguments under Windows rules and under POSIX shell
 * rules, and that quoting any argument and splitting it again gives the argument back. Each _data
 * slot lists a line with the arguments it must give, and the matching slot compares them with the
 * splitter's result; nothing is run.
 */
#include <QTest>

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
    // In the program name, a backslash before a quote stays a backslash and the quote only toggles
    // grouping.
    QTest::newRow("programa sem escapes")
        << "C:\\a\\\"b c\"\\d.exe" << QStringList{"C:\\a\\b c\\d.exe"};
    // Runs of spaces and tabs separate arguments, and a trailing blank adds no empty one.
    QTest::newRow("brancos") << "p  a\t b " << QStringList{"p", "a", "b"};
    QTest::newRow("aspas agrupam") << "p \"a b\" c\"d e\"f" << QStringList{"p", "a b", "cd ef"};
    QTest::newRow("vazio entre aspas") << "p \"\" x" << QStringList{"p", "", "x"};
    // An even run of backslashes before a quote gives half as many backslashes, and the quote
    // groups.
    QTest::newRow("barras pares") << "p a\\\\\"b c\"" << QStringList{"p", "a\\b c"};
    // With an odd run, the last backslash makes the quote literal: a\\\"b gives a\"b.
    QTest::newRow("barras ímpares") << "p a\\\\\\\"b" << QStringList{"p", "a\\\"b"};
    // Backslashes not before a quote are kept as they are.
    QTest::newRow("barras soltas") << "p C:\\x\\y\\" << QStringList{"p", "C:\\x\\y\\"};
    // A doubled quote inside a group gives one literal quote.
    QTest::newRow("aspas duplas no grupo") << "p \"a\"\"b\"" << QStringList{"p", "a\"b"};
    QTest::newRow("aspa aberta") << "p \"a b" << QStringList{"p", "a b"};
    // Shell operators are plain text, split only at blanks.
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
    // Inside double quotes, a backslash escapes only ", $ and \; before d it is kept, and
    // backticks stay.
    QTest::newRow("duplas") << "p \"a \\\"b\\\" \\$c \\\\ \\d `e`\""
                            << QStringList{"p", "a \"b\" $c \\ \\d `e`"};
    // Outside quotes, a backslash makes the next character literal, a blank or a single quote
    // included.
    QTest::newRow("barra fora") << "p a\\ b \\'c" << QStringList{"p", "a b", "'c"};
    // A backslash followed by a newline is removed, joining the two parts.
    QTest::newRow("continuação") << "p a\\\nb" << QStringList{"p", "ab"};
    QTest::newRow("junta partes") << "p a'b c'\"d\"" << QStringList{"p", "ab cd"};
    QTest::newRow("vazio") << "p '' \"\"" << QStringList{"p", "", ""};
    // Nothing is expanded: substitutions, tilde, globs, "#" and variables stay literal text split
    // at blanks.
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
    // Empty strings, blanks, quotes, backslash runs, shell characters, a newline and accents.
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
};

QTEST_GUILESS_MAIN(TstProcess)
#include "tst_Process.moc"
