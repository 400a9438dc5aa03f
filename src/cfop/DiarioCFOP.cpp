/*
 * Writes and reads the CFOP update journal: a CSV file in Windows-1252 whose lines record, per
 * table and code, the planned change with old and new values, then what became of it.
 * TDiarioAtualizacao drives the writing: AntesDaPrimeiraLinha reads both tables, writes one
 * planned line per code and syncs the file. DepoisDaLinha, FalhaNaLinha and DepoisDaUltimaLinha
 * then append outcome lines, and do nothing until a file exists. Ler parses a file back, checking
 * every cell against the same header, table descriptors and value formats, while TextoValor,
 * Celula and Parametro convert values between database types and journal text.
 */
#include "cfop/DiarioCFOP.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>

#include "cfop/CfopRegras.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"
#include "platform/Win1252.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Diario {

namespace {

// The first cell of the first line; Ler rejects any file whose first line does not start with
// exactly this text.
const QString kTitulo = QStringLiteral("Diário de gravação do CFOP");
// Ler accepts only this text in the second cell of the first line.
const QString kVersao = QStringLiteral("versão 1");
const QString kFormatoInicio = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Five fixed cells, then an anterior and a novo cell per value position in table-descriptor order,
// then the message; Ler demands exactly this many cells per row and this exact title line.
const QStringList kCabecalho{QStringLiteral("Situação"),
                             QStringLiteral("Tabela"),
                             QStringLiteral("Ação"),
                             QStringLiteral("Chave"),
                             QStringLiteral("Código"),
                             QStringLiteral("Descrição anterior"),
                             QStringLiteral("Descrição nova"),
                             QStringLiteral("Descrição completa anterior"),
                             QStringLiteral("Descrição completa nova"),
                             QStringLiteral("Tipo anterior"),
                             QStringLiteral("Tipo novo"),
                             QStringLiteral("Operação anterior"),
                             QStringLiteral("Operação nova"),
                             QStringLiteral("COFINS anterior"),
                             QStringLiteral("COFINS novo"),
                             QStringLiteral("Usuário inclusão anterior"),
                             QStringLiteral("Usuário inclusão novo"),
                             QStringLiteral("Data inclusão anterior"),
                             QStringLiteral("Data inclusão nova"),
                             QStringLiteral("Hora inclusão anterior"),
                             QStringLiteral("Hora inclusão nova"),
                             QStringLiteral("Usuário alteração anterior"),
                             QStringLiteral("Usuário alteração novo"),
                             QStringLiteral("Data alteração anterior"),
                             QStringLiteral("Data alteração nova"),
                             QStringLiteral("Hora alteração anterior"),
                             QStringLiteral("Hora alteração nova"),
                             QStringLiteral("Mensagem")};
// Cell index of the first value: value position i on side lado (0 old, 1 new) sits at 5 + 2*i +
// lado, so position 2's new value is cell 10, "Tipo novo".
constexpr int kPrimeiroValor = 5;

enum class TipoValor { Texto, Inteiro, DataHora };
// Decides how a position's text is checked when read and turned back into a parameter: user
// columns are integers, inclusion and alteration dates and times are date-times, the rest text.
TipoValor TipoCampo(int campo) {
  switch (campo) {
    case UsuarioInc:
    case UsuarioAlt:
      return TipoValor::Inteiro;
    case DataInc:
    case HoraInc:
    case DataAlt:
    case HoraAlt:
      return TipoValor::DataHora;
    default:
      return TipoValor::Texto;
  }
}

// Dates alone and times alone (the day 1899-12-30) as people read them; anything else whole.
QString TextoDataHora(const QDateTime& dt, int subMs) {
  const QTime t = dt.time();
  // The milliseconds are followed by the sub-millisecond digit, so 14:05:09.123 with subMs 4
  // becomes "14:05:09.1234".
  const QString hora = t.toString(QStringLiteral("HH:mm:ss.zzz")) + QString::number(subMs);
  // Checked before the 1899-12-30 case, so a midnight time of day is written as the date
  // 1899-12-30, which LerDataHora reads back to the same instant.
  if (t == QTime(0, 0) && subMs == 0) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
  if (dt.date() == QDate(1899, 12, 30)) return hora;
  return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + hora;
}

bool LerDataHora(const QString& texto, QDateTime& dt, int& subMs) {
  // Accepts a date alone, a time alone, or a date and a time joined by one space; the time needs
  // three millisecond digits and one more digit.
  static const QRegularExpression re(QStringLiteral(
      "^(?:(\\d{4})-(\\d{2})-(\\d{2}))?(?:(^| )(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})(\\d))?$"));
  const QRegularExpressionMatch m = re.match(texto);
  // Both parts are optional, so the pattern also matches the empty text, which is refused here.
  if (!m.hasMatch() || texto.isEmpty()) return false;
  // A time without a date is placed on 1899-12-30, and a date without a time at midnight with
  // subMs 0, mirroring TextoDataHora.
  QDate d(1899, 12, 30);
  if (!m.captured(1).isEmpty())
    d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  QTime t(0, 0);
  subMs = 0;
  if (!m.captured(5).isEmpty()) {
    t = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(),
              m.captured(8).toInt());
    subMs = m.captured(9).toInt();
  }
  // Digits that form no real date or time, such as month 13 or hour 25, are refused.
  if (!d.isValid() || !t.isValid()) return false;
  dt = Clock::WallClock(d, t);
  return true;
}

QString Celula(const Valor& v) {
  // A null value is an empty unquoted cell, while an empty text is written as two quotes, which is
  // how Ler tells the two apart.
  if (!v) return {};
  const QString& t = *v;
  // Quoted when the text would split the cell or the line, or when it begins or ends with white
  // space.
  const bool aspas = t.isEmpty() || t.contains(u';') || t.contains(u'"') || t.contains(u'\r') ||
                     t.contains(u'\n') || t.front().isSpace() || t.back().isSpace();
  if (!aspas) return t;
  QString q = t;
  // Embedded quotes are doubled: a"b becomes "a""b", which Leitor undoes.
  q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

// A text that is no value of the table (a message, a path): what Windows-1252 cannot hold is
// written as <U+XXXX> so the line is never lost.
QString Legivel(const QString& texto) {
  // Text the encoding holds is returned as it is; only otherwise is it rebuilt character by
  // character.
  if (Win1252::CanEncode(texto)) return texto;
  QString r;
  // Each UTF-16 unit is tested alone, so a character such as U+4E2D becomes "<U+4E2D>" while the
  // encodable characters around it stay.
  for (const QChar c : texto)
    r += Win1252::CanEncode(QString(c))
             ? QString(c)
             : QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
  return r;
}

QString Numero(const std::optional<int>& n) { return n ? QString::number(*n) : QString(); }

}  // namespace

const Tabela& Sintetico() {
  // Names: table, primary key, code, then one column per value position; an empty name marks a
  // position this table lacks, here the complete description and COFINS.
  static const Tabela t{
      QStringLiteral("SCA_CFOPSINTETICO"),
      QStringLiteral("CFS_PK_CFOPSINTETICO"),
      QStringLiteral("CFS_CODIGO"),
      {QStringLiteral("CFS_DESCRICAO"), QString(), QStringLiteral("CFS_TIPO_CFOP"),
       QStringLiteral("CFS_OPERACAO"), QString(), QStringLiteral("CFS_CODIGO_USUARIO_INC"),
       QStringLiteral("CFS_DT_INCLUSAO"), QStringLiteral("CFS_HR_INCLUSAO"),
       QStringLiteral("CFS_CODIGO_USUARIO_ALT"), QStringLiteral("CFS_DT_ALTERACAO"),
       QStringLiteral("CFS_HR_ALTERACAO")}};
  return t;
}

const Tabela& Analitico() {
  // Same positions as Sintetico; here the first value position, headed "Descrição" in the journal,
  // is CFA_ABREVIATURA and the second is CFA_DESCRICAO.
  static const Tabela t{
      QStringLiteral("SCA_CFOPANALITICO"),
      QStringLiteral("CFA_PK_CFOPANALITICO"),
      QStringLiteral("CFA_CODIGO"),
      {QStringLiteral("CFA_ABREVIATURA"), QStringLiteral("CFA_DESCRICAO"),
       QStringLiteral("CFA_TIPO_CFOP"), QStringLiteral("CFA_OPERACAO"),
       QStringLiteral("CFA_COFINS_FEDERAL"), QStringLiteral("CFA_CODIGO_USUARIO_INC"),
       QStringLiteral("CFA_DT_INCLUSAO"), QStringLiteral("CFA_HR_INCLUSAO"),
       QStringLiteral("CFA_CODIGO_USUARIO_ALT"), QStringLiteral("CFA_DT_ALTERACAO"),
       QStringLiteral("CFA_HR_ALTERACAO")}};
  return t;
}

// Exact, case-sensitive match on the table name; any other name gives null, which Ler reports as
// an unknown table.
const Tabela* TabelaPorNome(const QString& nome) {
  if (nome == Sintetico().nome) return &Sintetico();
  if (nome == Analitico().nome) return &Analitico();
  return nullptr;
}

// A database field: nulls become no value, date and time types are written with their
// sub-millisecond digit, anything else as the field's string.
Valor TextoValor(const FbField& f) {
  if (f.IsNull()) return std::nullopt;
  if (f.Def().Type == FieldType::DateTime || f.Def().Type == FieldType::Date ||
      f.Def().Type == FieldType::Time)
    return TextoDataHora(f.AsDateTime(), f.SubMillisecond());
  return f.AsString();
}

// A parameter or plain value; a date alone is taken at midnight and a time alone on 1899-12-30,
// giving the same text TextoDataHora gives database values.
Valor TextoValor(const QVariant& valor, int subMs) {
  if (valor.isNull()) return std::nullopt;
  const QMetaType::Type tipo = QMetaType::Type(valor.typeId());
  if (tipo == QMetaType::QDateTime) return TextoDataHora(valor.toDateTime(), subMs);
  if (tipo == QMetaType::QDate) return TextoDataHora(valor.toDate().startOfDay(), 0);
  if (tipo == QMetaType::QTime)
    return TextoDataHora(QDateTime(QDate(1899, 12, 30), valor.toTime()), subMs);
  return valor.toString();
}

// A dataset field carries no sub-millisecond digit here, so its times always end in 0.
Valor TextoValor(const TField& f) {
  if (f.IsNull()) return std::nullopt;
  const QMetaType::Type tipo = QMetaType::Type(f.Value().typeId());
  if (tipo == QMetaType::QDateTime || tipo == QMetaType::QDate || tipo == QMetaType::QTime)
    return TextoDataHora(f.AsDateTime(), 0);
  return f.AsString();
}

// Turns journal text back into a value for a query parameter, the reverse of TextoValor; subMs
// receives the digit after the milliseconds, and no value gives a null QVariant.
QVariant Parametro(int campo, const Valor& texto, int& subMs) {
  subMs = 0;
  if (!texto) return QVariant();
  switch (TipoCampo(campo)) {
    // Ler has already checked such text against its integer pattern.
    case TipoValor::Inteiro:
      return texto->toInt();
    case TipoValor::DataHora: {
      QDateTime dt;
      LerDataHora(*texto, dt, subMs);
      return dt;
    }
    default:
      return *texto;
  }
}

bool Iguais(const Valor& a, const Valor& b) {
  // Two missing values are equal; a missing value never equals any text, even an empty one.
  if (!a || !b) return !a && !b;
  // Trailing blanks are ignored on both sides, so "AB  " equals "AB"; leading blanks still count.
  auto semBrancos = [](QString s) {
    while (s.endsWith(u' ')) s.chop(1);
    return s;
  };
  return semBrancos(*a) == semBrancos(*b);
}

EFalhaDiario::EFalhaDiario(const QString& caminho, const QString& motivo)
    : Exception(QStringLiteral("Não foi possível gravar o diário %1: %2.")
                    .arg(QDir::toNativeSeparators(caminho), motivo)) {}

// Named CFOP_<start as yyyyMMdd_HHmmss>_<sufixo>.csv inside pasta, which is created when missing.
Arquivo::Arquivo(const QString& pasta, const QString& sufixo, const Identificacao& id) {
  const QString nome = QStringLiteral("CFOP_%1_%2")
                           .arg(id.inicio.toString(QStringLiteral("yyyyMMdd_HHmmss")), sufixo);
  if (!QDir().mkpath(pasta))
    throw EFalhaDiario(QDir(pasta).filePath(nome + QStringLiteral(".csv")),
                       QStringLiteral("a pasta não pôde ser criada"));
  // Two runs in the same second each get their own file.
  for (int n = 1;; ++n) {
    caminho_ = QDir(pasta).absoluteFilePath(
        nome + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".csv"));
    arquivo_.setFileName(caminho_);
    // NewOnly never overwrites: an existing name moves on to _2, _3 and so on; a failure for
    // another reason, or still finding a file at _100, throws.
    if (arquivo_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (!arquivo_.exists() || n > 99) throw EFalhaDiario(caminho_, arquivo_.errorString());
  }
  // Five cells: title, version, operation, start time and the database path made encodable.
  Escrever({kTitulo, kVersao, id.operacao, id.inicio.toString(kFormatoInicio), Legivel(id.banco)});
  Escrever(kCabecalho);
}

// Cells are joined as given, so callers quote what needs quoting; a line is refused whole when
// Windows-1252 cannot encode it, and a short write throws.
void Arquivo::Escrever(const QStringList& celulas) {
  QByteArray linha;
  try {
    linha = Win1252::Encode(celulas.join(u';') + QStringLiteral("\r\n"));
  } catch (const std::exception& e) {
    throw EFalhaDiario(caminho_, MessageOf(e));
  }
  if (arquivo_.write(linha) != linha.size()) throw EFalhaDiario(caminho_, arquivo_.errorString());
}

void Arquivo::Gravar(const Registro& r) {
  // The five fixed cells go unquoted; the key cell is empty when there is none.
  QStringList c{r.situacao, r.tabela, r.acao, Numero(r.chave), r.codigo};
  for (int i = 0; i < kCampos; ++i) {
    c << Celula(r.anterior[std::size_t(i)]) << Celula(r.novo[std::size_t(i)]);
  }
  // An empty message is an empty cell; otherwise it is made encodable and quoted where needed.
  c << (r.mensagem.isEmpty() ? QString() : Celula(Legivel(r.mensagem)));
  Escrever(c);
}

void Arquivo::Descarregar() {
  // Moves the file's buffered bytes to the operating system; it does not wait for the disk.
  if (!arquivo_.flush()) throw EFalhaDiario(caminho_, arquivo_.errorString());
}

void Arquivo::Sincronizar() {
  Descarregar();
#ifdef Q_OS_WIN
  const bool ok = _commit(arquivo_.handle()) == 0;
#else
  const bool ok = fsync(arquivo_.handle()) == 0;
#endif
  // _commit or fsync waits until the data is on the disk; its failure throws with the system's
  // text.
  if (!ok) throw EFalhaDiario(caminho_, QString::fromLocal8Bit(std::strerror(errno)));
#ifndef Q_OS_WIN
  // The new file's name must reach the disk too.
  const int pasta = ::open(QFile::encodeName(QFileInfo(caminho_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY);
  // A folder that cannot be opened, or whose sync fails, is passed over without error.
  if (pasta >= 0) {
    ::fsync(pasta);
    ::close(pasta);
  }
#endif
}

namespace {

// Splits the decoded text into records of ';'-separated cells, keeping for each cell whether it
// was quoted so Ler can tell an empty text from no value.
class Leitor {
 public:
  Leitor(const QString& caminho, const QString& texto) : caminho_(caminho), texto_(texto) {}

  // Every parse error names the file and the line where the record began.
  [[noreturn]] void Erro(int linha, const QString& motivo) const {
    throw Exception(QStringLiteral("Diário inválido (%1), linha %2: %3")
                        .arg(QDir::toNativeSeparators(caminho_))
                        .arg(linha)
                        .arg(motivo));
  }

  // The next record: its cells, each with whether it was quoted. False at the end.
  bool Proximo(QStringList& celulas, QList<bool>& citadas, int& linha) {
    celulas.clear();
    citadas.clear();
    // Returns false only when nothing is left, so a final CR LF gives no extra empty record.
    if (pos_ >= texto_.size()) return false;
    linha = linha_;
    QString celula;
    bool citada = false;
    for (;;) {
      if (pos_ >= texto_.size()) {
        celulas << celula;
        citadas << citada;
        return true;
      }
      const QChar c = texto_.at(pos_);
      // A quote opens a quoted cell only as the cell's first character; elsewhere it is kept as an
      // ordinary character.
      if (c == u'"' && celula.isEmpty() && !citada) {
        citada = true;
        ++pos_;
        for (;;) {
          if (pos_ >= texto_.size()) Erro(linha, QStringLiteral("aspas sem fechamento"));
          const QChar d = texto_.at(pos_++);
          // Line breaks inside a quoted cell still advance the line count, so later records keep
          // their real line numbers.
          if (d == u'\n') ++linha_;
          if (d != u'"') {
            celula += d;
          } else if (pos_ < texto_.size() && texto_.at(pos_) == u'"') {
            celula += u'"';
            ++pos_;
          } else {
            break;
          }
        }
        // After the closing quote only a ';', a line break or the end of the text may follow.
        if (pos_ < texto_.size() && texto_.at(pos_) != u';' && texto_.at(pos_) != u'\r' &&
            texto_.at(pos_) != u'\n')
          Erro(linha, QStringLiteral("texto depois das aspas de fechamento"));
        continue;
      }
      ++pos_;
      if (c == u';') {
        celulas << celula;
        citadas << citada;
        celula.clear();
        citada = false;
      } else if (c == u'\r' || c == u'\n') {
        // CR LF, CR alone and LF alone each end one record.
        if (c == u'\r' && pos_ < texto_.size() && texto_.at(pos_) == u'\n') ++pos_;
        ++linha_;
        celulas << celula;
        citadas << citada;
        return true;
      } else {
        if (citada) Erro(linha, QStringLiteral("texto depois das aspas de fechamento"));
        celula += c;
      }
    }
  }

 private:
  QString caminho_;
  QString texto_;
  qsizetype pos_ = 0;
  int linha_ = 1;
};

QString Decodificar(const QByteArray& bytes) {
  // A leading UTF-8 byte-order mark makes the rest read as UTF-8; any other file is read as
  // Windows-1252.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8(bytes.mid(3));
  }
  return Win1252::Decode(bytes);
}

}  // namespace

// Reads a whole journal into memory and throws on the first problem, naming its line; nothing is
// returned partly read.
Lido Ler(const QString& caminho) {
  QFile f(caminho);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Não foi possível ler o diário %1: %2")
                        .arg(QDir::toNativeSeparators(caminho), f.errorString()));
  Leitor leitor(caminho, Decodificar(f.readAll()));
  Lido lido;
  QStringList c;
  QList<bool> q;
  int linha = 1;
  // The first line needs exactly five cells: the title, the version, a known operation, a start
  // time in kFormatoInicio and the database path.
  if (!leitor.Proximo(c, q, linha) || c.size() != 5 || c[0] != kTitulo)
    leitor.Erro(
        1, QStringLiteral("não começa com \"%1\"; não é um diário deste programa").arg(kTitulo));
  if (c[1] != kVersao) leitor.Erro(1, QStringLiteral("versão desconhecida \"%1\"").arg(c[1]));
  if (c[2] != kAtualizacao && c[2] != kDesfazer)
    leitor.Erro(1, QStringLiteral("operação desconhecida \"%1\"").arg(c[2]));
  lido.id.operacao = c[2];
  lido.id.inicio = QDateTime::fromString(c[3], kFormatoInicio);
  if (!lido.id.inicio.isValid())
    leitor.Erro(1, QStringLiteral("data e hora inválidas \"%1\"").arg(c[3]));
  lido.id.banco = c[4];
  // The title line must match kCabecalho cell by cell; quoting is not considered.
  if (!leitor.Proximo(c, q, linha) || c != kCabecalho)
    leitor.Erro(2, QStringLiteral("o cabeçalho das colunas foi alterado"));

  static const QStringList situacoes{kAntes,   kGravado, kNaoGravado, kIncerto,
                                     kErro,    kDeixado, kFim};
  static const QRegularExpression reCodigo(QStringLiteral("^\\d{4}$"));
  static const QRegularExpression reInteiro(QStringLiteral("^-?\\d{1,10}$"));
  QHash<QString, int> antes;  // table and code -> line
  while (leitor.Proximo(c, q, linha)) {
    // A line with nothing on it yields one empty unquoted cell and is skipped; a line holding just
    // "" is not.
    if (c.size() == 1 && c[0].isEmpty() && !q[0]) continue;  // an empty line
    if (c.size() != kCabecalho.size())
      leitor.Erro(linha,
                  QStringLiteral("%1 colunas em vez de %2").arg(c.size()).arg(kCabecalho.size()));
    Registro r;
    r.linha = linha;
    r.situacao = c[0];
    if (!situacoes.contains(r.situacao))
      leitor.Erro(linha, QStringLiteral("situação desconhecida \"%1\"").arg(r.situacao));
    r.mensagem = c.last();
    // A "fim" line only carries its message; its other cells are not checked.
    if (r.situacao == kFim) {
      lido.registros.push_back(r);
      continue;
    }
    r.tabela = c[1];
    const Tabela* t = TabelaPorNome(r.tabela);
    if (!t) leitor.Erro(linha, QStringLiteral("tabela desconhecida \"%1\"").arg(r.tabela));
    r.acao = c[2];
    if (r.acao != kIncluido && r.acao != kAlterado && r.acao != kExcluido)
      leitor.Erro(linha, QStringLiteral("ação desconhecida \"%1\"").arg(r.acao));
    // The key may be empty; when present it must be an integer of up to ten digits, with an
    // optional minus sign.
    if (!c[3].isEmpty()) {
      if (!reInteiro.match(c[3]).hasMatch())
        leitor.Erro(linha, QStringLiteral("chave inválida \"%1\"").arg(c[3]));
      r.chave = c[3].toInt();
    }
    r.codigo = c[4];
    // A CFOP code is exactly four digits.
    if (!reCodigo.match(r.codigo).hasMatch())
      leitor.Erro(linha, QStringLiteral("código de CFOP inválido \"%1\"").arg(r.codigo));
    for (int i = 0; i < kCampos; ++i) {
      for (int lado = 0; lado < 2; ++lado) {
        const int k = kPrimeiroValor + 2 * i + lado;
        const QString& texto = c[k];
        Valor v;
        // An empty unquoted cell is no value; a quoted empty cell is an empty text.
        if (!texto.isEmpty() || q[k]) v = texto;
        // A value in a position the table lacks, such as COFINS for SCA_CFOPSINTETICO, is an
        // error.
        if (v && !t->Tem(i))
          leitor.Erro(
              linha,
              QStringLiteral("a tabela %1 não tem a coluna \"%2\"").arg(t->nome, kCabecalho[k]));
        if (v && TipoCampo(i) == TipoValor::Inteiro && !reInteiro.match(*v).hasMatch())
          leitor.Erro(linha,
                      QStringLiteral("\"%1\" não é um número em \"%2\"").arg(*v, kCabecalho[k]));
        QDateTime dt;
        int sub = 0;
        if (v && TipoCampo(i) == TipoValor::DataHora && !LerDataHora(*v, dt, sub))
          leitor.Erro(
              linha, QStringLiteral("\"%1\" não é data nem hora em \"%2\"").arg(*v, kCabecalho[k]));
        (lado == 0 ? r.anterior : r.novo)[std::size_t(i)] = v;
      }
    }
    // Rows are matched per table and code, e.g. "SCA_CFOPANALITICO/1101".
    const QString chave = r.tabela + u'/' + r.codigo;
    // Each table and code may have one planned line; unless it is an inclusion it must carry the
    // existing row's key.
    if (r.situacao == kAntes) {
      if (antes.contains(chave))
        leitor.Erro(linha, QStringLiteral("o CFOP %1 da tabela %2 já aparece na linha %3")
                               .arg(r.codigo, r.tabela)
                               .arg(antes.value(chave)));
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

// Beside the configuration file when one was found, otherwise beside the program, in the subfolder
// DIARIO_CFOP.
QString Pasta() {
  QString base = QCoreApplication::applicationDirPath();
  if (QuenarINI && QuenarINI->INI_Encontrado())
    base = QFileInfo(QuenarINI->glst_Caminho_INI).absolutePath();
  return QDir(base).filePath(QStringLiteral("DIARIO_CFOP"));
}

// For example "srv:C:\base\Loja 2.fdb" gives "Loja_2": the part after the last colon, the last
// path segment, the text before the first dot, then every character but letters, digits, '_' and
// '-' replaced by '_'; an empty result becomes "BANCO".
QString NomeBanco(const QString& caminho) {
  QString nome = caminho.section(u':', -1);
  nome = nome.section(u'/', -1).section(u'\\', -1);
  nome = nome.section(u'.', 0, 0);
  nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return nome.isEmpty() ? QStringLiteral("BANCO") : nome;
}

// Reads every row of a table into a hash keyed by primary key, with the code trimmed and each
// present column as journal text; for the analytic table CFA_PIS_FEDERAL is read too.
QHash<int, Atual> LerTabela(const Tabela& t) {
  QStringList colunas{t.chave, t.codigo};
  for (const QString& c : t.colunas)
    if (!c.isEmpty()) colunas << c;
  const bool analitico = &t == &Analitico();
  if (analitico) colunas << QStringLiteral("CFA_PIS_FEDERAL");
  std::unique_ptr<FbQuery> q =
      DM_GERAL->Retorna_Consulta(QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")) +
                                     QStringLiteral(" FROM ") + t.nome,
                                 true);
  QHash<int, Atual> linhas;
  for (; !q->Eof(); q->Next()) {
    Atual a;
    a.codigo = q->FieldByName(t.codigo).AsString().trimmed();
    for (int i = 0; i < kCampos; ++i)
      if (t.Tem(i))
        a.valores[std::size_t(i)] = TextoValor(q->FieldByName(t.colunas[std::size_t(i)]));
    if (analitico) a.pis = TextoValor(q->FieldByName(QStringLiteral("CFA_PIS_FEDERAL")));
    linhas.insert(q->FieldByName(t.chave).AsInteger(), a);
  }
  q->Close();
  return linhas;
}

namespace {

// Values of the dataset's current record as journal text; positions the table lacks stay empty.
Valores DoDataSet(TClientDataSet* cds, const Tabela& t) {
  Valores v;
  for (int i = 0; i < kCampos; ++i)
    if (t.Tem(i)) v[std::size_t(i)] = TextoValor(cds->FieldByName(t.colunas[std::size_t(i)]));
  return v;
}

}  // namespace

TDiarioAtualizacao::TDiarioAtualizacao(QString pasta, TDM_CFOPSINTETICO* sintetico,
                                       TDM_CFOPANALITICO* analitico)
    : pasta_(std::move(pasta)), sintetico_(sintetico), analitico_(analitico) {}

TDiarioAtualizacao::~TDiarioAtualizacao() = default;

// Empty until AntesDaPrimeiraLinha has created the file.
QString TDiarioAtualizacao::Caminho() const {
  return arquivo_ ? QDir::toNativeSeparators(arquivo_->Caminho()) : QString();
}

// Builds the whole plan before creating the file, so a failure while reading the tables leaves no
// journal; then writes one planned line per code and syncs the file to disk before returning.
void TDiarioAtualizacao::AntesDaPrimeiraLinha() {
  using namespace CfopRegras;
  const Identificacao id{kAtualizacao, Clock::Now(), DM_GERAL->glst_Caminho_BD};
  std::vector<Registro> plano;
  auto planejar = [&](TClientDataSet* lista, TClientDataSet* cds, const Tabela& t) {
    // A missing, closed or empty change list adds nothing to the plan.
    if (!lista || !cds || !lista->Active() || lista->IsEmpty()) return;
    // The values overwritten are the database's own, to the last digit of every time.
    const QHash<int, Atual> banco = LerTabela(t);
    const bool analitico = &t == &Analitico();
    const int iCodigo = lista->FieldByName(QStringLiteral("CODIGO")).Index();
    const int iTitulo = lista->FieldByName(QStringLiteral("DESCRICAO")).Index();
    const TField* nota = lista->FindField(QStringLiteral("DESCRICAO_COMPLETA"));
    for (int n = 0; n < lista->RecordCount(); ++n) {
      Registro r;
      r.situacao = kAntes;
      r.tabela = t.nome;
      r.codigo = lista->ValueAt(n, iCodigo).toString().trimmed();
      r.novo[Descricao] = lista->ValueAt(n, iTitulo).toString().trimmed();
      if (analitico && nota)
        r.novo[DescricaoCompleta] = lista->ValueAt(n, nota->Index()).toString().trimmed();
      // Type and operation are derived from the code by CfopRegras, not taken from the list.
      r.novo[Tipo] = Retorna_Tipo_CFOP(r.codigo);
      r.novo[Operacao] = Retorna_Operacao_CFOP(r.codigo);
      // For the analytic table, COFINS is written as "N" for a new row and as the existing row's
      // PIS for an altered one.
      Valor pis = QStringLiteral("N");
      // A code found in the table's dataset is an alteration whose key comes from that dataset;
      // any other code is an inclusion without key.
      if (cds->Active() && cds->Locate(t.codigo, r.codigo, true)) {
        r.acao = kAlterado;
        r.chave = cds->FieldByName(t.chave).AsInteger();
        const auto atual = banco.constFind(*r.chave);
        if (atual != banco.constEnd()) {
          r.anterior = atual->valores;
          pis = atual->pis;
        } else {
          // A row the fresh read did not return falls back to the dataset's values, whose times
          // end in 0.
          r.anterior = DoDataSet(cds, t);
          if (analitico) pis = TextoValor(cds->FieldByName(QStringLiteral("CFA_PIS_FEDERAL")));
        }
      } else {
        r.acao = kIncluido;
      }
      if (analitico) r.novo[Cofins] = pis;
      plano.push_back(std::move(r));
    }
  };
  if (sintetico_)
    planejar(sintetico_->CDS_CFOPSINTETICO_ALTERACOES, sintetico_->CDS_CFOPSINTETICO, Sintetico());
  if (analitico_)
    planejar(analitico_->CDS_CFOPANALITICO_ALTERACOES, analitico_->CDS_CFOPANALITICO, Analitico());

  // Created even when the plan is empty; the database file name becomes the name's suffix.
  arquivo_ = std::make_unique<Arquivo>(pasta_, NomeBanco(id.banco), id);
  for (const Registro& r : plano) {
    arquivo_->Gravar(r);
    // Remembered so FalhaNaLinha can record a failed code with its planned action.
    acoes_.insert(r.tabela + u'/' + r.codigo, r.acao);
  }
  arquivo_->Sincronizar();
}

// Builds the line for a row the update has just processed; resultado "I" means included, "A"
// altered.
Registro TDiarioAtualizacao::Gravado(const QString& tabela, const QString& codigo,
                                     const QString& resultado) {
  const bool analitico = tabela == Analitico().nome;
  const Tabela& t = analitico ? Analitico() : Sintetico();
  Registro r;
  r.tabela = t.nome;
  r.codigo = codigo;
  r.acao = resultado == QLatin1String("I") ? kIncluido : kAlterado;
  // Any other result is recorded as not written, as an inclusion, with a fixed message and no
  // values.
  if (resultado != QLatin1String("I") && resultado != QLatin1String("A")) {
    r.situacao = kNaoGravado;
    r.acao = kIncluido;
    r.mensagem = QStringLiteral("sem o grupo do CFOP na tabela");
    return r;
  }
  r.situacao = kGravado;
  TClientDataSet* cds = analitico ? (analitico_ ? analitico_->CDS_CFOPANALITICO : nullptr)
                                  : (sintetico_ ? sintetico_->CDS_CFOPSINTETICO : nullptr);
  // Without an open dataset, or when the code cannot be found in it, the line goes out as written
  // but with no key and no values.
  if (!cds || !cds->Active()) return r;
  // The current record is used when it already holds the code; otherwise the dataset is searched.
  if (cds->FieldByName(t.codigo).AsString().trimmed() != codigo &&
      !cds->Locate(t.codigo, codigo, true))
    return r;
  r.chave = cds->FieldByName(t.chave).AsInteger();
  const Valores escritos = DoDataSet(cds, t);
  // Only what the row received: an altered row keeps its inclusion, an included one has no
  // alteration.
  for (int i = 0; i < kCampos; ++i) {
    // An alteration leaves the inclusion columns out; an inclusion leaves the alteration columns
    // out.
    if ((r.acao == kAlterado && Inclusao(i)) || (r.acao == kIncluido && Alteracao(i))) continue;
    r.novo[std::size_t(i)] = escritos[std::size_t(i)];
  }
  return r;
}

namespace {

// Once rows are written a journal failure is a failure of the run like any other.
template <typename F>
void NoMeioDaExecucao(F f) {
  // Only journal failures are rewrapped; other exceptions pass through unchanged.
  try {
    f();
  } catch (const EFalhaDiario& e) {
    throw Exception(MessageOf(e) + QStringLiteral(" A atualização foi interrompida."));
  }
}

}  // namespace

void TDiarioAtualizacao::DepoisDaLinha(const QString& tabela, const QString& codigo,
                                       const QString& resultado) {
  // Does nothing when no file was created.
  if (!arquivo_) return;
  NoMeioDaExecucao([&] {
    arquivo_->Gravar(Gravado(tabela, codigo, resultado.trimmed()));
    // Each row's line is only handed to the operating system, while error and end lines are also
    // synced to disk.
    arquivo_->Descarregar();
  });
}

void TDiarioAtualizacao::FalhaNaLinha(const QString& tabela, const QString& codigo,
                                      const QString& causa) {
  if (!arquivo_) return;
  Registro r;
  r.situacao = kErro;
  r.tabela = tabela;
  r.codigo = codigo;
  // A code not in the plan is recorded as an alteration.
  r.acao = acoes_.value(tabela + u'/' + codigo, kAlterado);
  r.mensagem = causa;
  NoMeioDaExecucao([&] {
    arquivo_->Gravar(r);
    arquivo_->Sincronizar();
  });
}

void TDiarioAtualizacao::DepoisDaUltimaLinha(const ContadoresAtualizacao& c) {
  if (!arquivo_) return;
  Registro r;
  r.situacao = kFim;
  // The counters go into the message of the "fim" line, whose table, action, key, code and values
  // are empty.
  r.mensagem = QStringLiteral("Registros: %1, Incluídos: %2, Alterados: %3, Erros: %4")
                   .arg(c.total)
                   .arg(c.incluidos)
                   .arg(c.alterados)
                   .arg(c.erros);
  NoMeioDaExecucao([&] {
    arquivo_->Gravar(r);
    arquivo_->Sincronizar();
  });
}

}  // namespace Diario
