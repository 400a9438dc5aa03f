/*
 * Reads a journal file back into a Lido: the run's identification from the first line, a check of
 * the column header on the second, then one Registro per data line. The bytes are decoded as UTF-8
 * after a BOM and as Windows-1252 otherwise; Leitor then walks the text one semicolon-separated
 * line at a time, noting quoting, where each line starts and where its last cell starts. A line
 * that breaks a rule throws through Erro, naming the file and line; only an incomplete last line
 * is tolerated, and it is recorded in linhaCortada.
 */
#include "cfop/DiarioLeitor.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include "cfop/DiarioFormato.h"
#include "platform/Exceptions.h"
#include "platform/Win1252.h"

namespace Diario {

namespace {

const QString kFormatoInicio = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kAlterada =
    QStringLiteral("a linha foi alterada depois de gravada (verificação não confere)");

// A line as it stands in the file, its cells unquoted.
struct Bruta {
  // Parallel to citadas: cell i was quoted when citadas[i] is true.
  QStringList celulas;
  QList<bool> citadas;
  int linha = 0;         // where it starts
  qsizetype inicio = 0;  // in the text
  // Just after the last ';', so Verificado covers the line up to and including it.
  qsizetype ultima = 0;  // where its last cell starts
  bool inteira = false;  // ended by its line break
  bool aberta = false;   // the text ended inside quotes
};

class Leitor {
 public:
  Leitor(const QString& caminho, const QString& texto) : caminho_(caminho), texto_(texto) {}

  [[noreturn]] void Erro(int linha, const QString& motivo) const {
    throw Exception(QStringLiteral("Diário inválido (%1), linha %2: %3")
                        .arg(QDir::toNativeSeparators(caminho_))
                        .arg(linha)
                        .arg(motivo));
  }

  bool NoFim() const { return pos_ >= texto_.size(); }

  // The next line. False at the end.
  bool Proximo(Bruta& b) {
    // ultima starts at the line's start, so a line with a single cell has an empty checked text.
    b = Bruta();
    if (NoFim()) return false;
    b.linha = linha_;
    b.inicio = b.ultima = pos_;
    QString celula;
    bool citada = false;
    auto fechar = [&] {
      b.celulas << celula;
      b.citadas << citada;
    };
    for (;;) {
      if (NoFim()) {
        fechar();
        return true;
      }
      const QChar c = texto_.at(pos_);
      // A quote opens a quoted cell only as a cell's first character; inside an unquoted cell it
      // is plain text.
      if (c == u'"' && celula.isEmpty() && !citada) {
        citada = true;
        ++pos_;
        for (;;) {
          if (NoFim()) {
            b.aberta = true;
            fechar();
            return true;
          }
          const QChar d = texto_.at(pos_++);
          // A break inside quotes belongs to the cell but is still counted, so later lines report
          // their real line numbers.
          if (d == u'\n') ++linha_;
          if (d != u'"') {
            celula += d;
          } else if (!NoFim() && texto_.at(pos_) == u'"') {
            celula += u'"';
            ++pos_;
          } else {
            break;
          }
        }
        // After a closing quote only ';', a line break or the end may follow: "ab"c is an error.
        if (!NoFim() && texto_.at(pos_) != u';' && texto_.at(pos_) != u'\r' &&
            texto_.at(pos_) != u'\n')
          Erro(b.linha, QStringLiteral("texto depois das aspas de fechamento"));
        // The cell is now not empty, so a further quote is plain text and any other character hits
        // the check below.
        continue;
      }
      ++pos_;
      if (c == u';') {
        fechar();
        celula.clear();
        citada = false;
        b.ultima = pos_;
      } else if (c == u'\r' || c == u'\n') {
        // LF and CR LF each count as one break; a lone CR also ends the line.
        const bool lf = c == u'\n' || (!NoFim() && texto_.at(pos_) == u'\n');
        if (c == u'\r' && lf) ++pos_;
        // A CR the file ends on may be half of a CR LF.
        b.inteira = lf || !NoFim();
        ++linha_;
        fechar();
        return true;
      } else {
        if (citada) Erro(b.linha, QStringLiteral("texto depois das aspas de fechamento"));
        celula += c;
      }
    }
  }

  // The text of a line before its check value.
  QStringView Verificado(const Bruta& b) const {
    return QStringView(texto_).mid(b.inicio, b.ultima - b.inicio);
  }

  // Whether a whole line with a matching check value follows the start of b: then b is no
  // cut end but a line whose quotes someone left open.
  bool LinhaVerificadaDepois(const Bruta& b) const {
    // Only lines followed by a '\n' are tested; a last line without its break is never taken as
    // verified.
    const QStringView resto = QStringView(texto_).mid(b.inicio);
    qsizetype de = resto.indexOf(u'\n');
    while (de >= 0) {
      const qsizetype ate = resto.indexOf(u'\n', de + 1);
      if (ate < 0) break;
      QStringView linha = resto.mid(de + 1, ate - de - 1);
      if (linha.endsWith(u'\r')) linha.chop(1);
      const qsizetype ultima = linha.lastIndexOf(u';');
      // A line whose last ';' is its first character has no text to check and is skipped.
      if (ultima > 0 && linha.mid(ultima + 1) == Verificacao(linha.left(ultima + 1))) return true;
      de = ate;
    }
    return false;
  }

 private:
  QString caminho_;
  QString texto_;
  // pos_ indexes texto_; linha_ is the number of the line pos_ is on, counting breaks inside
  // quotes too.
  qsizetype pos_ = 0;
  int linha_ = 1;
};

QString Decodificar(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8(bytes.mid(3));
  }
  // Without a BOM the file is taken as Windows-1252.
  return Win1252::Decode(bytes);
}

}  // namespace

Lido Ler(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Não foi possível ler o diário %1: %2")
                        .arg(QDir::toNativeSeparators(caminho), f.errorString()));
  Leitor leitor(caminho, Decodificar(f.readAll()));
  Lido lido;
  Bruta b;
  const QString interrompido = QStringLiteral(
      "o diário termina no seu cabeçalho (a gravação foi interrompida ao criá-lo); não há "
      "linhas de registros");

  // The title must be the first cell and unquoted; anything else is not a journal.
  if (!leitor.Proximo(b) || b.celulas.first() != kTitulo || b.citadas.first())
    leitor.Erro(
        1, QStringLiteral("não começa com \"%1\"; não é um diário deste programa").arg(kTitulo));
  // A first line with no break of its own, or with open quotes, means the run stopped while
  // writing it.
  if (!b.inteira || b.aberta) leitor.Erro(1, interrompido);
  const QString versao = b.celulas.size() > 1 ? b.celulas[1] : QString();
  if (versao == kVersao1)
    lido.versao = 1;
  else if (versao == kVersao2)
    lido.versao = 2;
  else
    leitor.Erro(1, QStringLiteral("versão desconhecida \"%1\"").arg(versao));
  const bool v2 = lido.versao >= 2;
  // Version 2: title, version, operation, start, path, server file, creation, check value; version
  // 1 stops after the path.
  const int celulasIdentificacao = v2 ? 8 : 5;
  if (b.celulas.size() != celulasIdentificacao)
    leitor.Erro(
        1,
        QStringLiteral("%1 colunas em vez de %2").arg(b.celulas.size()).arg(celulasIdentificacao));
  // The check is tested before any cell is interpreted.
  if (v2 && b.celulas.last() != Verificacao(leitor.Verificado(b))) leitor.Erro(1, kAlterada);
  QStringList id;
  for (int i = 0; i < b.celulas.size(); ++i)
    id << ValorLido(b.celulas[i], b.citadas[i], v2).value_or(QString());
  lido.id.operacao = id[2];
  if (lido.id.operacao != kAtualizacao && lido.id.operacao != kDesfazer)
    leitor.Erro(1, QStringLiteral("operação desconhecida \"%1\"").arg(lido.id.operacao));
  lido.id.inicio = QDateTime::fromString(id[3], kFormatoInicio);
  if (!lido.id.inicio.isValid())
    leitor.Erro(1, QStringLiteral("data e hora inválidas \"%1\"").arg(id[3]));
  lido.id.banco = id[4];
  if (v2) {
    lido.id.arquivoNoServidor = id[5];
    lido.id.criacao = id[6];
  }

  const QStringList& cabecalho = v2 ? Cabecalho() : CabecalhoVersao1();
  // The header line must be whole, even at the end of the file.
  if (!leitor.Proximo(b) || !b.inteira) leitor.Erro(2, interrompido);
  // Compares unquoted cell texts, so quoting does not matter.
  if (b.celulas != cabecalho)
    leitor.Erro(2, QStringLiteral("o cabeçalho das colunas foi alterado"));

  static const QStringList situacoes{kAntes,   kEnviado, kGravado, kNaoGravado,
                                     kIncerto, kErro,    kDeixado, kFim};
  static const QRegularExpression reCodigo(QStringLiteral("^\\d{4}$"));
  // The key is "table/code", e.g. "SCA_CFOPANALITICO/1234", mapped to the line of its antes
  // record.
  QHash<QString, int> antes;  // table and code -> line
  while (leitor.Proximo(b)) {
    const int linha = b.linha;
    // A line with one unquoted empty cell and a break is skipped.
    if (b.celulas.size() == 1 && b.celulas[0].isEmpty() && !b.citadas[0] && b.inteira)
      continue;  // an empty line
    // Only at the end of the text: a last line without its break, with open quotes or with too few
    // cells is taken as cut off, ends the reading and is not returned.
    if (leitor.NoFim() && (!b.inteira || b.aberta || b.celulas.size() < cabecalho.size())) {
      // If a whole verified line follows, the open quote swallowed real lines, so this is an error
      // and not a cut end.
      if (b.aberta && v2 && leitor.LinhaVerificadaDepois(b))
        leitor.Erro(linha, QStringLiteral("aspas sem fechamento"));
      lido.linhaCortada = linha;
      break;
    }
    if (b.aberta) leitor.Erro(linha, QStringLiteral("aspas sem fechamento"));
    if (b.celulas.size() != cabecalho.size())
      leitor.Erro(
          linha,
          QStringLiteral("%1 colunas em vez de %2").arg(b.celulas.size()).arg(cabecalho.size()));
    if (v2 && b.celulas.last() != Verificacao(leitor.Verificado(b))) leitor.Erro(linha, kAlterada);
    std::vector<Valor> c;
    for (int i = 0; i < b.celulas.size(); ++i)
      c.push_back(ValorLido(b.celulas[i], b.citadas[i], v2));
    auto texto = [&c](int i) { return c[std::size_t(i)].value_or(QString()); };

    Registro r;
    r.linha = linha;
    r.situacao = texto(kSituacao);
    // The situation must be one of the eight the writer uses.
    if (!situacoes.contains(r.situacao))
      leitor.Erro(linha, QStringLiteral("situação desconhecida \"%1\"").arg(r.situacao));
    r.mensagem = texto(kMensagem);
    // A fim line keeps only its situation and message; its other cells are not checked.
    if (r.situacao == kFim) {
      lido.registros.push_back(r);
      continue;
    }
    r.tabela = texto(kTabela);
    const Tabela* t = TabelaPorNome(r.tabela);
    if (!t) leitor.Erro(linha, QStringLiteral("tabela desconhecida \"%1\"").arg(r.tabela));
    r.acao = texto(kAcao);
    if (r.acao != kIncluido && r.acao != kAlterado && r.acao != kExcluido)
      leitor.Erro(linha, QStringLiteral("ação desconhecida \"%1\"").arg(r.acao));
    // A NULL key is allowed here; antes lines of changes and deletions, and gravado lines, require
    // it below.
    if (c[kChave]) {
      r.chave = LerInteiro(*c[kChave]);
      if (!r.chave)
        leitor.Erro(linha, QStringLiteral("chave inválida \"%1\" (não é um número inteiro de 32 "
                                          "bits)")
                               .arg(*c[kChave]));
    }
    r.codigo = texto(kCodigo);
    // The code must be exactly four digits.
    if (!reCodigo.match(r.codigo).hasMatch())
      leitor.Erro(linha, QStringLiteral("código de CFOP inválido \"%1\"").arg(r.codigo));
    for (int i = 0; i < kCampos; ++i) {
      for (const bool novo : {false, true}) {
        const int k = Coluna(i, novo);
        const Valor& v = c[std::size_t(k)];
        // Refuses a value in a column the table lacks, such as Cofins for the synthetic table.
        if (v && !t->Tem(i))
          leitor.Erro(
              linha,
              QStringLiteral("a tabela %1 não tem a coluna \"%2\"").arg(t->nome, cabecalho[k]));
        if (v && TipoCampo(i) == TipoValor::Inteiro && !LerInteiro(*v))
          leitor.Erro(linha, QStringLiteral("\"%1\" não é um número inteiro de 32 bits em \"%2\"")
                                 .arg(*v, cabecalho[k]));
        QDateTime dt;
        int sub = 0;
        // The parsed value is thrown away; the Registro keeps the text, so only well-formed
        // date-times pass.
        if (v && TipoCampo(i) == TipoValor::DataHora && !LerDataHora(*v, dt, sub))
          leitor.Erro(linha,
                      QStringLiteral("\"%1\" não é data nem hora em \"%2\"").arg(*v, cabecalho[k]));
        (novo ? r.novo : r.anterior)[std::size_t(i)] = v;
      }
    }
    const QString chave = r.tabela + u'/' + r.codigo;
    // Each table/code may have only one antes line, and any later line about it except deixado
    // needs that line earlier in the file.
    if (r.situacao == kAntes) {
      if (antes.contains(chave))
        leitor.Erro(linha, QStringLiteral("o CFOP %1 da tabela %2 já aparece na linha %3")
                               .arg(r.codigo, r.tabela)
                               .arg(antes.value(chave)));
      // An inclusion has no row yet, so its antes line needs no key.
      if (r.acao != kIncluido && !r.chave)
        leitor.Erro(linha, QStringLiteral("falta a chave do registro"));
      antes.insert(chave, linha);
    } else if (r.situacao != kDeixado && !antes.contains(chave)) {
      leitor.Erro(linha, QStringLiteral("o CFOP %1 da tabela %2 não tem a linha \"%3\" antes dela")
                             .arg(r.codigo, r.tabela, kAntes));
    } else if (r.situacao == kGravado && !r.chave) {
      leitor.Erro(linha, QStringLiteral("falta a chave do registro gravado"));
    }
    lido.registros.push_back(r);
  }
  return lido;
}

}  // namespace Diario
