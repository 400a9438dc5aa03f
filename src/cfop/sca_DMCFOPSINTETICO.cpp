/*
 * Builds the data module for the CFOP group table. It has an editing chain (Q_GERAL to DSP_GERAL
 * to CDS_CFOPSINTETICO), a read-only search chain ending in CDS_PESQUISARCFOPSINTETICO, and an
 * in-memory amendment list with CODIGO and DESCRICAO. The constructor wires the dataset and
 * provider events, then runs DataModuleCreate, which sets the names every later select and field
 * lookup is built from. Amendment work takes two steps: Cadastrar_Alteracoes_CFOP_AnexoII fills
 * the list, then each Modificar_CFOP_Sintetico_AnexoII call writes the list's current row.
 * CDS_CFOPSINTETICONewRecord takes new keys from the generator unless chaveReservada_ holds one
 * drawn in advance.
 */
#include "cfop/sca_DMCFOPSINTETICO.h"

#include <utility>

#include "assistant/sca_AgenteErro.h"
#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "db/SCA_DMGERAL.h"

using namespace CfopRegras;
using CfopModulo::Componente;

namespace {

// This is the second text of the refusal dialog in CDS_CFOPSINTETICOBeforeDelete; the first text
// names the table that holds the related rows.
const QString kMensagemExclusao = QStringLiteral(
    "Para excluir este registro é necessário antes excluir o registro "
    "correspondente do cadastro ");

}  // namespace

TDM_CFOPSINTETICO::TDM_CFOPSINTETICO(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DM_CFOPSINTETICO"));
  Q_GERAL = CfopModulo::Consulta(this, "Q_GERAL", QStringLiteral("Select * from SCA_CFOPSINTETICO"),
                                 false);
  DSP_GERAL = Componente<TDataSetProvider>(this, "DSP_GERAL");
  DSP_GERAL->SetDataSet(Q_GERAL);
  // Lets the client dataset's CommandText take the place of the query's fixed SELECT, which
  // SelecionarCFOPSintetico relies on.
  DSP_GERAL->AllowCommandText = true;
  CDS_CFOPSINTETICO = Componente<TClientDataSet>(this, "CDS_CFOPSINTETICO");
  CDS_CFOPSINTETICO->SetProvider(DSP_GERAL);

  Q_GERAL1 = CfopModulo::Consulta(this, "Q_GERAL1",
                                  QStringLiteral("Select * from SCA_CFOPSINTETICO"), false);
  DS_GERAL1 = Componente<TDataSetProvider>(this, "DS_GERAL1");
  DS_GERAL1->SetDataSet(Q_GERAL1);
  DS_GERAL1->AllowCommandText = true;
  CDS_PESQUISARCFOPSINTETICO = Componente<TClientDataSet>(this, "CDS_PESQUISARCFOPSINTETICO");
  CDS_PESQUISARCFOPSINTETICO->SetProvider(DS_GERAL1);
  CDS_PESQUISARCFOPSINTETICO->ReadOnly = true;

  CDS_CFOPSINTETICO_ALTERACOES = Componente<TClientDataSet>(this, "CDS_CFOPSINTETICO_ALTERACOES");
  // The amendment list has no provider: its two fields are declared here, and CreateDataSet in
  // Cadastrar_Alteracoes_CFOP_AnexoII builds it in memory from them.
  CDS_CFOPSINTETICO_ALTERACOES->FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::Integer);
  CDS_CFOPSINTETICO_ALTERACOES->FieldDefs.Add(QStringLiteral("DESCRICAO"), TFieldType::String, 500);
  CDS_CFOPSINTETICO_ALTERACOES->FieldAttributes(QStringLiteral("CODIGO")).DisplayFormat =
      QStringLiteral("###,##0");

  CDS_CFOPSINTETICO->OnNewRecord = [this](TClientDataSet& d) { CDS_CFOPSINTETICONewRecord(d); };
  CDS_CFOPSINTETICO->BeforeEdit = [this](TClientDataSet& d) { CDS_CFOPSINTETICOBeforeEdit(d); };
  CDS_CFOPSINTETICO->AfterEdit = [this](TClientDataSet& d) { CDS_CFOPSINTETICOAfterEdit(d); };
  CDS_CFOPSINTETICO->AfterPost = [this](TClientDataSet& d) { CDS_CFOPSINTETICOAfterPost(d); };
  CDS_CFOPSINTETICO->AfterCancel = [this](TClientDataSet& d) { CDS_CFOPSINTETICOAfterCancel(d); };
  CDS_CFOPSINTETICO->BeforeDelete = [this](TClientDataSet& d) { CDS_CFOPSINTETICOBeforeDelete(d); };
  CDS_CFOPSINTETICO->AfterDelete = [this](TClientDataSet& d) { CDS_CFOPSINTETICOAfterDelete(d); };
  CDS_CFOPSINTETICO->AfterApplyUpdates = [this](TClientDataSet& d) {
    CDS_CFOPSINTETICOAfterApplyUpdates(d);
  };
  // Only the editing provider sets key flags before an update, but both providers share one error
  // handler, so a failed apply on either reaches CfopModulo::FalhaAoAplicar.
  DSP_GERAL->OnUpdateData = [this](TClientDataSet& d) { DSP_GERALUpdateData(d); };
  auto erro = [this](TClientDataSet& d, const TUpdateRow& r, const EUpdateError& e,
                     TUpdateAction& a) { DSP_GERALUpdateError(d, r, e, a); };
  DSP_GERAL->OnUpdateError = erro;
  DS_GERAL1->OnUpdateError = erro;
  // Runs last, after DSP_GERAL and CDS_CFOPSINTETICO exist, because it writes the provider's
  // TableName and the dataset's indexes.
  DataModuleCreate();
}

TDM_CFOPSINTETICO::~TDM_CFOPSINTETICO() = default;

void TDM_CFOPSINTETICO::DataModuleCreate() {
  lcst_Indice_Codigo = QStringLiteral("IND_CODIGO");
  lcst_Indice_Nome = QStringLiteral("IND_NOME");
  lcst_NomeGeneraitor = QStringLiteral("GEN_CFS_PK_CFOPSINTETICO");
  lcst_NomeTabela = QStringLiteral("SCA_CFOPSINTETICO");
  lcst_Campo_PK_CFOPSintetico = QStringLiteral("CFS_PK_CFOPSINTETICO");
  lcst_Campo_Codigo = QStringLiteral("CFS_CODIGO");
  lcst_Campo_Codigo_Pai = QStringLiteral("CFS_CODIGO_PAI");
  lcst_Campo_Nome = QStringLiteral("CFS_DESCRICAO");
  lcst_Campo_Primeiro_Digito = QStringLiteral("CFS_PRIMEIRO_DIGITO");
  lcst_Campo_Operacao = QStringLiteral("CFS_OPERACAO");
  lcst_Campo_Tipo_CFOP = QStringLiteral("CFS_TIPO_CFOP");
  lcst_Campo_Dt_Inclusao = QStringLiteral("CFS_DT_INCLUSAO");
  lcst_Campo_Dt_Alteracao = QStringLiteral("CFS_DT_ALTERACAO");
  lcst_Campo_Hr_Inclusao = QStringLiteral("CFS_HR_INCLUSAO");
  lcst_Campo_Hr_Alteracao = QStringLiteral("CFS_HR_ALTERACAO");
  lcst_Campo_Codigo_Usuario_Inc = QStringLiteral("CFS_CODIGO_USUARIO_INC");
  lcst_Campo_Codigo_Usuario_Alt = QStringLiteral("CFS_CODIGO_USUARIO_ALT");

  DSP_GERAL->TableName = lcst_NomeTabela;
  // Fetches the whole table at open rather than in packets, so Locate in the amendment and seeding
  // methods sees every stored code.
  CDS_CFOPSINTETICO->PacketRecords = -1;
  CDS_CFOPSINTETICO->FetchOnDemand = false;
  CDS_CFOPSINTETICO->AddIndex(lcst_Indice_Codigo, lcst_Campo_Codigo, ixUnique);
  CDS_CFOPSINTETICO->AddIndex(lcst_Indice_Nome, lcst_Campo_Nome);
  CDS_CFOPSINTETICO->SetIndexName(lcst_Indice_Codigo);
  // The mask shows a code such as 5101 as 5.101, and its ";0" part keeps the dot out of the stored
  // value.
  CDS_CFOPSINTETICO->FieldAttributes(lcst_Campo_Codigo).EditMask = QStringLiteral("0\\.000;0;_");
}

bool TDM_CFOPSINTETICO::SelecionarCFOPSintetico(const QString& Filtro, const QString& Ordenacao) {
  Q_UNUSED(Ordenacao);  // always by code
  CDS_CFOPSINTETICO->Close();
  CDS_CFOPSINTETICO->SetIndexName(lcst_Indice_Codigo);
  const QString ordem = lcst_Campo_Codigo;
  // Filtro is appended straight after the table name with no separator, so it must bring its own
  // leading space and WHERE, e.g. " WHERE CFS_CODIGO > 5000".
  QString sql = QStringLiteral("SELECT ") +
                QStringList{lcst_Campo_PK_CFOPSintetico,  lcst_Campo_Codigo,
                            lcst_Campo_Codigo_Pai,        lcst_Campo_Nome,
                            lcst_Campo_Primeiro_Digito,   lcst_Campo_Operacao,
                            lcst_Campo_Tipo_CFOP,         lcst_Campo_Dt_Inclusao,
                            lcst_Campo_Dt_Alteracao,      lcst_Campo_Hr_Inclusao,
                            lcst_Campo_Hr_Alteracao,      lcst_Campo_Codigo_Usuario_Inc,
                            lcst_Campo_Codigo_Usuario_Alt}
                    .join(QStringLiteral(", ")) +
                QStringLiteral("  FROM ") + lcst_NomeTabela;
  if (!Filtro.trimmed().isEmpty()) sql += Filtro;
  sql += QStringLiteral(" ORDER BY ") + ordem;
  CDS_CFOPSINTETICO->CommandText = sql;
  CDS_CFOPSINTETICO->Open();
  // True only when the select returned at least one row.
  return !CDS_CFOPSINTETICO->IsEmpty();
}

// Rebuilds the amendment list from CfopTabela::Sinteticos and leaves it on its first row, which is
// the row Modificar_CFOP_Sintetico_AnexoII writes next.
void TDM_CFOPSINTETICO::Cadastrar_Alteracoes_CFOP_AnexoII() {
  TClientDataSet* lista = CDS_CFOPSINTETICO_ALTERACOES;
  auto Adicionar_Alteracao = [lista](int codigo, const QString& descricao) {
    lista->Append();
    lista->FieldByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    lista->FieldByName(QStringLiteral("DESCRICAO"))
        .SetAsString(Normalizar_Aspas(descricao).trimmed());
    lista->Post();
  };
  lista->Close();
  lista->CreateDataSet();
  // The list has no provider to apply changes to, so changes are not logged.
  lista->SetLogChanges(false);
  lista->Open();
  // Ordered by the integer code, so within each first digit the top group comes first: 5000 sorts
  // before 5100 and 5150.
  lista->SetIndexFieldNames(QStringLiteral("CODIGO"));
  lista->EmptyDataSet();
  for (const CfopLinha& linha : CfopTabela::Sinteticos())
    Adicionar_Alteracao(linha.codigo, linha.Descricao());
  lista->First();
}

// Returns "A" after an update, "I" after an insert and "C" when nothing was written. It never
// moves the list, so the caller must advance it between calls.
QString TDM_CFOPSINTETICO::Modificar_CFOP_Sintetico_AnexoII() {
  TClientDataSet* lista = CDS_CFOPSINTETICO_ALTERACOES;
  if (!lista->Active() || lista->IsEmpty()) return QStringLiteral("C");
  // If the editing dataset is not open yet, it is opened on the whole table so Locate can find any
  // stored code.
  if (!CDS_CFOPSINTETICO->Active())
    SelecionarCFOPSintetico(QString(), QStringLiteral("CFS_CODIGO"));
  TClientDataSet* cds = CDS_CFOPSINTETICO;
  const QString codigo = lista->FieldByName(QStringLiteral("CODIGO")).AsString().trimmed();
  const QString descricao = lista->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();

  // An existing code keeps its key, first digit and parent; only the description, type and
  // operation are refreshed, and AfterEdit stamps the change.
  if (cds->Locate(lcst_Campo_Codigo, codigo, true)) {
    cds->Edit();
    cds->FieldByName(lcst_Campo_Nome).SetAsString(descricao);
    cds->FieldByName(lcst_Campo_Tipo_CFOP).SetAsString(Retorna_Tipo_CFOP(codigo));
    cds->FieldByName(lcst_Campo_Operacao).SetAsString(Retorna_Operacao_CFOP(codigo));
    cds->Post();
    return QStringLiteral("A");
  }

  // This is the code's top group: "5102" gives "5000". A top code such as "5000" equals its own
  // top, so no group key is requested for it.
  const QString topo = codigo.left(1) + QStringLiteral("000");
  // The new row's key and its top group's key in one request.
  const ChaveReservada reserva =
      Reservar_Chave(lcst_NomeGeneraitor, topo == codigo ? QString() : topo);
  // chaveReservada_ goes along with the reserved key; CDS_CFOPSINTETICONewRecord uses a
  // non-negative chaveReservada_ in place of a generator value.
  Inserir_Com_Chave(cds, chaveReservada_, reserva.chave);
  cds->FieldByName(lcst_Campo_Codigo).SetAsString(codigo);
  cds->FieldByName(lcst_Campo_Nome).SetAsString(descricao);
  cds->FieldByName(lcst_Campo_Primeiro_Digito).SetAsString(codigo.left(1));
  // Overwrites the Codigo_Usuario() value that CDS_CFOPSINTETICONewRecord put in this column.
  cds->FieldByName(lcst_Campo_Codigo_Usuario_Inc).SetAsInteger(0);
  cds->FieldByName(lcst_Campo_Tipo_CFOP).SetAsString(Retorna_Tipo_CFOP(codigo));
  cds->FieldByName(lcst_Campo_Operacao).SetAsString(Retorna_Operacao_CFOP(codigo));
  // A top group is its own parent: its parent column takes the key just given to the row.
  if (topo == codigo) {
    cds->FieldByName(lcst_Campo_Codigo_Pai)
        .SetAsInteger(cds->FieldByName(lcst_Campo_PK_CFOPSintetico).AsInteger());
    cds->Post();
    return QStringLiteral("I");
  }
  if (reserva.grupo >= 0) {
    cds->FieldByName(lcst_Campo_Codigo_Pai).SetAsInteger(reserva.grupo);
    cds->Post();
    return QStringLiteral("I");
  }
  // With no top group for the code, the half-filled row is dropped and nothing is written, e.g.
  // "5102" while no "5000" group exists.
  cds->Cancel();
  return QStringLiteral("C");
}

// Checks the first, third and fourth characters and returns the first broken rule as a message, or
// an empty string when all rules hold; the second character is never checked.
QString TDM_CFOPSINTETICO::RegraValidacaoCFOPSintetico(const QString& Conta) {
  const QString conta = Conta.trimmed();
  int digitos[3] = {0, 0, 0};
  const int posicoes[3] = {0, 2, 3};
  for (int i = 0; i < 3; ++i) {
    const int p = posicoes[i];
    // The scan stops at the first missing or non-digit position and leaves it and later positions
    // at 0, so an empty code fails the first-digit rule. The '9' bound keeps out digits of other
    // scripts that isDigit accepts.
    if (p >= conta.size() || !conta.at(p).isDigit() || conta.at(p).unicode() > '9') break;
    digitos[i] = conta.at(p).unicode() - '0';
  }
  switch (digitos[0]) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
      break;
    default:
      return QStringLiteral(
          "O primeiro dígito do CFOP deve ser igual a \"1\",\"2\",\"3\",\"5\",\"6\" ou \"7\"");
  }
  // "5102" gives {5, 0, 2} and fails on the fourth digit, while "5150" gives {5, 5, 0} and passes.
  if (digitos[1] != 0 && digitos[1] != 5)
    return QStringLiteral("O terceiro dígito do CFOP deve ser igual a \"0\" ou \"5\".");
  if (digitos[2] != 0) return QStringLiteral("O quarto dígito do CFOP deve ser igual a \"0\".");
  return QString();
}

// There are three results: a rule message, an empty string after the missing-parent dialog, or the
// code itself, formatted when Formatar is 'S'.
QString TDM_CFOPSINTETICO::ValidarCFOPSintetico(const QString& Conta, QChar Formatar,
                                                QChar VerificarContaPai) {
  const QString conta = Conta.trimmed();
  const QString mensagem = RegraValidacaoCFOPSintetico(conta);
  if (!mensagem.isEmpty()) return mensagem;
  if (VerificarContaPai == QLatin1Char('S')) {
    const QString topo = conta.left(1) + QStringLiteral("000");
    // Looks the top group up in the database. The six top codes pass even when they are not
    // stored, so a top code can be entered before it exists.
    const bool achou = DM_GERAL->SelecaoIBX(
        QStringLiteral("SELECT ") + lcst_Campo_PK_CFOPSintetico + QStringLiteral(", ") +
            lcst_Campo_Codigo + QStringLiteral(" ") + QStringLiteral(" FROM ") + lcst_NomeTabela +
            QStringLiteral(" WHERE ") + lcst_Campo_Codigo + QStringLiteral(" = ") + Literal(topo),
        true, true);
    static const QStringList topos = {QStringLiteral("1000"), QStringLiteral("2000"),
                                      QStringLiteral("3000"), QStringLiteral("5000"),
                                      QStringLiteral("6000"), QStringLiteral("7000")};
    if (!achou && !topos.contains(conta)) {
      MostraErro(QStringLiteral("CFOP inválido."),
                 QStringLiteral("O CFOP pai ainda não foi cadastrada."));
      return QString();
    }
  }
  // "5102" becomes "5.102".
  if (Formatar == QLatin1Char('S')) return conta.left(1) + QLatin1Char('.') + conta.mid(1, 3);
  return conta;
}

// Custom SQL replaces the whole select. Otherwise each true flag adds one letter to an IN filter
// on the first-digit column, and with no flag set there is no filter.
void TDM_CFOPSINTETICO::SelecionarListaParaPesquisa(const QString& SQLPersonalizado,
                                                    bool pBuscarDespesa, bool pBuscarReceita,
                                                    bool pBuscarAtivo, bool pBuscarPassivo) {
  CDS_PESQUISARCFOPSINTETICO->Close();
  CDS_PESQUISARCFOPSINTETICO->PacketRecords = -1;
  if (!SQLPersonalizado.trimmed().isEmpty()) {
    CDS_PESQUISARCFOPSINTETICO->CommandText = SQLPersonalizado;
  } else {
    QString sql =
        QStringLiteral("SELECT ") +
        QStringList{lcst_Campo_PK_CFOPSintetico, lcst_Campo_Codigo,          lcst_Campo_Nome,
                    lcst_Campo_Codigo_Pai,       lcst_Campo_Primeiro_Digito, lcst_Campo_Nome}
            .join(QStringLiteral(", ")) +
        QStringLiteral(" ") + QStringLiteral(" FROM ") + lcst_NomeTabela;
    QStringList letras;
    if (pBuscarDespesa) letras << QStringLiteral("'D'");
    if (pBuscarReceita) letras << QStringLiteral("'R'");
    if (pBuscarAtivo) letras << QStringLiteral("'A'");
    if (pBuscarPassivo) letras << QStringLiteral("'P'");
    // With Despesa and Ativo set, this appends " WHERE CFS_PRIMEIRO_DIGITO IN ('D','A')".
    if (!letras.isEmpty())
      sql += QStringLiteral(" WHERE ") + lcst_Campo_Primeiro_Digito + QStringLiteral(" IN (") +
             letras.join(QLatin1Char(',')) + QLatin1Char(')');
    sql += QStringLiteral(" ORDER BY ") + lcst_Campo_Codigo;
    CDS_PESQUISARCFOPSINTETICO->CommandText = sql;
  }
  CDS_PESQUISARCFOPSINTETICO->Open();
}

// Adds each base group whose code is missing from the table and leaves the stored ones untouched.
void TDM_CFOPSINTETICO::IncluirCFOPSintetico() {
  struct Base {
    const char* codigo;
    const char* titulo;
  };
  static const Base bases[] = {
      {"1000", "ENTRADAS OU AQUISIÇÕES DE SERVIÇOS DO ESTADO"},
      {"1100", "COMPRAS PARA INDUSTRIALIZAÇÃO, COMERCIALIZAÇÃO OU PRESTAÇÃO DE SERVIÇOS"},
      {"1150", "TRANSFERÊNCIAS PARA INDUSTRIALIZAÇÃO, COMERCIALIZAÇÃO OU PRESTAÇÃO DE SERVIÇOS"},
      {"1200", "DEVOLUÇÕES DE VENDAS DE PRODUÇÃO PRÓPRIA, DE TERCEIROS OU ANULAÇÕES DE VALORES"},
      {"1400", "ENTRADAS DE MERCADORIAS SUJEITAS AO REGIME DE SUBSTITUIÇÃO TRIBUTÁRIA"},
      {"1550", "OPERAÇÕES COM BENS DE ATIVO IMOBILIZADO E MATERIAS PARA USO OU CONSUMO"},
      {"1900", "OUTRAS ENTRADAS DE MERCADORIAS OU AQUISIÇÕES DE SERVIÇOS"},
      {"2000", "ENTRADAS OU AQUISIÇÕES DE SERVIÇOS DE OUTROS ESTADOS"},
      {"2100", "COMPRAS PARA INDUSTRIALIZAÇÃO, COMERCIALIZAÇÃO OU PRESTAÇÃO DE SERVIÇOS"},
      {"2200", "DEVOLUÇÕES DE VENDAS DE PRODUÇÃO PRÓPRIA, DE TERCEIROS OU ANULAÇÕES DE VALORES"},
      {"2550", "OPERAÇÕES COM BENS DE ATIVO IMOBILIZADO E MATERIAIS PARA USO OU CONSUMO"},
      {"5000", "SAÍDAS OU PRESTAÇÕES DE SERVIÇOS PARA O ESTADO"},
      {"5100", "VENDAS DE PRODUÇÃO PRÓPRIA OU DE TERCEIROS"},
      {"5150", "TRANSFERÊNCIAS DE PRODUÇÃO PROÓPRIA OU DE TERCEIROS"},
      {"5200",
       "DEVOLUÇÕES DE COMPRAS PARA INDUSTRIALIZAÇÃO, COMERCIALIZAÇÃO OU ANULAÇÕES DE VALORES"},
      {"5400", "SAÍDAS DE MERCADORIAS SUJEITAS AO REGIME DE SUBSTITUIÇÃO TRIBUTÁRIA"},
      {"5550", "OPERAÇÕES COM BENS DE ATIVO IMOBILIZADO E MATERIAIS PARA USO OU CONSUMO"},
      {"5900", "OUTRAS SAÍDAS DE MERCADORIAS OU PRESTAÇÕES DE SERVIÇOS"},
      {"6000", "SAÍDAS OU PRESTAÇÕES DE SERVIÇOS PARA OUTROS ESTADOS"},
  };
  // Opens the whole table with no filter, so the Locate below sees every stored code.
  SelecionarCFOPSintetico(QString(), QString());
  TClientDataSet* cds = CDS_CFOPSINTETICO;
  for (const Base& b : bases) {
    const QString codigo = QString::fromUtf8(b.codigo);
    if (cds->Locate(lcst_Campo_Codigo, codigo, true)) continue;
    // Insert runs CDS_CFOPSINTETICONewRecord, which gives the row its key and inclusion defaults
    // before the fields below are set.
    cds->Insert();
    cds->FieldByName(lcst_Campo_Codigo).SetAsString(codigo);
    cds->FieldByName(lcst_Campo_Nome).SetAsString(QString::fromUtf8(b.titulo));
    // The required first digit and parent, as the amendment's insert fills them: the
    // table visits every top group before the groups under it.
    cds->FieldByName(lcst_Campo_Primeiro_Digito).SetAsString(codigo.left(1));
    const QString topo = codigo.left(1) + QStringLiteral("000");
    int pai = cds->FieldByName(lcst_Campo_PK_CFOPSintetico).AsInteger();
    if (topo != codigo) {
      // A missing parent cannot happen in this order; the row would then name itself.
      const int chave = Chave_Grupo(topo);
      if (chave >= 0) pai = chave;
    }
    cds->FieldByName(lcst_Campo_Codigo_Pai).SetAsInteger(pai);
    // Without a logged-in user the required user column takes 0, as in the amendment.
    TField& usuario = cds->FieldByName(lcst_Campo_Codigo_Usuario_Inc);
    if (usuario.IsNull()) usuario.SetAsInteger(0);
    cds->Post();
  }
  // Skipped when every base code was already present and nothing was posted.
  if (cds->ChangeCount() > 0) cds->ApplyUpdates(0);
}

void TDM_CFOPSINTETICO::CDS_CFOPSINTETICONewRecord(TClientDataSet& DataSet) {
  DM_GERAL->AbrirTransacaoIBX();
  // std::exchange takes the reserved key and resets chaveReservada_ to -1 in one step, so a
  // reserved key serves only one new row. With no key reserved, the generator supplies the next
  // value.
  const int chave = std::exchange(chaveReservada_, -1);
  DataSet.FieldByName(lcst_Campo_PK_CFOPSintetico)
      .SetAsInteger(chave >= 0
                        ? chave
                        : DM_GERAL->RetornaProximoCodigoGEN(lcst_NomeGeneraitor.toLatin1(), true));
  // These are the operation and type defaults; Modificar_CFOP_Sintetico_AnexoII overwrites both
  // from the code on its insert.
  DataSet.FieldByName(lcst_Campo_Operacao).SetAsString(QStringLiteral("S"));
  DataSet.FieldByName(lcst_Campo_Tipo_CFOP).SetAsString(QStringLiteral("DE"));
  DataSet.FieldByName(lcst_Campo_Dt_Inclusao).SetAsDateTime(Data_Hoje());
  DataSet.FieldByName(lcst_Campo_Hr_Inclusao).SetAsDateTime(Hora_Agora());
  DataSet.FieldByName(lcst_Campo_Codigo_Usuario_Inc).SetValue(Codigo_Usuario());
}

void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOBeforeEdit(TClientDataSet&) {
  DM_GERAL->AbrirTransacaoIBX();
}

// Runs as the row enters edit, so the alteration user, date and time are set before any field
// changes; a cancel reloads the data through CfopModulo::Recarregar.
void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOAfterEdit(TClientDataSet& DataSet) {
  DataSet.FieldByName(lcst_Campo_Codigo_Usuario_Alt).SetValue(Codigo_Usuario());
  DataSet.FieldByName(lcst_Campo_Dt_Alteracao).SetAsDateTime(Data_Hoje());
  DataSet.FieldByName(lcst_Campo_Hr_Alteracao).SetAsDateTime(Hora_Agora());
}

void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOAfterPost(TClientDataSet& DataSet) {
  CfopModulo::AplicarAposPostar(DataSet);
}

void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOAfterCancel(TClientDataSet& DataSet) {
  CfopModulo::Recarregar(DataSet);
}

// Refuses the delete while any detail CFOP or any other group points at this key. A lookup that
// throws also counts as related and refuses.
void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOBeforeDelete(TClientDataSet& DataSet) {
  const QString chave =
      QString::number(DataSet.FieldByName(lcst_Campo_PK_CFOPSintetico).AsInteger());
  auto Recusar = [](const QString& tabela) {
    MostraErro(QStringLiteral("Não foi possível excluir este registro. Existem registros "
                              "relacionados na Tabela: ") +
                   tabela + QLatin1Char('.'),
               kMensagemExclusao);
    DM_GERAL->FecharTransacaoIBX();
    Abort();
  };
  DM_GERAL->AbrirTransacaoIBX();
  bool relacionado = true;
  try {
    relacionado = DM_GERAL->SelecaoIBX(
        QStringLiteral("SELECT CFA_CODIGO_CFOPSINTETICO FROM SCA_CFOPANALITICO WHERE "
                       "CFA_CODIGO_CFOPSINTETICO = ") +
            chave,
        true, true);
  } catch (const std::exception&) {
    relacionado = true;
  }
  if (relacionado) Recusar(QStringLiteral("CFOP Analítico"));

  // A top group names itself as parent: only other rows count as children.
  DM_GERAL->AbrirTransacaoIBX();
  try {
    relacionado = DM_GERAL->SelecaoIBX(
        QStringLiteral("SELECT CFS_CODIGO_PAI FROM SCA_CFOPSINTETICO WHERE CFS_CODIGO_PAI = ") +
            chave + QStringLiteral(" AND CFS_PK_CFOPSINTETICO <> ") + chave,
        true, true);
  } catch (const std::exception&) {
    relacionado = true;
  }
  if (relacionado) Recusar(QStringLiteral("CFOP Sintético"));
}

void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOAfterDelete(TClientDataSet& DataSet) {
  CfopModulo::AplicarAposExcluir(DataSet);
}

void TDM_CFOPSINTETICO::CDS_CFOPSINTETICOAfterApplyUpdates(TClientDataSet&) {
  CfopModulo::ConfirmarAposAplicar();
}

// Marks the key column for the update's SET, its WHERE and as the row key, so changes are written
// to the row with this primary key.
void TDM_CFOPSINTETICO::DSP_GERALUpdateData(TClientDataSet& DataSet) {
  DataSet.FieldByName(lcst_Campo_PK_CFOPSintetico)
      .SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
}

// Row and Action are left as they came; only the error is passed to CfopModulo::FalhaAoAplicar.
void TDM_CFOPSINTETICO::DSP_GERALUpdateError(TClientDataSet&, const TUpdateRow&,
                                             const EUpdateError& E, TUpdateAction&) {
  CfopModulo::FalhaAoAplicar(E);
}
