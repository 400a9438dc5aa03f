/*
 * Keeps the journal of a CFOP update as an observer of the run. AntesDaPrimeiraLinha must come
 * first. It plans every row from the two change lists, taking before-images from the database's
 * own values, then creates the Arquivo, writes the whole plan and syncs it. Until that file
 * exists, every other callback returns at once. Afterwards each row's outcome, each failure and
 * the final counters are written, and any journal failure from then on is rethrown as a failure of
 * the run. acoes_ carries each planned action from the plan to the error records.
 */
#include "cfop/DiarioObservador.h"

#include <QDir>

#include "cfop/CfopRegras.h"
#include "cfop/DiarioBanco.h"
#include "cfop/DiarioFormato.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"

namespace Diario {

namespace {

// Copies, as journal text, each of the kCampos fields that table t has from the current record of
// cds; fields the table lacks stay empty, so the caller must have positioned cds first.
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

QString TDiarioAtualizacao::Caminho() const {
  return arquivo_ ? QDir::toNativeSeparators(arquivo_->Caminho()) : QString();
}

void TDiarioAtualizacao::AntesDaPrimeiraLinha() {
  using namespace CfopRegras;
  Identificacao id = IdentificarBanco();
  id.operacao = kAtualizacao;
  id.inicio = Clock::Now();
  std::vector<Registro> plano;
  // Turns each row of a change list into a kAntes record. A code found in cds is an alteration
  // whose before-image comes from the database read, or from the dataset's current record when its
  // key is absent from that read. Any other code is an inclusion with no before-image. Nothing is
  // planned when either dataset is missing or the list is inactive or empty.
  auto planejar = [&](TClientDataSet* lista, TClientDataSet* cds, const Tabela& t) {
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
      r.novo[Tipo] = Retorna_Tipo_CFOP(r.codigo);
      r.novo[Operacao] = Retorna_Operacao_CFOP(r.codigo);
      // A detail code's COFINS is planned as its PIS: an included code gets "N", an altered one
      // copies the PIS it holds now.
      Valor pis = QStringLiteral("N");
      // Locate moves cds onto the matching row, which the key read and DoDataSet below rely on.
      if (cds->Active() && cds->Locate(t.codigo, r.codigo, true)) {
        r.acao = kAlterado;
        r.chave = cds->FieldByName(t.chave).AsInteger();
        const auto atual = banco.constFind(*r.chave);
        if (atual != banco.constEnd()) {
          r.anterior = atual->valores;
          pis = atual->pis;
        } else {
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

  // The file is created only once the whole plan is built, so a failure while reading the tables
  // leaves no journal behind.
  arquivo_ = std::make_unique<Arquivo>(pasta_, NomeBanco(id.banco), id);
  for (const Registro& r : plano) {
    arquivo_->Gravar(r);
    // Remembers each planned action by table and code so FalhaNaLinha can record it; a code
    // planned twice keeps the later action.
    acoes_.insert(r.tabela + u'/' + r.codigo, r.acao);
  }
  arquivo_->Sincronizar();
}

// Builds the record of a row the run reported. Result "I" is an inclusion and "A" an alteration.
// Anything else, an empty result included, becomes a kNaoGravado inclusion with a message and no
// key or values.
Registro TDiarioAtualizacao::Gravado(const QString& tabela, const QString& codigo,
                                     const QString& resultado) {
  const bool analitico = tabela == Analitico().nome;
  const Tabela& t = analitico ? Analitico() : Sintetico();
  Registro r;
  r.tabela = t.nome;
  r.codigo = codigo;
  r.acao = resultado == QLatin1String("I") ? kIncluido : kAlterado;
  if (resultado != QLatin1String("I") && resultado != QLatin1String("A")) {
    r.situacao = kNaoGravado;
    r.acao = kIncluido;
    r.mensagem = QStringLiteral("sem o grupo do CFOP na tabela");
    return r;
  }
  r.situacao = kGravado;
  TClientDataSet* cds = analitico ? (analitico_ ? analitico_->CDS_CFOPANALITICO : nullptr)
                                  : (sintetico_ ? sintetico_->CDS_CFOPSINTETICO : nullptr);
  // Without an active dataset, or when the code is neither the current record nor found by Locate,
  // the record keeps its action but has no key or values.
  if (!cds || !cds->Active()) return r;
  // The current record is checked first, so Locate is skipped when the cursor already sits on the
  // code.
  if (cds->FieldByName(t.codigo).AsString().trimmed() != codigo &&
      !cds->Locate(t.codigo, codigo, true))
    return r;
  r.chave = cds->FieldByName(t.chave).AsInteger();
  const Valores escritos = DoDataSet(cds, t);
  // Only what the row received: an altered row keeps its inclusion, an included one has no
  // alteration.
  for (int i = 0; i < kCampos; ++i) {
    // For an alteration, fields where Inclusao(i) holds stay empty; for an inclusion, those where
    // Alteracao(i) holds stay empty.
    if ((r.acao == kAlterado && Inclusao(i)) || (r.acao == kIncluido && Alteracao(i))) continue;
    r.novo[std::size_t(i)] = escritos[std::size_t(i)];
  }
  return r;
}

namespace {

// Once rows are written a journal failure is a failure of the run like any other.
template <typename F>
void NoMeioDaExecucao(F f) {
  // Only EFalhaDiario is converted: its message gets a note that the update stopped, and every
  // other exception passes through unchanged.
  try {
    f();
  } catch (const EFalhaDiario& e) {
    throw Exception(MessageOf(e) + QStringLiteral(" A atualização foi interrompida."));
  }
}

}  // namespace

void TDiarioAtualizacao::DepoisDaLinha(const QString& tabela, const QString& codigo,
                                       const QString& resultado) {
  // Rows reported before AntesDaPrimeiraLinha has created the file are not journalled.
  if (!arquivo_) return;
  NoMeioDaExecucao([&] {
    // The result is trimmed first, so a padded "I " still counts as an inclusion.
    arquivo_->Gravar(Gravado(tabela, codigo, resultado.trimmed()));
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
  // An error carries the action planned for that table and code; a code absent from the plan is
  // taken as an alteration.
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
  // For example, counters 10, 4, 5 and 1 give "Registros: 10, Incluídos: 4, Alterados: 5, Erros:
  // 1".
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
