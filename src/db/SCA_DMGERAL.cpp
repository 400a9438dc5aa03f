/*
 * Builds the shared Firebird data module and runs its statements. It holds one connection, a main
 * transaction (TR_GERAL) and a second one (TR2_GERAL) with the same parameters, named queries
 * bound to each, and provider/client-dataset pairs over three of those queries. The helpers open
 * the connection on demand. On connect, BeforeConnect swaps in glst_Caminho_BD and warns when the
 * server port does not answer, then AfterConnect starts the main transaction. Statements share
 * QR_GERAL or TR2_QR_GERAL, so each call closes whatever the previous caller left open on the same
 * query. DM_GERAL points at the live instance and is cleared by its destructor.
 */
#include "db/SCA_DMGERAL.h"

#include "db/UGE_SERVIDOR_REDE.h"
#include "platform/Dialogs.h"

TDM_GERAL* DM_GERAL = nullptr;

// Reads the reply limit in seconds from QUENAR_LIMITE_RESPOSTA. An unset, non-numeric or negative
// value gives 60, so "abc" or "-5" yields 60, while "0" yields 0 and "15" yields 15.
int LimiteRespostaSegundos() {
  bool ok = false;
  const int segundos = qEnvironmentVariableIntValue("QUENAR_LIMITE_RESPOSTA", &ok);
  return ok && segundos >= 0 ? segundos : 60;
}

namespace {

const QString kQuebra = QStringLiteral("\r\n");
constexpr std::uint16_t kPortaFirebird = 3050;

// Turns a name into an SQL string literal by doubling each single quote, so O'BRIEN becomes
// 'O''BRIEN'. Catalogue lookups rely on this so a quote in a name cannot end the literal early.
QString Literal(const QString& nome) {
  QString s = nome;
  s.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The owner parents the component, so it is deleted along with the module; the object name is set
// from the same text as the member name.
template <typename T>
T* Componente(QObject* owner, const char* nome) {
  auto* c = new T(owner);
  c->setObjectName(QLatin1String(nome));
  return c;
}

FbQuery* Consulta(QObject* owner, const char* nome, FbDatabase* db, FbTransaction* tr) {
  auto* q = Componente<FbQuery>(owner, nome);
  q->SetDatabase(db);
  q->SetTransaction(tr);
  return q;
}

}  // namespace

// Order matters: the database and TR_GERAL are built before any query binds to them. The initial
// DatabaseName is only a placeholder, because BeforeConnect replaces it with glst_Caminho_BD on
// every connect.
TDM_GERAL::TDM_GERAL(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DM_GERAL"));
  DB_GERAL = Componente<FbDatabase>(this, "DB_GERAL");
  DB_GERAL->Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=quillbert"),
                      QStringLiteral("lc_ctype=WIN1252")};
  DB_GERAL->LoginPrompt = false;
  DB_GERAL->DatabaseName = QStringLiteral("192.168.0.1:QUENAR");
  // The limit is converted to milliseconds, so the default 60 seconds becomes 60000.
  DB_GERAL->RequestTimeoutMs = LimiteRespostaSegundos() * 1000;
  TR_GERAL = Componente<FbTransaction>(this, "TR_GERAL");
  TR_GERAL->SetDatabase(DB_GERAL);
  TR_GERAL->Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                      QStringLiteral("nowait")};
  TR_GERAL->DefaultAction = TransactionAction::CommitRetaining;
  DB_GERAL->DefaultTransaction = TR_GERAL;

  QR_GERAL = Consulta(this, "QR_GERAL", DB_GERAL, TR_GERAL);
  QR_PROXIMOCODIGO = Consulta(this, "QR_PROXIMOCODIGO", DB_GERAL, TR_GERAL);
  QR_PESQUISA1 = Consulta(this, "QR_PESQUISA1", DB_GERAL, TR_GERAL);
  Q_MANUTENCAO = Consulta(this, "Q_MANUTENCAO", DB_GERAL, TR_GERAL);
  QR_PESQUISA2 = Consulta(this, "QR_PESQUISA2", DB_GERAL, TR_GERAL);
  QR_PESQUISA2->Unidirectional = true;

  // Provider and client-dataset pairs: the client may send its own statement, and names
  // are quoted in the statements they generate.
  auto par = [this](FbQuery* q, const char* dsp, const char* cds, TDataSetProvider*& provedor,
                    TClientDataSet*& cliente) {
    provedor = Componente<TDataSetProvider>(this, dsp);
    provedor->SetDataSet(q);
    provedor->AllowCommandText = true;
    provedor->UseQuoteChar = true;
    cliente = Componente<TClientDataSet>(this, cds);
    cliente->SetProvider(provedor);
  };
  par(QR_PESQUISA1, "DSP_PESQUISA1", "CDS_PESQUISA1", DSP_PESQUISA1, CDS_PESQUISA1);
  par(Q_MANUTENCAO, "DSP_MANUTENCAO", "CDS_MANUTENCAO", DSP_MANUTENCAO, CDS_MANUTENCAO);
  par(QR_PESQUISA2, "DSP_PESQUISA2", "CDS_PESQUISA2", DSP_PESQUISA2, CDS_PESQUISA2);
  CDS_PESQUISA1->AfterClose = [this](TClientDataSet& d) { CDS_PESQUISA1AfterClose(d); };
  CDS_MANUTENCAO->AfterClose = [this](TClientDataSet& d) { CDS_MANUTENCAOAfterClose(d); };
  CDS_PESQUISA2->AfterClose = [this](TClientDataSet& d) { CDS_PESQUISA2AfterClose(d); };
  DSP_PESQUISA1->OnUpdateError = [this](TClientDataSet& d, const TUpdateRow& r,
                                        const EUpdateError& e, TUpdateAction& a) {
    DSP_PESQUISA1UpdateError(d, r, e, a);
  };
  // The manutenção provider reuses the same handler as PESQUISA1, so both report update errors
  // identically.
  DSP_MANUTENCAO->OnUpdateError = DSP_PESQUISA1->OnUpdateError;
  DSP_PESQUISA2->OnUpdateError = [this](TClientDataSet& d, const TUpdateRow& r,
                                        const EUpdateError& e, TUpdateAction& a) {
    DSP_PESQUISA2UpdateError(d, r, e, a);
  };

  TR2_GERAL = Componente<FbTransaction>(this, "TR2_GERAL");
  TR2_GERAL->SetDatabase(DB_GERAL);
  // Copying the parameters gives the second transaction the same read-committed, no-wait behaviour
  // as the main one.
  TR2_GERAL->Params = TR_GERAL->Params;
  TR2_GERAL->DefaultAction = TransactionAction::CommitRetaining;
  TR2_QR_GERAL = Consulta(this, "TR2_QR_GERAL", DB_GERAL, TR2_GERAL);
  TR2_QR_PESQUISA = Consulta(this, "TR2_QR_PESQUISA", DB_GERAL, TR2_GERAL);
  // Although it is created among the second-transaction queries, this query is bound to TR_GERAL.
  Q_CONFIGDINAMICA = Consulta(this, "Q_CONFIGDINAMICA", DB_GERAL, TR_GERAL);

  // The handlers are wired only after every component exists. DataModuleCreate then makes sure the
  // module starts disconnected with no active transaction.
  DB_GERAL->BeforeConnect = [this] { DB_GERALBeforeConnect(); };
  DB_GERAL->AfterConnect = [this] { DB_GERALAfterConnect(); };
  DataModuleCreate();
}

// The global is cleared only when it points to this instance, so destroying any other instance
// leaves DM_GERAL intact.
TDM_GERAL::~TDM_GERAL() {
  DataModuleDestroy();
  if (DM_GERAL == this) DM_GERAL = nullptr;
}

void TDM_GERAL::DataModuleCreate() {
  DB_GERAL->Close();
  if (TR_GERAL->Active()) TR_GERAL->SetActive(false);
  TR_GERAL->AutoStopAction = TransactionAction::None;
}

void TDM_GERAL::DataModuleDestroy() {
  QR_GERAL->Close();
  QR_PROXIMOCODIGO->Close();
  QR_PESQUISA1->Close();
  CDS_PESQUISA1->Close();
  CDS_MANUTENCAO->Close();
}

namespace {
// The next user of the dataset starts unfiltered and in natural order.
void Reiniciar(TClientDataSet& d) {
  d.SetFiltered(false);
  d.SetFilter(QString());
  d.SetIndexFieldNames(QString());
}
}  // namespace

void TDM_GERAL::CDS_PESQUISA1AfterClose(TClientDataSet& DataSet) { Reiniciar(DataSet); }
void TDM_GERAL::CDS_MANUTENCAOAfterClose(TClientDataSet& DataSet) { Reiniciar(DataSet); }
void TDM_GERAL::CDS_PESQUISA2AfterClose(TClientDataSet& DataSet) { Reiniciar(DataSet); }

// The update action is left untouched; any update error is raised as an Exception carrying the
// provider's message, which aborts the apply.
void TDM_GERAL::DSP_PESQUISA1UpdateError(TClientDataSet&, const TUpdateRow&,
                                         const EUpdateError& E, TUpdateAction&) {
  throw Exception(E.Message());
}

void TDM_GERAL::DSP_PESQUISA2UpdateError(TClientDataSet&, const TUpdateRow&,
                                         const EUpdateError& E, TUpdateAction&) {
  throw Exception(E.Message());
}

// This only warns and does not throw, so the connection attempt still proceeds after the message
// box and fails or succeeds on its own.
void TDM_GERAL::DB_GERALBeforeConnect() {
  DB_GERAL->DatabaseName = glst_Caminho_BD;
  const QString servidor = Retorna_Servidor_Caminho(glst_Caminho_BD);
  if (!Servidor_Responde_Porta(servidor, kPortaFirebird)) {
    ShowMessageBox(QStringLiteral("ATENÇÃO. O Servidor Firebird ( ") + servidor +
                   QStringLiteral(" - Porta 3050 ) não está respondendo.") + kQuebra + kQuebra +
                   QStringLiteral("O Nome ou IP do Servidor está Correto?") + kQuebra +
                   QStringLiteral("Já tentou se conectar utilizando o IP do servidor, ao invés do "
                                  "nome NETBIOS ?") +
                   kQuebra +
                   QStringLiteral("O computador definido como Servidor está ligado e funcionando "
                                  "normalmente?") +
                   kQuebra +
                   QStringLiteral("O Firebird está devidamente instalado e com o Serviço em "
                                  "Execução no Servidor?") +
                   kQuebra +
                   QStringLiteral("Existe algum aplicativo ou Firewall bloqueando a porta 3050?") +
                   kQuebra +
                   QStringLiteral("Já tentou reiniciar o Servidor e a Estação para uma nova "
                                  "tentativa de conexão?"));
  }
}

void TDM_GERAL::DB_GERALAfterConnect() { AbrirTransacaoIBX(); }

// Returns true when the main transaction was already active or starts now. It returns false only
// without DM_GERAL or when StartTransaction throws; a failure in Open is not caught here. Opening
// the connection fires AfterConnect, which re-enters this method and starts the transaction, so
// the outer call then finds it active.
bool TDM_GERAL::AbrirTransacaoIBX() {
  if (!DM_GERAL) return false;
  if (!DB_GERAL->Connected()) DB_GERAL->Open();
  TR_GERAL->AutoStopAction = TransactionAction::None;
  if (TR_GERAL->Active()) return true;
  try {
    TR_GERAL->StartTransaction();
  } catch (const std::exception&) {
    ShowMessageBox(QStringLiteral("Erro ao tentar conectar com o Servidor de Banco de Dados"));
    return false;
  }
  return true;
}

// Returns false when nothing is active. If the commit fails, the message and GDS code (0 for
// non-Firebird errors) are kept in UltimaFalhaCommit and CodigoFalhaCommit, and the work is rolled
// back. A "too many versions" failure is then raised as the marker TOO_MANY_VERSIONS without
// restarting the transaction. Any other failure restarts it and shows the message.
bool TDM_GERAL::FecharTransacaoIBX() {
  if (!DM_GERAL || !TR_GERAL->Active()) return false;
  try {
    TR_GERAL->Commit();
    return true;
  } catch (const std::exception& e) {
    const QString mensagem = MessageOf(e);
    const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
    UltimaFalhaCommit = mensagem;
    CodigoFalhaCommit = fb ? fb->GdsCode() : 0;
    try {
      TR_GERAL->RollbackRetaining();
    } catch (const std::exception&) {
      // A dead transaction (lost connection) is dropped so that the restart below can work.
      TR_GERAL->ForceEnd();
    }
    if (mensagem.contains(QLatin1String("too many versions")))
      throw Exception(QStringLiteral("TOO_MANY_VERSIONS"));
    AbrirTransacaoIBX();
    ShowMessageBox(QStringLiteral("Erro ao tentar Fechar a Transação. ") + mensagem);
    return false;
  }
}

// Returns false when nothing is active or the rollback fails. On failure the transaction is forced
// to end and a new one is started.
bool TDM_GERAL::CancelarTransacaoIBX() {
  if (!TR_GERAL->Active()) return false;
  try {
    TR_GERAL->RollbackRetaining();
    return true;
  } catch (const std::exception&) {
    TR_GERAL->ForceEnd();
    AbrirTransacaoIBX();
    return false;
  }
}

void TDM_GERAL::Confirmar_Transacao() {
  if (TR_GERAL->Active()) TR_GERAL->CommitRetaining();
}

// With AbrirComOpen, the result says whether the query returned at least one row, and the dataset
// is left open for the caller to read. Otherwise the statement is executed and the result is true.
// If ExibirMsgErro is false, any error is swallowed and the result is false; if true, the error is
// rethrown with the SQL text attached.
bool TDM_GERAL::SelecaoIBX(const QString& Filtro, bool AbrirComOpen, bool ExibirMsgErro) {
  if (!DM_GERAL) return false;
  try {
    if (!DB_GERAL->Connected()) DB_GERAL->Open();
    QR_GERAL->Close();
    QR_GERAL->SetSQL(Filtro);
    if (AbrirComOpen) {
      QR_GERAL->Open();
      return !QR_GERAL->IsEmpty();
    }
    QR_GERAL->ExecSQL();
    return true;
  } catch (const std::exception& e) {
    if (!ExibirMsgErro) return false;
    const QString texto = QStringLiteral("Erro ao realizar a seguinte instrução SQL : ") +
                          kQuebra + kQuebra + QLatin1Char('"') + Filtro + QLatin1Char('"') +
                          kQuebra + kQuebra + MessageOf(e);
    // The server's codes go along, so a caller can tell a lock from any other failure.
    if (const auto* fb = dynamic_cast<const EFirebirdError*>(&e))
      throw EFirebirdError(texto, fb->GdsCode(), fb->Codes());
    throw Exception(texto);
  }
}

// AutoCommit applies only to executed statements; an opened select leaves TR2_GERAL running. On
// any error the second transaction is rolled back (a failing rollback is ignored) and an Exception
// carrying the SQL text is thrown.
bool TDM_GERAL::ExecutaSQLTR2(const QString& comandoSQL, bool AbrirComOpen, bool AutoCommit) {
  if (!DM_GERAL) return false;
  try {
    if (!DB_GERAL->Connected()) DB_GERAL->Open();
    TR2_QR_GERAL->Close();
    TR2_QR_GERAL->SetSQL(comandoSQL);
    if (AbrirComOpen) {
      TR2_QR_GERAL->Open();
      return !TR2_QR_GERAL->IsEmpty();
    }
    TR2_QR_GERAL->ExecSQL();
    if (AutoCommit && TR2_GERAL->Active()) TR2_GERAL->Commit();
    return true;
  } catch (const std::exception& e) {
    const QString mensagem = MessageOf(e);
    try {
      if (TR2_GERAL->Active()) TR2_GERAL->Rollback();
    } catch (const std::exception&) {
    }
    throw Exception(QStringLiteral("Erro ao realizar a seguinte instrução SQL na transação \"2\" : ") +
                    kQuebra + kQuebra + QLatin1Char('"') + comandoSQL + QLatin1Char('"') +
                    kQuebra + kQuebra + mensagem);
  }
}

// The caller owns the returned query, which has no Qt parent. If Open throws, the unique_ptr frees
// the query as the exception leaves.
std::unique_ptr<FbQuery> TDM_GERAL::Retorna_Consulta(const QString& pSQL, bool pUnidirecional) {
  auto q = std::make_unique<FbQuery>();
  q->SetDatabase(DB_GERAL);
  q->SetTransaction(TR_GERAL);
  q->SetSQL(pSQL);
  q->Unidirectional = pUnidirecional;
  q->Open();
  return q;
}

std::unique_ptr<FbQuery> TDM_GERAL::Retorna_QUERY(bool pTransacao2) {
  auto q = std::make_unique<FbQuery>();
  q->SetDatabase(DB_GERAL);
  q->SetTransaction(pTransacao2 ? TR2_GERAL : TR_GERAL);
  return q;
}

// GEN_ID with step 1 advances the generator and returns the new value; step 0 only reads it, so
// one is added to predict the next value. With the generator at 41, true returns 42 and moves it
// to 42, while false returns 42 and leaves it at 41.
int TDM_GERAL::RetornaProximoCodigoGEN(const QByteArray& NomeGenerator, bool Incrementar) {
  const QString nome = QString::fromLatin1(NomeGenerator);
  try {
    if (!DB_GERAL->Connected()) DB_GERAL->Open();
    std::unique_ptr<FbQuery> q = Retorna_QUERY(false);
    q->Unidirectional = true;
    q->SetSQL(QStringLiteral("SELECT GEN_ID(") + nome +
              (Incrementar ? QStringLiteral(",1) AS CODIGO FROM RDB$DATABASE")
                           : QStringLiteral(",0) AS CODIGO FROM RDB$DATABASE")));
    q->Open();
    const int codigo = q->FieldByName(QStringLiteral("CODIGO")).AsInteger();
    q->Close();
    return Incrementar ? codigo : codigo + 1;
  } catch (const std::exception& e) {
    throw Exception(QStringLiteral("Erro ao Tentar Incrementar o Generator: ") + nome + kQuebra +
                    MessageOf(e));
  }
}

// Returns MAX(Campo) plus one, so a highest value of 7 gives 8. An empty table yields a null
// maximum, which reads as empty text and gives 1. Any error also gives 1.
int TDM_GERAL::Retorna_Proximo_Codigo(const QString& Tabela, const QString& Campo) {
  try {
    QR_PROXIMOCODIGO->Close();
    QR_PROXIMOCODIGO->SetSQL(QStringLiteral("SELECT MAX(") + Campo + QStringLiteral(") AS ") +
                             Campo + QStringLiteral(" FROM ") + Tabela);
    QR_PROXIMOCODIGO->Open();
    const FbField& f = QR_PROXIMOCODIGO->FieldByName(Campo);
    if (f.AsString().trimmed().isEmpty()) return 1;
    if (QR_PROXIMOCODIGO->IsEmpty()) return 1;
    return f.AsInteger() + 1;
  } catch (const std::exception&) {
    return 1;
  }
}

namespace {
// Closes the query after testing for rows, so the shared QR_PESQUISA1 is free for the next lookup.
bool TemLinhas(FbQuery* q, const QString& sql) {
  q->Close();
  q->SetSQL(sql);
  q->Open();
  const bool tem = !q->IsEmpty();
  q->Close();
  return tem;
}
}  // namespace

// The name is compared as given, so it must be in the case the catalogue stores.
bool TDM_GERAL::Tabela_Existe(const QString& pNome) {
  return TemLinhas(QR_PESQUISA1,
                   QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE "
                                  "RDB$RELATION_NAME = ") +
                       Literal(pNome));
}

bool TDM_GERAL::Campo_Existe(const QString& pNomeTabela, const QString& pNomeCampo) {
  return TemLinhas(QR_PESQUISA1,
                   QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE "
                                  "RDB$RELATION_NAME = ") +
                       Literal(pNomeTabela) + QStringLiteral(" AND RDB$FIELD_NAME = ") +
                       Literal(pNomeCampo));
}

bool TDM_GERAL::Constraint_Existe(const QString& pNome) {
  return TemLinhas(QR_PESQUISA1,
                   QStringLiteral("SELECT RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS WHERE "
                                  "RDB$CONSTRAINT_NAME = ") +
                       Literal(pNome));
}

bool TDM_GERAL::Generator_Existe(const QString& pNome) {
  return TemLinhas(QR_PESQUISA1,
                   QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE "
                                  "RDB$GENERATOR_NAME = ") +
                       Literal(pNome));
}

// Takes the time from the database server rather than the workstation clock.
QDateTime TDM_GERAL::Retorna_Data_Servidor() {
  QR_GERAL->Close();
  QR_GERAL->SetSQL(QStringLiteral("SELECT CURRENT_TIMESTAMP AS DATETIME FROM RDB$DATABASE"));
  QR_GERAL->Open();
  const QDateTime agora = QR_GERAL->FieldByName(QStringLiteral("DATETIME")).AsDateTime();
  QR_GERAL->Close();
  return agora;
}

// Commits first because Firebird's monitoring tables keep one snapshot per transaction, so a fresh
// transaction is needed to see current attachments. The count leaves out this connection and the
// SWEEPER user, and is also kept in lcin_Usuarios_Conectados.
bool TDM_GERAL::Existem_Usuarios_Conectados() {
  DM_GERAL->FecharTransacaoIBX();
  QR_GERAL->Close();
  QR_GERAL->SetSQL(
      QStringLiteral("select count(*) as conexoes from mon$attachments         where "
                     "mon$attachment_id <> current_connection   and MON$USER <> ") +
      Literal(QStringLiteral("SWEEPER")));
  QR_GERAL->Open();
  lcin_Usuarios_Conectados = QR_GERAL->FieldByName(QStringLiteral("conexoes")).AsInteger();
  QR_GERAL->Close();
  return lcin_Usuarios_Conectados > 0;
}

// Each step runs in its own try, so a failure in one step does not stop the later ones. ForceClose
// comes last to drop the connection even when the ordinary close failed.
void TDM_GERAL::Finalizar_Conexao() {
  auto passo = [](auto&& fn) {
    try {
      fn();
    } catch (const std::exception&) {
    }
  };
  passo([&] {
    TR_GERAL->SetActive(false);
    QR_GERAL->Close();
    QR_PROXIMOCODIGO->Close();
    QR_PESQUISA1->Close();
    QR_PESQUISA2->Close();
  });
  passo([&] {
    TR2_GERAL->SetActive(false);
    TR2_QR_GERAL->Close();
    TR2_QR_PESQUISA->Close();
  });
  passo([&] { DB_GERAL->Close(); });
  passo([&] {
    DB_GERAL->CloseDataSets();
    CDS_PESQUISA1->Close();
    CDS_MANUTENCAO->Close();
    CDS_PESQUISA2->Close();
  });
  passo([&] { DB_GERAL->ForceClose(); });
}

// Clearing the required flag on every field lets a row be posted with those fields left empty.
void TDM_GERAL::Remover_Atributo_Requerido_Campos(FbQuery* pQUERY) {
  for (FbField& f : pQUERY->Fields()) f.SetRequired(false);
}
