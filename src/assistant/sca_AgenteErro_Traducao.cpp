// The translation of raw error messages into the user's notices.
#include <array>
#include <initializer_list>

#include "assistant/AgenteInterno.h"
#include "assistant/sca_AgenteErro.h"
#include "mail/ListaTexto.h"

namespace {

// Unmatched messages overwrite this text below. It survives only when the matching row has no
// message and is not Bruto, as the user-count row is.
const QString kPadrao = QStringLiteral(
    "Ocorreu um erro ao acessar o banco de dados. Verifique com o administrador do sistema.");
// Tested again after the table, so this message always ends with the same text and sets Escape.
const QString kModoEdicao = QStringLiteral("Dataset not in edit or insert mode");

// Fixo shows the row's text, Bruto shows the raw message, and ValorInvalido shows the row's text
// followed by the raw message.
enum class Texto { Fixo, Bruto, ValorInvalido };

struct Linha {
  // Any one fragment is enough for the row to match.
  std::initializer_list<const char16_t*> fragmentos;
  const char16_t* mensagem;  // null: the user message stays as it is
  Texto texto = Texto::Fixo;
  // The action passed back with the translation; most rows leave Nenhuma.
  TAcaoErro acao = TAcaoErro::Nenhuma;
};

// Tested in order; the first row with a fragment inside the message decides.
const std::array<Linha, 33> kTabela{{
    {{u"violation of PRIMARY", u"-1605", u"Duplicate value in index", u"Key violation.",
      u"unique index"},
     u"Registro já existe"},
    {{u"lock conflict on", u"Conflicting record lock", u"Não foi possível atualizar;"},
     u"Outro usuário está acessando este registro no momento, aguarde alguns instantes e tente "
     u"novamente."},
    {{u"violation of FOREIGN"},
     u"Violação de chave estrangeira. Você está tentando digitar um código que ainda não foi "
     u"cadastrado ou alterar/excluir um registro que está sendo utilizado em outra tabela."},
    {{u"validation error", u"CHECK"},
     u"Erro ao validar campo obrigatório, provavelmente erro no preechimento do campo. Exemplo: "
     u"campos referente a valores não podem ser branco."},
    {{u"must have a value"}, u"Um valor para o campo é obrigatório nesta tabela."},
    {{u"empty dataset"}, u"Operação de exclusão não pode ser realizada em uma tabela vazia."},
    {{u"Minimum validity check"}, u"O Valor digitado não pode ser menor que zero."},
    {{u"is not a valid floating point", u"is not a valid integer value", u"Invalid input value"},
     u"Valor inválido - redigite.\r\n",
     Texto::ValorInvalido},
    {{u"cannot be modified"},
     u"Este campo/registro não pode ser alterado. Pressione a tecla \"Esc\" para cancelar."},
    {{u"Master has detail records. Cannot delete or modify", u"delete or change record."},
     u"Não foi possível excluir este registro. Existem registros relacionados na Tabela: "},
    {{u"Field value required."}, u"O(s) campo(s) que está(ão) em branco deve(m) ser informado(s)."},
    {{u"is not a valid date"}, u"Data inválida"},
    {{u"data obrigatória"}, u"Esta data deve ser informada"},
    {{u"is not a valid value for field"}, u"Este valor deve estar entre \"0\" e \"999999999,99\""},
    {{u"general SQL error"}, u"Erro na execução do comando SQL."},
    {{u"Dataset not in edit or insert mode"}, u"Este registro não está em modo de edição."},
    {{u"Value must be between 1 and 9999"}, u"O número da página deve estar entre 1 e 9999."},
    {{u"File is locked.", u"Record locked by another user.", u"deadlock"},
     u"Este registro não pode ser alterado. Já que está sendo utilizado por outro usuário."},
    {{u"Minimum vakidity"}, u"O valor mínimo para este campo não pode ser menor que Zero"},
    {{u"List index out of bounds"}, u"Não foi selecionado nenhum registro."},
    {{u"Cannot write to Engine configuration file."}, u"Erro ao tentar atualizar o BDE."},
    {{u"Invalid file name", u"Lock time out", u"Database name", u"Failed to",
      u"Unable to complete network ", u"I/O error for"},
     nullptr,
     Texto::Bruto},
    {{u"user count"}, nullptr, Texto::Fixo, TAcaoErro::LimiteUsuarios},
    {{u"database might be in use"},
     u"A operação de restauração dos dados, não poderá ser realizada agora. O Banco de Dados "
     u"está sendo utilizado neste momento."},
    {{u"free disk space"}, u"Não existe espaço disponível no Drive"},
    {{u"Class not registered"},
     u"Atenção!\r\nUm componente externo ao sistema, necessário para execução\r\ndesta opção, não "
     u"está instalado no windows.\r\nExemplo:\r\nPara geração de arquivos no formato \"xls\" é "
     u"necessário\r\nque o aplicativo \"Excel\" esteja instalado."},
    {{u"cannot open backup file"},
     u"Não foi possível realizar a copia de segurança no diretório C:\\ZENT\\QUENAR\\BACK"},
    {{u"Cannot focus a disabled"}, u"Não foi possível setar o foco no campo definido."},
    {{u"Operação de Ponto Flutuante inválido"}, u"Valor maior que o permitido."},
    {{u"No space left on device"}, u"Sem Espaço no Dispositivo. Verifique se o Disco está Cheio"},
    {{u"Column unknown"},
     u"Atenção!\r\nExiste campo referenciado no sistema que não existe no banco de dados. O Banco "
     u"de Dados pode estar desatualizado.\r\nNotifique o Suporte.",
     Texto::Fixo,
     TAcaoErro::CampoInexistente},
    {{u"internal Firebird consistency check"},
     u"Banco de Dados corrompido. Contate o Suporte.",
     Texto::Fixo,
     TAcaoErro::BancoCorrompido},
    {{u"não é um valor de ponto flutuante válido para o campo"},
     u"O Valor informado é inválido.\r\nCorrija o Valor informado observando o padrão brasileiro "
     u"para Valores (1500,00 - 50,00 - 5,325 - etc)"},
}};

// A dropped connection often shows first on a read, so the read failure counts too; an
// attachment the server ended (an administrator, a shutdown) answers "connection shutdown".
const std::array<const char16_t*, 6> kConexaoPerdida{u"Error writing data to the connection",
                                                     u"Error reading data from the connection",
                                                     u"connection refused",
                                                     u"connection lost to database",
                                                     u"unavailable database",
                                                     u"connection shutdown"};

// The test is case-sensitive, so "Deadlock" would not match the fragment "deadlock".
bool Contem(const QString& mensagem, const char16_t* fragmento) {
  return mensagem.contains(QString::fromUtf16(fragmento), Qt::CaseSensitive);
}

}  // namespace

// True when any one of the six lost-connection fragments appears in the message.
bool Assistente::Conexao_Perdida(const QString& Mensagem) {
  for (const char16_t* f : kConexaoPerdida)
    if (Contem(Mensagem, f)) return true;
  return false;
}

TTraducaoErro Traduzir_Erro(const QString& Mensagem) {
  TTraducaoErro t;
  t.MensagemUsuario = kPadrao;
  // Rows are counted from 1, so Linha 0 means no row matched. For example, a message with "lock
  // conflict on" stops at row 2.
  int n = 0;
  for (const Linha& linha : kTabela) {
    ++n;
    bool casou = false;
    // Once one fragment matches, the || stops testing the rest.
    for (const char16_t* f : linha.fragmentos) casou = casou || Contem(Mensagem, f);
    if (!casou) continue;
    t.Linha = n;
    t.Acao = linha.acao;
    // For example, "'x' is not a valid integer value" matches a ValorInvalido row. It becomes
    // "Valor inválido - redigite.", a CRLF and then the raw text.
    if (linha.texto == Texto::Bruto)
      t.MensagemUsuario = Mensagem;
    else if (linha.mensagem)
      t.MensagemUsuario = QString::fromUtf16(linha.mensagem) +
                          (linha.texto == Texto::ValorInvalido ? Mensagem : QString());
    // Only the first match counts, so row order sets priority. A message holding both "violation
    // of PRIMARY" and "lock conflict on" gets row 1.
    break;
  }
  // With no match, the raw message is shown as it is. A blank message gets the unknown-error text
  // with the raw message after it.
  if (t.Linha == 0) {
    t.MensagemUsuario =
        Trim(Mensagem).isEmpty()
            ? QStringLiteral("Erro Desconhecido. Contate o Suporte. Detalhes: \r\n Msg : ") +
                  Mensagem
            : Mensagem;
  }
  // This test overrides whatever row matched and also sets Escape.
  if (Mensagem.contains(kModoEdicao)) {
    t.MensagemUsuario = QStringLiteral("Este registro não está em modo de edição.");
    t.Escape = true;
  }
  // Reconnection is decided apart from the table, so one message can both be translated and ask
  // for a reconnection.
  t.Reconectar = Assistente::Conexao_Perdida(Mensagem);
  return t;
}

TExibicaoErro Exibicao_Erro(const QString& MensagemUsuario, const QString& Mensagem) {
  // Failures of operating-system calls and messages naming comctl32.dll are never shown.
  if (MensagemUsuario == QStringLiteral("Uma chamada a uma função do SO falhou") ||
      MensagemUsuario == QLatin1String("A call to an OS function failed") ||
      MensagemUsuario.contains(QLatin1String("comctl32.dll")))
    return TExibicaoErro::Nunca;
  // Access violations and focus errors show only in debug mode. The first test reads the user
  // message, the second reads the raw one.
  if (MensagemUsuario.contains(QLatin1String("Access violation at address")) ||
      Mensagem.contains(QLatin1String("Cannot focus a disabled or invisible window")))
    return TExibicaoErro::SoDepuracao;
  // Every other message is always shown.
  return TExibicaoErro::Sempre;
}
