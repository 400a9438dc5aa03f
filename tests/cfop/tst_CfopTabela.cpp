/*
 * Checks the code table carried in the program against fixed expectations, so that a row lost,
 * doubled or mistyped during transcription fails a test. The group rows (Sinteticos) and detail
 * rows (Analiticos) are each checked for exact counts, strict ascending order and codes per first
 * digit. Every text must be non-empty, trimmed, free of tabs and newlines, and encodable in
 * Windows-1252. Every detail code must have its group row, and every group title must equal an
 * expected table. A few detail rows are checked word for word. Find and ForEachText are shared
 * helpers that only read the static spans, so the slots can run in any order.
 */
#include <QSet>
#include <QTest>
#include <functional>

#include "cfop/CfopTabela.h"
#include "platform/Win1252.h"

// The carried table is data a person transcribed: these checks are what make it trustworthy.
class tst_CfopTabela : public QObject {
  Q_OBJECT

 private slots:
  void countsAndOrder();
  void textsAreClean();
  void everyDetailCodeHasItsGroup();
  void groupTitles();
  // Each row names one detail code and the texts to check for it; an empty column switches that
  // check off.
  void tellingRows_data();
  void tellingRows();
};

namespace {

// Linear scan that returns a pointer into the span's own storage, or nullptr when no row has the
// code; callers verify the pointer before using it.
const CfopLinha* Find(std::span<const CfopLinha> rows, int codigo) {
  for (const auto& r : rows)
    if (r.codigo == codigo) return &r;
  return nullptr;
}

// Calls fn once per group row (its title) and twice per detail row (title, then the full note),
// passing the code so that a failing check can name it. The full note of group rows is not visited
// here because textsAreClean requires it to be null.
void ForEachText(const std::function<void(int, const QString&)>& fn) {
  for (const auto& r : CfopTabela::Sinteticos()) fn(r.codigo, r.Descricao());
  for (const auto& r : CfopTabela::Analiticos()) {
    fn(r.codigo, r.Descricao());
    fn(r.codigo, r.DescricaoCompleta());
  }
}

}  // namespace

void tst_CfopTabela::countsAndOrder() {
  const auto sint = CfopTabela::Sinteticos();
  const auto anal = CfopTabela::Analiticos();
  // Exact totals catch a dropped or doubled row; 618 must also equal the per-digit sum checked
  // below (131 + 125 + 32 + 154 + 149 + 27 = 618).
  QCOMPARE(sint.size(), std::size_t(78));
  QCOMPARE(anal.size(), std::size_t(618));

  // Strictly ascending: sorted and unique at once.
  for (auto rows : {sint, anal})
    for (std::size_t i = 1; i < rows.size(); ++i)
      QVERIFY2(rows[i - 1].codigo < rows[i].codigo, qPrintable(QString::number(rows[i].codigo)));

  // Because order is strictly ascending, the ends pin the whole range: groups run from 1000 to
  // 7900 and details from 1101 to 7949.
  QCOMPARE(sint.front().codigo, 1000);
  QCOMPARE(sint.back().codigo, 7900);
  QCOMPARE(anal.front().codigo, 1101);
  QCOMPARE(anal.back().codigo, 7949);

  // Detail codes per first digit.
  QMap<int, int> perDigit;
  for (const auto& r : anal) {
    // Keeps codigo / 1000 a single digit, so the map key below is the code's first digit.
    QVERIFY(r.codigo >= 1000 && r.codigo <= 9999);
    // For example, 5102 / 1000 = 5 by integer division.
    ++perDigit[r.codigo / 1000];
  }
  // QMap equality also compares keys, so any detail code starting with 4, 8, 9 or another unlisted
  // digit adds a key and fails the comparison.
  const QMap<int, int> expected{{1, 131}, {2, 125}, {3, 32}, {5, 154}, {6, 149}, {7, 27}};
  QCOMPARE(perDigit, expected);
}

void tst_CfopTabela::textsAreClean() {
  // QVERIFY2 inside the lambda returns only from the lambda, so ForEachText keeps calling it for
  // later rows after a failure.
  ForEachText([](int codigo, const QString& text) {
    const QByteArray where = QByteArray::number(codigo);
    QVERIFY2(!text.isEmpty(), where);
    QVERIFY2(text == text.trimmed(), where);
    QVERIFY2(!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')), where);
    // A text with a character outside the Windows-1252 code page fails here, which also covers
    // characters that trimming and the tab/newline checks would miss.
    QVERIFY2(Win1252::CanEncode(text), where);
  });
  for (const auto& r : CfopTabela::Sinteticos()) {
    // Group rows have no note pointer at all, as opposed to an empty text.
    QVERIFY(r.descricao_completa == nullptr);
    // Comparing with toUpper catches any lower-case letter, accented ones included.
    QCOMPARE(r.Descricao(), r.Descricao().toUpper());
  }
  for (const auto& r : CfopTabela::Analiticos())
    QVERIFY2(r.DescricaoCompleta().startsWith(QStringLiteral("Classificam-se neste código")),
             QByteArray::number(r.codigo));
}

void tst_CfopTabela::everyDetailCodeHasItsGroup() {
  // A new detail code is linked to the group made of its first two digits and "00".
  QSet<int> groups;
  for (const auto& r : CfopTabela::Sinteticos()) groups.insert(r.codigo);
  // Integer division drops the last two digits: 5102 / 100 * 100 = 5100 and 1949 gives 1900. Both
  // must be group codes.
  for (const auto& r : CfopTabela::Analiticos())
    QVERIFY2(groups.contains(r.codigo / 100 * 100), QByteArray::number(r.codigo));
}

void tst_CfopTabela::groupTitles() {
  // One title shared by the codes that end in suffix and start with each digit listed in digits;
  // for example, {350, "56"} stands for 5350 and 6350.
  struct Group {
    int suffix;
    const char* digits;
    const char* title;
  };
  // Each row stands for one code per listed first digit.
  const Group table[] = {
      {0, "1", "ENTRADAS OU AQUISIÇÕES DE SERVIÇOS DO ESTADO"},
      {0, "2", "ENTRADAS OU AQUISIÇÕES DE SERVIÇOS DE OUTROS ESTADOS"},
      {0, "3", "ENTRADAS OU AQUISIÇÕES DE SERVIÇOS DO EXTERIOR"},
      {0, "5", "SAÍDAS OU PRESTAÇÕES DE SERVIÇOS PARA O ESTADO"},
      {0, "6", "SAÍDAS OU PRESTAÇÕES DE SERVIÇOS PARA OUTROS ESTADOS"},
      {0, "7", "SAÍDAS OU PRESTAÇÕES DE SERVIÇOS PARA O EXTERIOR"},
      {100, "123",
       "COMPRAS PARA INDUSTRIALIZAÇÃO, PRODUÇÃO RURAL, COMERCIALIZAÇÃO OU PRESTAÇÃO DE SERVIÇOS"},
      {100, "567", "VENDAS DE PRODUÇÃO PRÓPRIA OU DE TERCEIROS"},
      {150, "12",
       "TRANSFERÊNCIAS PARA INDUSTRIALIZAÇÃO, PRODUÇÃO RURAL, COMERCIALIZAÇÃO OU PRESTAÇÃO DE "
       "SERVIÇOS"},
      {150, "56", "TRANSFERÊNCIAS DE PRODUÇÃO PRÓPRIA OU DE TERCEIROS"},
      {200, "123",
       "DEVOLUÇÕES DE VENDAS DE PRODUÇÃO PRÓPRIA, DE TERCEIROS OU ANULAÇÕES DE VALORES"},
      {200, "567",
       "DEVOLUÇÕES DE COMPRAS PARA INDUSTRIALIZAÇÃO, PRODUÇÃO RURAL, COMERCIALIZAÇÃO OU ANULAÇÕES "
       "DE VALORES"},
      {250, "123", "COMPRAS DE ENERGIA ELÉTRICA"},
      {250, "567", "VENDAS DE ENERGIA ELÉTRICA"},
      {300, "123", "AQUISIÇÕES DE SERVIÇOS DE COMUNICAÇÃO"},
      {300, "567", "PRESTAÇÕES DE SERVIÇOS DE COMUNICAÇÃO"},
      {350, "123", "AQUISIÇÕES DE SERVIÇOS DE TRANSPORTE"},
      {350, "56", "PRESTAÇÕES DE SERVIÇOS DE TRANSPORTE"},
      {350, "7", "PRESTAÇÕES DE SERVIÇO DE TRANSPORTE"},
      {400, "12", "ENTRADAS DE MERCADORIAS SUJEITAS AO REGIME DE SUBSTITUIÇÃO TRIBUTÁRIA"},
      {400, "56", "SAÍDAS DE MERCADORIAS SUJEITAS AO REGIME DE SUBSTITUIÇÃO TRIBUTÁRIA"},
      {450, "1256", "SISTEMAS DE INTEGRAÇÃO E PARCERIA RURAL"},
      {500, "12",
       "ENTRADAS DE MERCADORIAS REMETIDAS PARA FORMAÇÃO DE LOTE OU COM FIM ESPECÍFICO DE "
       "EXPORTAÇÃO E EVENTUAIS DEVOLUÇÕES"},
      {500, "3",
       "ENTRADAS DE MERCADORIAS REMETIDAS COM FIM ESPECÍFICO DE EXPORTAÇÃO E EVENTUAIS "
       "DEVOLUÇÕES"},
      {500, "56",
       "REMESSAS PARA FORMAÇÃO DE LOTE E COM FIM ESPECÍFICO DE EXPORTAÇÃO E EVENTUAIS "
       "DEVOLUÇÕES"},
      {500, "7", "EXPORTAÇÃO DE MERCADORIAS RECEBIDAS COM FIM ESPECÍFICO DE EXPORTAÇÃO"},
      {550, "123567", "OPERAÇÕES COM BENS DE ATIVO IMOBILIZADO E MATERIAIS PARA USO OU CONSUMO"},
      {600, "1256", "CRÉDITOS E RESSARCIMENTOS DE ICMS"},
      {600, "3", "ENTRADAS DE COMBUSTÍVEIS, DERIVADOS OU NÃO DE PETRÓLEO E LUBRIFICANTES"},
      {600, "7", "SAÍDAS DE COMBUSTÍVEIS, DERIVADOS OU NÃO DE PETRÓLEO E LUBRIFICANTES"},
      {650, "123", "ENTRADAS DE COMBUSTÍVEIS, DERIVADOS OU NÃO DE PETRÓLEO E LUBRIFICANTES"},
      {650, "567", "SAÍDAS DE COMBUSTÍVEIS, DERIVADOS OU NÃO DE PETRÓLEO E LUBRIFICANTES"},
      {900, "123", "OUTRAS ENTRADAS DE MERCADORIAS OU AQUISIÇÕES DE SERVIÇOS"},
      {900, "567", "OUTRAS SAÍDAS DE MERCADORIAS OU PRESTAÇÕES DE SERVIÇOS"},
  };
  const auto sint = CfopTabela::Sinteticos();
  std::size_t expanded = 0;
  for (const auto& g : table) {
    for (const char* d = g.digits; *d; ++d) {
      // Suffix 350 with digit '7' gives 7 * 1000 + 350 = 7350; suffix 0 gives the top-level group,
      // such as 5000.
      const int codigo = (*d - '0') * 1000 + g.suffix;
      const CfopLinha* row = Find(sint, codigo);
      // On failure QVERIFY2 returns from the test before the dereference on the next line.
      QVERIFY2(row, QByteArray::number(codigo));
      QCOMPARE(row->Descricao(), QString::fromUtf8(g.title));
      ++expanded;
    }
  }
  // The table expands to 6 + 6 + 4 + 6 + 6 + 6 + 6 + 4 + 4 + 6 + 6 + 6 + 6 + 6 = 78 codes.
  // Equality with the row count means no group row escapes the title check, provided the table
  // names each code only once.
  QCOMPARE(expanded, sint.size());
}

void tst_CfopTabela::tellingRows_data() {
  QTest::addColumn<int>("codigo");
  QTest::addColumn<QString>("descricao");     // empty: not checked
  QTest::addColumn<QString>("nota");          // the whole note
  QTest::addColumn<QString>("trechoDaNota");  // a passage of the note

  QTest::newRow("1101") << 1101 << QStringLiteral("Compra para industrialização ou produção rural")
                        << QStringLiteral(
                               "Classificam-se neste código as compras de mercadorias a serem "
                               "utilizadas em processo de industrialização ou produção rural.")
                        << QString();
  // The passage stops just after an opening typographic quote, so it is checked with contains and
  // not against the whole note.
  QTest::newRow("1202")
      << 1202
      << QStringLiteral(
             "Devolução de venda de mercadoria adquirida ou recebida de terceiros, ou qualquer "
             "devolução de mercadoria efetuada pelo MEI com exceção das classificadas nos "
             "códigos 1503, 1504, 1505 e 1506")
      << QString()
      << QStringLiteral(
             "Também serão classificadas neste código quaisquer devoluções de mercadorias "
             "efetuadas pelo MEI com exceção das classificadas nos códigos “1.503 - ");
  // Only the title is checked; both note columns are empty.
  QTest::newRow("5102")
      << 5102
      << QStringLiteral(
             "Venda de mercadoria adquirida ou recebida de terceiros, ou qualquer venda de "
             "mercadoria efetuada pelo MEI com exceção das saídas classificadas nos códigos 5501, "
             "5502, 5504 e 5505")
      << QString() << QString();
  // Only the note is checked; the title column is left empty.
  QTest::newRow("1117")
      << 1117 << QString()
      << QStringLiteral(
             "Classificam-se neste código as compras de mercadorias a serem comercializadas, "
             "quando da entrada real da mercadoria, cuja aquisição tenha sido classificada no "
             "código “1.922 - Lançamento efetuado a título de simples faturamento decorrente de "
             "compra para recebimento futuro”.")
      << QString();
  QTest::newRow("1949")
      << 1949
      << QStringLiteral("Outra entrada de mercadoria ou prestação de serviço não especificada")
      << QStringLiteral(
             "Classificam-se neste código as outras entradas de mercadorias ou prestações de "
             "serviços que não tenham sido especificadas nos códigos anteriores.")
      << QString();
}

void tst_CfopTabela::tellingRows() {
  QFETCH(int, codigo);
  QFETCH(QString, descricao);
  QFETCH(QString, nota);
  QFETCH(QString, trechoDaNota);
  const CfopLinha* row = Find(CfopTabela::Analiticos(), codigo);
  // Stops before the dereferences below when the code is missing from the detail rows.
  QVERIFY(row);
  // Each check runs only when its column is non-empty, so a row can check the title, the whole
  // note, a passage, or any mix of them.
  if (!descricao.isEmpty()) QCOMPARE(row->Descricao(), descricao);
  if (!nota.isEmpty()) QCOMPARE(row->DescricaoCompleta(), nota);
  if (!trechoDaNota.isEmpty()) QVERIFY(row->DescricaoCompleta().contains(trechoDaNota));
}

// Generates main with a QCoreApplication and no GUI application.
QTEST_GUILESS_MAIN(tst_CfopTabela)
#include "tst_CfopTabela.moc"
