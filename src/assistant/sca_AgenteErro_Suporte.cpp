// The support report: its gate, its data and its texts.
#include <QFileInfo>

#include "assistant/AgenteInterno.h"
#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "db/SCA_DMGERAL.h"
#include "db/UGE_SERVIDOR_REDE.h"
#include "mail/ListaTexto.h"
#include "mail/UGE_Email.h"
#include "platform/Clock.h"

namespace {

// The maker's mailboxes for support reports: configuration of ours, kept here only.
const QStringList kSuporteBanco{QStringLiteral("banco.suporte1@quenar.example"),
                                QStringLiteral("banco.suporte2@quenar.example")};
// These are the general support mailboxes, used for every event except a corrupted database and a
// version update.
const QStringList kSuporteGeral{QStringLiteral("suporte1@quenar.example"),
                                QStringLiteral("suporte2@quenar.example")};
// Version-update reports go to this mailbox when the release environment is "T", and to the next
// one otherwise.
const QString kAtualizacaoTeste = QStringLiteral("teste.versao@quenar.example");
const QString kAtualizacao = QStringLiteral("versao@quenar.example");

// Shown in both reports and, upper-cased, in the version-update subject.
const QString kVersao = QStringLiteral("Versão: 2.067.r009 - SVN: 19540");
const QString kQuebra = QStringLiteral("\r\n");
// Seventy-one dashes open each report, and seventy-three separate its sections.
const QString kTraco71(71, u'-');
const QString kTraco73(73, u'-');

QString Rotulo(const char* nome) {
  // Labels are padded with dots to 13 characters, so "HD" becomes HD and eleven dots, then ": ".
  // All values therefore start in the same column.
  return QString::fromLatin1(nome).leftJustified(13, u'.') + QStringLiteral(": ");
}
QString RotuloConfig(const char* nome) {
  // Configuration keys are padded to 42 characters. leftJustified only pads, so a key of 42 or
  // more characters gets no dots and is never cut.
  return QString::fromLatin1(nome).leftJustified(42, u'.') + QStringLiteral(": ");
}

QString SimNao(bool b) { return b ? QStringLiteral("SIM") : QStringLiteral("NAO"); }

// Only a to z become capitals; accented letters stay as they are.
QString MaiusculasAZ(QString s) {
  // Only ASCII a to z shift down by 32 to their capitals. In "Versão" the "ã" stays lower-case, so
  // the word reads "VERSãO".
  for (QChar& c : s)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return s;
}

const QString kSelecaoEmpresa = QStringLiteral(
    "SELECT EMP_NOME, EMP_CNPJ, EMP_FONE, EMP_EMAIL, EMP_NOME_FANTASIA FROM SCA_EMPRESA ");

// Company name, trade name and contacts of the master company; errors keep what was read.
void LerEmpresa(TEventoSuporte evento, TDadosRelatorio& d) {
  // Any error is swallowed here, and the fields assigned before it keep their values.
  try {
    // Without the data module nothing is read, and the report keeps empty company fields.
    if (!DM_GERAL) return;
    // After a corruption event the connection may be unusable, so it is closed and reopened first.
    // A failure there is ignored and the read is still attempted.
    if (evento == TEventoSuporte::esBancoCorrompido) {
      try {
        DM_GERAL->DB_GERAL->ForceClose();
        DM_GERAL->DB_GERAL->Open();
      } catch (...) {
      }
    }
    FbQuery* q = DM_GERAL->QR_GERAL;
    const qint32 master = QuenarGeral ? QuenarGeral->glin_Codigo_Empresa_Master : 0;
    q->Close();
    // With a master code above zero, the query looks for the master-type company of that master;
    // otherwise it takes any master-type company. For example, master 7 adds "WHERE
    // EMP_CODIGO_EMPRESAMASTER = 7 AND EMP_TIPO = 'M'".
    q->SetSQL(master > 0 ? kSelecaoEmpresa + QStringLiteral("WHERE EMP_CODIGO_EMPRESAMASTER = ") +
                               QString::number(master) + QStringLiteral(" AND EMP_TIPO = 'M'")
                         : kSelecaoEmpresa + QStringLiteral("WHERE EMP_TIPO = 'M'"));
    q->Open();
    // When no master-type row exists, the company with the lowest code is used instead.
    if (q->IsEmpty()) {
      q->Close();
      q->SetSQL(
          QStringLiteral("SELECT FIRST 1 EMP_NOME, EMP_CNPJ, EMP_FONE, EMP_EMAIL, "
                         "EMP_NOME_FANTASIA FROM SCA_EMPRESA ORDER BY EMP_CODIGO"));
      q->Open();
    }
    const auto campo = [q](const char* nome) {
      // A field reads as empty when no row exists, so an empty company table leaves every field
      // empty instead of failing.
      return q->Eof() ? QString() : q->FieldByName(QLatin1String(nome)).AsString();
    };
    d.RazaoSocial = campo("EMP_NOME");
    d.NomeFantasia = campo("EMP_NOME_FANTASIA");
    d.CNPJ = campo("EMP_CNPJ");
    d.Telefone = campo("EMP_FONE");
    d.Email = campo("EMP_EMAIL");
    // An empty trade name falls back to the company name; the version-update subject shows this
    // name.
    if (Trim(d.NomeFantasia).isEmpty()) d.NomeFantasia = d.RazaoSocial;
    q->Close();
  } catch (...) {
  }
}

// The bar-code switch lives in the dynamic menu, not in the configuration record.
bool CodigoBarrasForaPadrao() {
  if (!DM_GERAL) return false;
  const qint32 master = QuenarGeral ? QuenarGeral->glin_Codigo_Empresa_Master : 0;
  // The result is true only when SelecaoIBX reports success and QR_GERAL then holds a row for this
  // option and master company. A master code of zero is used when the global state is missing.
  return DM_GERAL->SelecaoIBX(
             QStringLiteral("SELECT MSE_CODIGO_OPCAO FROM SCA_MENU_DINAMICO  WHERE "
                            "MSE_CODIGO_EMPRESA_MASTER = ") +
                 QString::number(master) + QStringLiteral(" AND MSE_CODIGO_OPCAO = ") +
                 QString::number(1604),
             true, true) &&
         !DM_GERAL->QR_GERAL->IsEmpty();
}

}  // namespace

// The default module list, printed under MODULOS INSTALADOS.
TConfiguracaoSistema::TConfiguracaoSistema()
    : ModulosInstalados{QStringLiteral("QNR"), QStringLiteral("SFT"), QStringLiteral("SGF"),
                        QStringLiteral("SCF"), QStringLiteral("SCG"), QStringLiteral("UTI"),
                        QStringLiteral("ETQ")} {}

QString Texto_Evento_Suporte(TEventoSuporte Evento, const QString& Ambiente,
                             const QString& NomeFantasia, const QString& Modulo) {
  // Every event except the version update has a fixed subject. The version update breaks out to
  // the composed text below.
  switch (Evento) {
    case TEventoSuporte::esBancoCorrompido:
      return QStringLiteral("*** BANCO DE DADOS CORROMPIDO");
    case TEventoSuporte::esErroGrave:
      return QStringLiteral("*** ERRO GRAVE OCORREU NO CLIENTE");
    case TEventoSuporte::esCampoInexistente:
      return QStringLiteral("*** CAMPO NAO EXISTE NO BANCO DE DADOS");
    case TEventoSuporte::esComandoSQL:
      return QStringLiteral("*** COMANDO SQL EXECUTADO (ROTINA ESPECIAL 0)");
    case TEventoSuporte::esMonitorado:
      return QStringLiteral("*** EVENTO MONITORADO OCORREU NO CLIENTE");
    case TEventoSuporte::esAtualizacaoVersao:
      break;
  }
  // For example, environment "T", trade name " Loja " and module "QNR" give "*** TESTE DE
  // ATUALIZACAO DE VERSAO - Loja (VERSãO: ...) *** NOVO MENU ***". The trade name is trimmed and
  // the version is upper-cased by MaiusculasAZ.
  return (Ambiente == QLatin1String("T") ? QStringLiteral("*** TESTE DE ATUALIZACAO DE VERSAO - ")
                                         : QStringLiteral("*** ATUALIZACAO DE VERSAO - ")) +
         Trim(NomeFantasia) + QStringLiteral(" (") + MaiusculasAZ(kVersao) + QStringLiteral(")") +
         (Modulo == QLatin1String("QNR") ? QStringLiteral(" *** NOVO MENU ***") : QString());
}

QStringList Destinatarios_Suporte(TEventoSuporte Evento, const QString& Ambiente) {
  switch (Evento) {
    case TEventoSuporte::esBancoCorrompido:
      return kSuporteBanco;
    case TEventoSuporte::esAtualizacaoVersao:
      // A version update has a single recipient, chosen by environment. Every event not listed,
      // version update excepted, goes to the general list.
      return {Ambiente == QLatin1String("T") ? kAtualizacaoTeste : kAtualizacao};
    default:
      return kSuporteGeral;
  }
}

namespace {

// Event, date, time, company and station: the lines both report texts open with.
QStringList Cabecalho(const TDadosRelatorio& d) {
  // Both the full and the fallback report use this header, so both open with the same nine
  // labelled lines.
  return {
      Rotulo("EVENTO") + d.Evento,
      Rotulo("DATA") + d.Momento.date().toString(QStringLiteral("dd/MM/yyyy")),
      Rotulo("HORA") + d.Momento.time().toString(QStringLiteral("hh:mm:ss")),
      Rotulo("RAZAO SOCIAL") + Trim(d.RazaoSocial),
      Rotulo("NOME FANTASIA") + Trim(d.NomeFantasia),
      Rotulo("CNPJ") + Trim(d.CNPJ),
      Rotulo("TELEFONE") + Trim(d.Telefone),
      Rotulo("E-MAIL") + Trim(d.Email),
      Rotulo("ESTACAO") + d.Estacao,
  };
}

QStringList Rodape(const TDadosRelatorio& d) {
  // Both reports close with a separator, a heading and the free text, which includes the
  // executed-forms list that Montar_Relatorio appends.
  return {kTraco73, QStringLiteral("INFORMACOES ADICIONAIS: "), d.Informacoes};
}

}  // namespace

QString Texto_Relatorio_Suporte(const TDadosRelatorio& d) {
  // The full report is dashes, the header, seven technical lines and the footer, joined with CRLF
  // and with no break after the last line.
  return (QStringList{kTraco71} + Cabecalho(d) +
          QStringList{
              Rotulo("IP") + Trim(d.IP),
              Rotulo("HD") + Trim(d.HD),
              Rotulo("MODULO") + Trim(d.Modulo),
              Rotulo("AMBIENTE") + Trim(d.Ambiente),
              Rotulo("VERSAO") + kVersao,
              Rotulo("USUARIO") + Trim(d.Usuario),
              Rotulo("CAMINHO BANCO") + Trim(d.CaminhoBanco),
          } +
          Rodape(d))
      .join(kQuebra);
}

QString Texto_Relatorio_Reserva(const TDadosRelatorio& d) {
  // The fallback keeps only the header, version and user. Its marker line shows that the normal
  // body came out empty.
  return (QStringList{kTraco71, QStringLiteral("************** falha na mensagem padrao")} +
          Cabecalho(d) +
          QStringList{Rotulo("VERSAO") + kVersao, Rotulo("USUARIO") + Trim(d.Usuario)} + Rodape(d))
      .join(kQuebra);
}

QString Informacoes_Sistema(const TConfiguracaoSistema& c, bool CodigoBarrasForaPadrao) {
  // Lines are collected first, then each one is written with CRLF after it.
  QStringList l{QString(), kTraco73, QStringLiteral("MODULOS INSTALADOS"), kTraco73};
  l += c.ModulosInstalados;
  l += {QString(), kTraco73, QStringLiteral("CONFIGURACOES"), kTraco73};
  const QString lf = QStringLiteral("\n");
  // The numeric and yes/no lines also carry a "\n" of their own, so in the text each of them ends
  // with "\n" followed by CRLF.
  l += RotuloConfig("EMPRESAS") + QString::number(c.Empresas) + lf;
  l += RotuloConfig("ESTABELECIMENTOS") + QString::number(c.Estabelecimentos) + lf;
  const std::pair<const char*, bool> chaves[] = {
      {"UTILIZA SALDO PARCIAL", c.UtilizaSaldoParcial},
      {"UTILIZA COMPENSACAO SALDO", c.UtilizaCompensacaoSaldo},
      {"EMITE NOTA FISCAL POR PED", c.EmiteNotaFiscalPorPedido},
      {"IMPRIME PEDIDO COMPLETO COM ECF", c.ImprimePedidoCompletoComECF},
      {"COMPENSA SALDO ITEM BASE COMPOSICAO", c.CompensaSaldoItemBaseComposicao},
      {"UTILIZA CLIENTE AVALISTA", c.UtilizaClienteAvalista},
      {"INFORMA SE PEDIDO ATUALIZA ESTOQUE", c.PedidoAtualizaEstoque},
      {"ESCOLHE SE COMPENSACAO ATUALIZA FINANCEIRO", c.CompensacaoAtualizaFinanceiro},
      {"CONTROLA SALDO PARCIAL (FISICA/JURIDICA)", c.ControlaSaldoParcialPessoa},
      {"COMPENSACAO DE SALDO POR ITEM", c.CompensacaoSaldoPorItem},
      {"PERMITE CODIGO DE BARRAS FORA DO PADRAO", CodigoBarrasForaPadrao},
  };
  // Each flag prints SIM or NAO after its dotted label.
  for (const auto& [rotulo, valor] : chaves) l += RotuloConfig(rotulo) + SimNao(valor) + lf;
  l += kTraco73;
  l += RotuloConfig("VERSAO DO SISTEMA") + QString::number(2067) + lf;
  l += RotuloConfig("SVN") + QStringLiteral("19540") + lf;
  l += RotuloConfig("FDB") + QString::number(2357) + lf;
  QString texto;
  for (const QString& s : l) texto += s + kQuebra;
  return texto;
}

bool TAgenteSuporte::Relatorio_Liberado(TEventoSuporte Evento) {
  // A version update is always reported. Other events are reported only outside debug mode, away
  // from developer stations, and when the release environment is not "T".
  if (Evento == TEventoSuporte::esAtualizacaoVersao) return true;
  return !Modo_Depuracao() && !Estacao_Desenvolvedor() &&
         !(QuenarGeral && QuenarGeral->glst_Ambiente_Liberacao == QLatin1String("T"));
}

TRelatorioSuporte TAgenteSuporte::Montar_Relatorio(TEventoSuporte Evento,
                                                   const QString& Informacoes) {
  TRelatorioSuporte r;
  TDadosRelatorio& d = r.Dados;
  // Company data is read first because the trade name goes into the subject.
  LerEmpresa(Evento, d);
  const QString ambiente = QuenarGeral ? QuenarGeral->glst_Ambiente_Liberacao : QString();
  const QString modulo = QuenarGeral ? QuenarGeral->glst_ModuloAtivo : QString();
  d.Evento = Texto_Evento_Suporte(Evento, ambiente, d.NomeFantasia, modulo);
  d.Informacoes = Informacoes;
  // On a version update, module "QNR" adds a new-menu line to the free text.
  if (Evento == TEventoSuporte::esAtualizacaoVersao && modulo == QLatin1String("QNR"))
    d.Informacoes += kQuebra + QStringLiteral("*** ESTA UTILIZANDO O NOVO MENU DO SISTEMA ***");
  // A blank line and a heading come first, then each executed form on its own line.
  if (QuenarGeral && !QuenarGeral->glsl_Forms_Executados->isEmpty()) {
    d.Informacoes += kQuebra + kQuebra +
                     QStringLiteral("LISTA DE FORMULARIOS EXECUTADOS PELO USUARIO:") + kQuebra;
    for (const QString& f : *QuenarGeral->glsl_Forms_Executados) d.Informacoes += f + kQuebra;
  }
  // The time is read once and used for the report's date and hour and for the attached log's day,
  // so both name the same day.
  d.Momento = Clock::Now();
  r.Anexo = Assistente::Arquivo_Log_Erro(d.Momento.date());
  r.Destinatarios = Destinatarios_Suporte(Evento, ambiente);
  // The report and the system part are built in separate try blocks. A failure in one leaves that
  // part empty while the other is still sent.
  QString relatorio, sistema;
  try {
    d.Estacao = Retorna_Nome_Computador();
    d.IP = Retorna_IP_Local();
    d.HD = Configuracao.HD;
    d.Modulo = modulo;
    d.Ambiente = ambiente;
    d.Usuario = QuenarGeral ? QuenarGeral->glst_Nome_Usuario : QString();
    d.CaminhoBanco = DM_GERAL ? DM_GERAL->glst_Caminho_BD : QString();
    // If any lookup above throws, the report text stays empty. The fields already set remain in
    // Dados and feed the fallback text.
    relatorio = Texto_Relatorio_Suporte(d);
  } catch (...) {
  }
  try {
    sistema = Informacoes_Sistema(Configuracao, CodigoBarrasForaPadrao());
  } catch (...) {
  }
  // When both parts are empty the body is empty, and Enviar_Relatorio_Suporte then sends the
  // fallback text instead.
  r.Corpo = relatorio + sistema;
  return r;
}

void TAgenteSuporte::Enviar_Relatorio_Suporte(TEventoSuporte Evento, const QString& Informacoes) {
  // When the gate is closed nothing is built, so no database query runs for a blocked report.
  if (!Relatorio_Liberado(Evento)) return;
  const TRelatorioSuporte r = Montar_Relatorio(Evento, Informacoes);
  try {
    DefinirContaAgente(Email);
    Email.Assunto = r.Dados.Evento;
    Email.Mensagem = LinhasDoTexto(r.Corpo);
    // Email is reused between sends, so earlier attachments are cleared. The day's log is attached
    // only when the file exists.
    Email.Anexos.clear();
    if (QFileInfo::exists(r.Anexo)) Email.Anexos << r.Anexo;
    Email.Destinatarios = r.Destinatarios;
    // A body that is empty or only blanks is replaced by the fallback text, stamped with a fresh
    // time.
    if (Trim(TextoDaLista(Email.Mensagem)).isEmpty()) {
      TDadosRelatorio d = r.Dados;
      d.Momento = Clock::Now();
      Email.Mensagem = LinhasDoTexto(Texto_Relatorio_Reserva(d));
    }
    // Sent from a copy: the host may remove this sender while the send runs.
    TEmail envio = Email;
    EnviarEmail(envio);
  } catch (const std::exception&) {
    // The user is told nothing: the report is for the support staff only.
  }
}
