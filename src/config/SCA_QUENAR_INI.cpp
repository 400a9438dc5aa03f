/*
 * Finds and reads the suite's configuration file. DefinirCaminho, run by the constructor, chooses
 * between the file beside the executable and the one in the suite folder. Usar_Arquivo can replace
 * that choice, Problema_Arquivo explains why the chosen file is unusable, and LER_INI copies its
 * values into the CF_INI_ members, DM_GERAL and QuenarGeral. LER_INI needs both DM_GERAL and
 * QuenarGeral to exist before it is called, and every routine here reports failures in a message
 * box or a returned text instead of throwing.
 */
#include "config/SCA_QUENAR_INI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "config/IniFile.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Text.h"
#include "platform/Win1252.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#endif

using namespace Qt::StringLiterals;

TQuenarINI* QuenarINI = nullptr;

namespace {

// Appended to either folder, so both candidates share the same file name.
const QString kArquivo = u"QUENAR.INI"_s;
// Default of "Caminho para Importacao de Dados": a folder at the root of drive C:.
const QString kPastaImportacao = u"C:\\IMPORTACAO"_s;

// Letter by letter, as the suite's ANSI upper-casing does: a letter whose capital would change
// the text's length (ß) or leave Windows-1252 (µ) stays as it is, so a path keeps naming the
// same file.
QString Up(const QString& s) {
  // "ação" gives "AÇÃO", and ÿ becomes Ÿ because Ÿ has a Windows-1252 form, while µ, whose capital
  // is Greek Mu, stays lower-case.
  QString out = s;
  for (QChar& c : out) {
    const QChar u = c.toUpper();
    if (u != c && Win1252::CanEncode(QString(u))) c = u;
  }
  return out;
}

}  // namespace

// A fixed folder per platform, already ending in its separator, which DefinirCaminho relies on
// when it appends the file name.
QString Pasta_Suite() {
#ifdef Q_OS_WIN
  return u"C:\\ZENT\\QUENAR\\"_s;
#else
  return u"/opt/zent/quenar/"_s;
#endif
}

bool Diretorio_Existe(const QString& pasta) {
  // An empty path or one holding a NUL is refused up front, since a NUL would cut the text short
  // in the native calls.
  if (pasta.isEmpty() || pasta.contains(QChar(u'\0'))) return false;
#ifdef Q_OS_WIN
  const std::wstring nativa = QDir::toNativeSeparators(pasta).toStdWString();
  const DWORD atributos = GetFileAttributesW(nativa.c_str());
  // An existing entry counts only when it is a folder.
  if (atributos != INVALID_FILE_ATTRIBUTES) return (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Only errors showing the path is absent or unreachable give false. Any other, such as access
  // denied, gives true, so a folder that cannot be inspected is still treated as present.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return false;
    default:
      return true;
  }
#else
  struct stat st {};
  if (::stat(QFile::encodeName(pasta).constData(), &st) == 0) return S_ISDIR(st.st_mode);
  // The same rule applies: ENOENT or ENOTDIR gives false, while EACCES falls to default and gives
  // true.
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENODEV:
    case ENXIO:
    case EIO:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ESTALE:
    case ENOMEDIUM:
      return false;
    default:
      return true;
  }
#endif
}

TQuenarINI::TQuenarINI(const QString& pastaExe, const QString& pastaSuite, QObject* parent)
    : QObject(parent) {
  DefinirCaminho(pastaExe, pastaSuite);
}

void TQuenarINI::DefinirCaminho(const QString& pastaExe, const QString& pastaSuite) {
  try {
    // Both folders end in one separator, so the file name is appended directly.
    lcst_Pasta_Exe = pastaExe.isEmpty() ? Pasta_Executavel() : Pasta_Com_Separador(pastaExe);
    const QString suite = pastaSuite.isEmpty() ? Pasta_Suite() : Pasta_Com_Separador(pastaSuite);
    glst_Caminho_INI = lcst_Pasta_Exe + kArquivo;
    // The list keeps both candidates in search order, even when the second is not chosen.
    lcsl_Caminhos_Procurados = {glst_Caminho_INI, suite + kArquivo};
    const QFileInfo aoLado(glst_Caminho_INI);
    // The file beside the executable wins whenever it exists and is not a folder. Otherwise the
    // suite copy is chosen if the suite folder exists, even when the file itself is absent. If
    // neither holds, glst_Caminho_INI keeps the missing path beside the executable, and
    // INI_Encontrado then reports false.
    if (!aoLado.exists() || aoLado.isDir()) {
      if (Diretorio_Existe(suite)) glst_Caminho_INI = suite + kArquivo;
    }
  } catch (const std::exception& e) {
    ShowMessageBox(u"Falha durante definição do Caminho do arquivo INI\n"_s + MessageOf(e));
  } catch (...) {
    ShowMessageBox(u"Falha durante definição do Caminho do arquivo INI\n"_s);
  }
}

// Returns a copy, so callers cannot change the recorded search.
QStringList TQuenarINI::Caminhos_Procurados() const { return lcsl_Caminhos_Procurados; }

void TQuenarINI::Usar_Arquivo(const QString& caminho) {
  // A relative path is made absolute against the working folder, and the search list shrinks to
  // that one file.
  glst_Caminho_INI = QFileInfo(caminho).absoluteFilePath();
  lcsl_Caminhos_Procurados = {glst_Caminho_INI};
}

// isFile is false for a folder or a missing path, so it also rejects the fallback left when
// neither candidate exists.
bool TQuenarINI::INI_Encontrado() const { return QFileInfo(glst_Caminho_INI).isFile(); }

QString TQuenarINI::Problema_Arquivo() const {
  // Checks run from the coarsest to the finest, and the first failure is returned.
  const QFileInfo info(glst_Caminho_INI);
  if (!info.exists()) return u"não existe"_s;
  if (info.isDir()) return u"é uma pasta, não um arquivo"_s;
  if (!info.isFile()) return u"não é um arquivo comum"_s;
  QFile arquivo(glst_Caminho_INI);
  if (!arquivo.open(QIODevice::ReadOnly))
    return arquivo.error() == QFileDevice::PermissionsError
               ? u"não pode ser lido: sem permissão de leitura"_s
               : u"não pode ser lido (%1)"_s.arg(arquivo.errorString());
  // Reads at most the same kMaxFileSize bytes that IniFile would, so the verdict matches what
  // LER_INI will see.
  const QByteArray conteudo = arquivo.read(IniFile::kMaxFileSize);
  if (arquivo.error() != QFileDevice::NoError)
    return u"não pode ser lido (%1)"_s.arg(arquivo.errorString());
  // A file of only spaces or line breaks counts as empty.
  if (conteudo.trimmed().isEmpty()) return u"está vazio"_s;
  // Parses the bytes already read instead of opening the file again; a key present with a blank
  // value fails just like a missing one.
  if (Trim(IniFile::FromBytes(conteudo).ReadString(u"CONFIGURACOES"_s,
                                                   u"Caminho do Banco de Dados"_s, QString()))
          .isEmpty())
    return u"não informa o caminho do banco de dados (\"Caminho do Banco de Dados\" na seção "
           u"[CONFIGURACOES])"_s;
  // An empty text means the file exists, can be read and names a database.
  return {};
}

void TQuenarINI::LER_INI() {
  try {
    // Read once per call: each call sees the file as it is now.
    const IniFile ini(glst_Caminho_INI);

    // 1: the database path belongs to the shared database module.
    if (!DM_GERAL) throw Exception(u"Módulo de dados geral inexistente"_s);
    // Only the database path lives in DM_GERAL. When the module is missing, the throw above lands
    // in the outer handler and no value is read.
    DM_GERAL->glst_Caminho_BD = Up(ini.ReadString(
        u"CONFIGURACOES"_s, u"Caminho do Banco de Dados"_s, u"C:\\ZENT\\QUENAR\\BD\\QUENAR.FDB"_s));
    // Each value is read with its default and passed through Up, so letters reach the members
    // upper-cased: Arquivo CONEMB=c:\dados gives C:\DADOS.
    CF_INI_SFT_CaminhoArquivoCONEMB =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Arquivo CONEMB"_s, u"C:\\ZENT\\QUENAR\\CONEMB"_s));
    CF_INI_SFT_CaminhoArquivoPROSOFT = Up(
        ini.ReadString(u"CONFIGURACOES"_s, u"Arquivo PROSOFT"_s, u"C:\\ZENT\\QUENAR\\CONTABIL"_s));
    // The accented key matches whether the file is saved as UTF-8 or Windows-1252, since IniFile
    // decodes both to the same text.
    CF_INI_SGF_Ativa_Faturamento =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Ativa Módulo de Faturamento"_s, u"N"_s));
    CF_INI_SGF_Caminho_Importacao_Dados = Up(ini.ReadString(
        u"CONFIGURACOES"_s, u"Caminho para Importacao de Dados"_s, kPastaImportacao));
    CF_INI_SCF_Caminho_Aplicativo_NFCE = Up(ini.ReadString(u"CONFIGURACOES"_s, u"Caminho NFCE"_s,
                                                           u"C:\\ZENT\\PDV\\PDV_NFCE_SAT.exe"_s));
    CF_INI_SGF_Estabelecimento_ObjetoContrato =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Estabelecimento Objeto Contrato"_s, u"1"_s));
    CF_INI_SCG_Busca_Todas_Contas = Up(ini.ReadString(
        u"CONFIGURACOES"_s, u"Busca Todas Contas para Geração de Arquivo Remessa"_s, u"S"_s));
    CF_INI_GER_Ativar_Log_Erros =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Ativa Log de Erros"_s, u"S"_s));
    CF_INI_GER_Ativar_Log_Rotinas_Monitoradas =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Ativa Log para Rotinas Monitoradas"_s, u"N"_s));
    // When this throws, values assigned above keep their new contents, and everything below keeps
    // its previous value.
    if (!QuenarGeral) throw Exception(u"Estado geral inexistente"_s);
    // Compared after Up, so s and S both switch logging on, while Sim or an empty value leave it
    // off.
    QuenarGeral->glbo_Registra_Log_Rotina_Monitorada =
        CF_INI_GER_Ativar_Log_Rotinas_Monitoradas == u"S"_s;
    // Only stored; unlike the log flag above, nothing here copies these into QuenarGeral.
    CF_INI_GER_Ambiente_Zentravista = Up(ini.ReadString(u"CONFIGURACOES"_s, u"Ambiente"_s, u"N"_s));
    CF_INI_GER_Libera_Ambiente_Producao =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Ambiente Liberado"_s, u"N"_s));
    CF_INI_GER_Estacao_Tem_Acesso_Internet =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Estacao tem acesso a internet"_s, u"S"_s));
    CF_INI_GER_Estacao_Executada_Na_Nuvem =
        Up(ini.ReadString(u"CONFIGURACOES"_s, u"Estacao executada na nuvem"_s, u"N"_s));
    // From here the FATURAMENTO section is read; its print settings come in groups of model, port,
    // preview and form, kept as upper-cased text.
    CF_INI_SFT_Modelo_Impressora_NotaFiscal =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Nota Fiscal - Modelo de Impressora"_s, u"M"_s));
    CF_INI_SFT_Porta_Impressora_NotaFiscal =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Nota Fiscal - Porta da Impressora"_s, u"LPT1"_s));
    CF_INI_SFT_Modelo_Impressora_Orcamento =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Orcamento - Modelo de Impressora"_s, u"M"_s));
    CF_INI_SFT_Porta_Impressora_Orcamento =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Orcamento - Porta da Impressora"_s, u"LPT1"_s));
    CF_INI_SFT_Visualizar_Impressao_Orcamento =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Orcamento - Visualizar Impressao"_s, u"S"_s));
    CF_INI_SFT_Formulario_Orcamento =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Orcamento - Tipo de Formulario"_s, u"C"_s));
    CF_INI_SFT_Permite_EnvioEmail_Orcamento =
        ini.ReadInteger(u"FATURAMENTO"_s, u"Orcamento - Permite Envio de Email"_s, 1);
    CF_INI_SFT_Modelo_Impressora_PedidoVenda =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pedido Venda - Modelo de Impressora"_s, u"M"_s));
    // The only entry in this run with an empty default, so a missing key leaves the member empty.
    CF_INI_SFT_TIPO_Impressora_PedidoVenda =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pedido Venda - Tipo de Impressora"_s, QString()));
    CF_INI_SFT_Porta_Impressora_PedidoVenda =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pedido Venda - Porta da Impressora"_s, u"LPT1"_s));
    CF_INI_SFT_Visualizar_Impressao_PedidoVenda =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pedido Venda - Visualizar Impressao"_s, u"S"_s));
    CF_INI_SFT_Formulario_PedidoVenda =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pedido Venda - Tipo de Formulario"_s, u"C"_s));
    CF_INI_SFT_CabecalhoCondensadoExpandido80C = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pedido Venda - Tipo de Cabeçalho 80C Condensado/Expandido"_s, u"C"_s));
    CF_INI_SFT_Formulario_Devolucao =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Devolução - Tipo de Formulario"_s, u"B"_s));
    CF_INI_SFT_Visualizar_ImpressaoDevolucao =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Devolucao - Visualiza Impressao"_s, u"S"_s));
    CF_INI_SFT_Permite_EnvioEmail_PedidoVenda =
        ini.ReadInteger(u"FATURAMENTO"_s, u"Pedido Venda - Permite Envio de Email"_s, 1);
    CF_INI_SFT_Modelo_Impressora_Promissoria =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Nota Promissoria - Modelo de Impressora"_s, u"M"_s));
    CF_INI_SFT_Formulario_Promissoria =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Nota Promissoria -  Tipo de Formulario"_s, u"C96"_s));
    CF_INI_SFT_Porta_Impressora_Promissoria = Up(
        ini.ReadString(u"FATURAMENTO"_s, u"Nota Promissoria - Porta da Impressora"_s, u"LPT1"_s));
    CF_INI_SFT_Visualizar_Impressao_Promissoria =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Nota Promissoria - Visualizar Impressao"_s, u"S"_s));
    CF_INI_SFT_Modelo_Impressora_RecAntecipado = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Recebimento Antecipado - Modelo de Impressora"_s, u"M"_s));
    CF_INI_SFT_Formulario_RecAntecipado = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Recebimento Antecipado - Tipo de Formulario"_s, u"C96"_s));
    CF_INI_SFT_Porta_Impressora_RecAntecipado = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Recebimento Antecipado - Porta da Impressora"_s, u"LPT1"_s));
    CF_INI_SFT_Visualizar_Impressao_RecAntecipado = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Recebimento Antecipado - Visualizar Impressao"_s, u"S"_s));
    CF_INI_SFT_Modelo_Impressora_BoletoBancario =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Boleto Bancario - Modelo de Impressora"_s, u"M"_s));
    CF_INI_SFT_Porta_Impressora_BoletoBancario =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Boleto Bancario - Porta da Impressora"_s, u"LPT1"_s));
    CF_INI_SFT_Visualizar_Impressao_BoletoBancario =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Boleto Bancario - Visualizar Impressao"_s, u"S"_s));
    CF_INI_SFT_Porta_Gaveta =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Gaveta - Porta de Comunicacao"_s, u"N"_s));
    CF_INI_SFT_Pergunta_Abre_Gaveta =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Gaveta - Pergunta se Abre"_s, u"N"_s));
    CF_INI_SFT_Leitor_enter_Antes =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Leitor Codigo Barras - Enter Antes"_s, u"N"_s));
    CF_INI_SFT_Leitor_Ligado_PortaSerial = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Leitor Codigo Barras - Ligado a Porta Serial"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_BuscaPrecos = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Buscar Precos de Venda"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_ExibeIBPT =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Exibe IBPT"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_DemonstraSaldoMIX =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Saldo MIX"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_ExibeSimilares = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Exibe Similares"_s, u"S"_s));
    CF_INI_SFT_Pesquisa_Produto_ExibeGrupo =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Exibe grupo"_s, u"N"_s));
    CF_INI_SFT_Produtos_Liberados_Dispositivo_Movel = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Produtos Liberados Dispositivo Movel"_s,
        u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_LiberadosVenda = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Liberados para Venda"_s, u"N"_s));
    CF_INI_SFT_Mostrar_Custos_Pesquisa_ProdutoComPreco = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Mostrar Custos na pesquisa produto com preço"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_4Colunas = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Buscar Tabela 4 Colunas"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_BuscaSaldos = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Buscar Saldo em Estoque"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_Saldo01 = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Exibir Saldo Local 01"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_Saldo99 = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Exibir Saldo Local 99"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_SaldoTotal = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Exibir Saldo Total"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_Saldo_Disponivel = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Saldo Disponivel"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_QualquerParteDescricao = Up(ini.ReadString(
        u"FATURAMENTO"_s,
        u"Pesquisa Produtos na Venda - Pesquisar por qualquer parte da Descricao"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Produto_Ordenacao = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Ordenacao Padrao"_s, u"C"_s));
    CF_INI_SFT_Pesquisa_Produto_Posse =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pesquisa Produtos na Venda - Posse"_s, u"0"_s));
    CF_INI_SFT_8LinhasPorPolegada_PedidoVenda = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pedido Venda - Impressao em 8 Linhas por Polegada"_s, u"N"_s));
    CF_INI_SFT_8LinhasPorPolegada_Devolucao = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Devolucao - Impressao em 8 linhas por Polegada"_s, u"N"_s));
    // The EscPos values stay text even where they are numeric, such as -1 and 48.
    CF_INI_GER_EscPos_Modelo =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Modelo da Impressora"_s, u"2"_s));
    CF_INI_GER_EscPos_Porta =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Porta da Impressora"_s, u"-1"_s));
    CF_INI_GER_EscPos_Pagina_Codigo =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Pagina Codigo"_s, u"-1"_s));
    CF_INI_GER_EscPos_Colunas =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Tamanho da Colunas"_s, u"48"_s));
    CF_INI_GER_EscPos_Linhas =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Tamanho de Linhas"_s, u"0"_s));
    CF_INI_GER_EscPos_EspacoLinhas =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Espaco Linhas"_s, u"0"_s));
    CF_INI_GER_EscPos_ImprimeUmaLinha = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Impressora Escpos - Imprime Item em uma Linha"_s, u"N"_s));
    CF_INI_GER_EscPos_Pedido_Orcamento =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Pedido de Venda"_s, u"N"_s));
    CF_INI_GER_EscPos_Devolucao =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Devolução"_s, u"N"_s));
    CF_INI_GER_EscPos_Obs_Cliente = Up(
        ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Observação do Cliente"_s, u"N"_s));
    CF_INI_GER_EscPos_Restaurante =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Restaurante"_s, u"N"_s));
    CF_INI_GER_EscPos_PagAntecioado =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Pagamento Antecipado"_s, u"N"_s));
    CF_INI_GER_EscPos_BaixaContaCorrente =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Baixa Conta Corrente"_s, u"N"_s));
    CF_INI_GER_EscPos_FechamentoCaixa =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Fechamento de Caixa"_s, u"N"_s));
    CF_INI_GER_EscPos_Crediario =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Impressora Escpos - Crediario"_s, u"N"_s));
    // The FINANCEIRO section starts here. The trailing space in this key does not matter, because
    // Parse and Find both trim key names.
    CF_INI_SGF_Modelo_Crediario = Up(ini.ReadString(
        u"FINANCEIRO"_s, u"Crediário - Modelo de impressão do Crediário "_s, u"48"_s));
    CF_INI_SFT_Visualizar_Impressao_Crediario =
        Up(ini.ReadString(u"FINANCEIRO"_s, u"Crediário - Visualiza Impressão"_s, u"S"_s));
    CF_INI_SFT_Formulario_Nota_Credito =
        Up(ini.ReadString(u"FINANCEIRO"_s, u"Nota de Crédito - Modelo de Impressão"_s, u"C"_s));
    CF_INI_SFT_Visualizar_Impressao_Nota_Credito =
        Up(ini.ReadString(u"FINANCEIRO"_s, u"Nota de Crédito - Vizualiza Impressão"_s, u"S"_s));
    CF_INI_UTI_Rotina223_CaminhoPadrao =
        ini.ReadString(u"ROTINA ESPECIAL"_s, u"R223 - Caminho Padrao"_s, lcst_Pasta_Exe);
    CF_INI_SFT_Pesquisa_Cliente_QualquerParteDescricao = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Pesquisa Clientes - Pesquisar por qualquer parte do Campo"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Cliente_PesquisaRapida =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Pesquisa Clientes - Pesquisa Rapida"_s, u"N"_s));
    CF_INI_SFT_Pesquisa_Fornecedor_QualquerParteDescricao = Up(
        ini.ReadString(u"FATURAMENTO"_s,
                       u"Pesquisa Fornecedores - Pesquisar por qualquer parte do Campo"_s, u"N"_s));
    // These two keep the file's text as written, with no upper-casing.
    CF_INI_SFT_Estabelecimento_Padrao =
        ini.ReadString(u"FATURAMENTO"_s, u"Estabelecimento Padrao"_s, u"1"_s);
    CF_INI_SFT_Linhas_Saltar_Final_PedidoVenda = ini.ReadString(
        u"FATURAMENTO"_s, u"Pedido Venda - Linhas a Saltar no Final Bobina"_s, u"6"_s);
    CF_INI_SFT_Padrao_Tipo_OS =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Padrão do Tipo da DAV-OS"_s, u"E"_s));
    // The ENTRADA, LEITOR_ and CAMINHO_ARQ_CONTATOS sections each supply a single entry here.
    CF_INI_SFT_Utiliza_Leitor_Leitura_DANFE = Up(ini.ReadString(
        u"ENTRADA"_s, u"Utiliza Leitor de Codigo de Barras para Registro do DANFE"_s, u"N"_s));
    CF_INI_SFT_Utiliza_Leitor_COMPEX = Up(ini.ReadString(
        u"LEITOR_COMPEX"_s,
        u"Caminho dos Arquivos do Leitor COMPEX para Registro de Produtos x Quantidade"_s,
        u"C:\\ZENT\\QUENAR\\COMPEX"_s));
    CF_INI_SFT_Utiliza_Leitor_BEMATECH = Up(ini.ReadString(
        u"LEITOR_BEMATECH"_s,
        u"Caminho dos Arquivos do Leitor BEMATECH para Registro de Produtos x Quantidade"_s,
        u"C:\\ZENT\\QUENAR\\BEMATECH"_s));
    CF_INI_SFT_UtilizaLeitorCheque =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Utiliza Leitor de Cheques"_s, u"N"_s));
    CF_INI_SFT_Caminho_Exporta_Contatos = Up(ini.ReadString(
        u"CAMINHO_ARQ_CONTATOS"_s, u"Caminho dos Arquivos Exportados com Contato dos Clientes"_s,
        u"C:\\ZENT\\QUENAR\\CONTATOS"_s));
    CF_INI_SCF_Formulario_Troca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Troca - Tipo de Formulario"_s, u"COM"_s));
    CF_INI_SCF_Visualiza_Troca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Troca - Visualiza Impressao da Troca"_s, u"S"_s));
    // The Balança keys contain ç; they are matched by case folding, so BALANÇA in the file finds
    // them too.
    CF_INI_SFT_UtilizaBalancaEletronica =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - Utiliza Balança Eletrônica"_s, u"N"_s));
    CF_INI_SFT_MonitoraBalancaEletronica =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - Utiliza Monitorar Balança"_s, u"N"_s));
    CF_INI_SFT_Modelo_Balanca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - Tipo Balança"_s, u"2"_s));
    CF_INI_SFT_PortaSerial_Balanca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - Porta"_s, u"COM1"_s));
    // An integer with a default of 2400: 9600 is taken, but "9600 bps" or an empty value gives
    // 2400.
    CF_INI_SFT_BaudRate_Balanca = ini.ReadInteger(u"FATURAMENTO"_s, u"Balança - Baud rate"_s, 2400);
    // The other serial settings stay text, numeric defaults included.
    CF_INI_SFT_StopBits_Balanca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - Stop Bits"_s, u"0"_s));
    CF_INI_SFT_HandShaking_Balanca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - HandShaking"_s, u"0"_s));
    CF_INI_SFT_TimeOut_Balanca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - TimeOut"_s, u"2000"_s));
    CF_INI_SFT_Parity_Balanca = Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - Parity"_s, u"0"_s));
    CF_INI_SFT_DataBits_Balanca =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Balança - DataBits"_s, u"8"_s));
    CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Restaurante - Imprime pedido automatico"_s, u"N"_s));
    // The default is the value just read for the previous key, so the order of these two reads
    // matters: with only the first key set to s, both members become S.
    CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico_Mobile = Up(ini.ReadString(
        u"FATURAMENTO"_s, u"Restaurante - Imprime pedido automatico originado do aplicativo"_s,
        CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico));
    // The cash-closing printer defaults to USB instead of LPT1.
    CF_INI_SFT_Porta_Impressora_Fechamento_Caixa = Up(
        ini.ReadString(u"FATURAMENTO"_s, u"Fechamento de Caixa - Porta da Impressora"_s, u"USB"_s));
    CF_INI_SFT_Visualizar_Impressao_Fechamento_Caixa = Up(
        ini.ReadString(u"FATURAMENTO"_s, u"Fechamento de Caixa - Visualizar Impressao"_s, u"N"_s));
    CF_INI_SFT_Modelo_Impressora_Fechamento_Caixa =
        Up(ini.ReadString(u"FATURAMENTO"_s, u"Fechamento de Caixa - Tipo de Formulario"_s, u"M"_s));
    // Read with the same N default as most flags.
    CF_INI_ETQ_Etiqueta76_NomeEmpresa =
        Up(ini.ReadString(u"ETIQUETAS"_s, u"Nome Empresa"_s, u"N"_s));
    // 114: read with the short date format; a missing key or a text that is not a date gives
    // today, silently. (A "dd/mm/yyyy" default text would come back with day and month swapped
    // on a month-first workstation, so a missing key goes straight to today.)
    try {
      const auto data = TryStrToDate(ini.ReadString(u"ULTIMO ACESSO"_s, u"Data"_s, QString()));
      // The time part is always midnight, whichever date is used.
      lcdt_Ultimo_Acesso = Clock::WallClock(data ? *data : Clock::Date(), QTime(0, 0));
    } catch (...) {
      lcdt_Ultimo_Acesso = Clock::WallClock(Clock::Date(), QTime(0, 0));
    }
  } catch (...) {
    ShowMessageBox(u"Falha durante leitura do QUENAR.INI"_s);
  }
}
