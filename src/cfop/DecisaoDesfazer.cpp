#include "cfop/DecisaoDesfazer.h"

#include <QStringList>

#include "platform/Clock.h"

using namespace Diario;

namespace {

// The stamp a row carries for the inclusion or the alteration, as one moment.
std::optional<QDateTime> Carimbo(const Tabela& t, const EntradaDesfazer::Linha& l, int data,
                                 int hora) {
  const Valor d = l.colunas.value(t.colunas[std::size_t(data)]);
  const Valor h = l.colunas.value(t.colunas[std::size_t(hora)]);
  if (!d || !h) return std::nullopt;
  const QDate dia = QDate::fromString(d->left(10), QStringLiteral("yyyy-MM-dd"));
  const QTime tempo = QTime::fromString(h->right(13).left(12), QStringLiteral("HH:mm:ss.zzz"));
  if (!dia.isValid() || !tempo.isValid()) return std::nullopt;
  return Clock::WallClock(dia, tempo);
}

bool NaJanela(const EntradaDesfazer& e, const std::optional<QDateTime>& quando) {
  if (!quando) return false;
  // The journal's start is to the second, its last line a moment before the row's stamp.
  const QDateTime de = e.inicio.addSecs(-1);
  const QDateTime ate = e.fim.addSecs(2);
  return *quando >= de && *quando <= ate;
}

QStringList Diferentes(const Tabela& t, const std::vector<int>& campos,
                       const EntradaDesfazer::Linha& atual, const Valores& esperado) {
  QStringList nomes;
  for (int i : campos)
    if (!Iguais(atual.colunas.value(t.colunas[std::size_t(i)]), esperado[std::size_t(i)]))
      nomes << t.colunas[std::size_t(i)];
  return nomes;
}

// What the run wrote, or was about to write when it stopped: its stamps included.
const Registro* Escrito(const EntradaDesfazer& e) {
  if (e.resultado && e.resultado->situacao == kGravado) return e.resultado;
  return e.enviado;
}

DecisaoDesfazer Deixar(const QString& motivo) { return {DecisaoDesfazer::Deixar, motivo, {}}; }

DecisaoDesfazer Alterado(const EntradaDesfazer& e, const Tabela& t) {
  const Registro& a = *e.antes;
  const EntradaDesfazer::Linha& atual = *e.atual;
  std::vector<int> conteudo, escritos;
  for (int i = 0; i < kCampos; ++i) {
    if (!t.Tem(i)) continue;
    if (Conteudo(i)) conteudo.push_back(i);
    if (Conteudo(i) || Alteracao(i)) escritos.push_back(i);
  }
  // Already as before: the run never wrote it, or it was given back.
  if (Diferentes(t, escritos, atual, a.anterior).isEmpty())
    return {DecisaoDesfazer::SemAlteracao, {}, escritos};
  QStringList diferentes;
  if (const Registro* escrito = Escrito(e)) {
    diferentes = Diferentes(t, escritos, atual, escrito->novo);
  } else {
    // No record of what it wrote: the texts the run had to write, stamped while it ran.
    diferentes = Diferentes(t, conteudo, atual, a.novo);
    if (diferentes.isEmpty() && !NaJanela(e, Carimbo(t, atual, DataAlt, HoraAlt)))
      diferentes << t.colunas[DataAlt] << t.colunas[HoraAlt];
  }
  if (!diferentes.isEmpty())
    return Deixar(QStringLiteral("alterado depois da atualização (%1)")
                      .arg(diferentes.join(QStringLiteral(", "))));
  return {DecisaoDesfazer::Restaurar, {}, escritos};
}

DecisaoDesfazer Incluido(const EntradaDesfazer& e, const Tabela& t) {
  const EntradaDesfazer::Linha& atual = *e.atual;
  QStringList diferentes;
  for (const auto& [coluna, valor] : e.inclusao)
    if (!Iguais(atual.colunas.value(coluna), valor)) diferentes << coluna;
  // Never altered since.
  for (int i : {int(UsuarioAlt), int(DataAlt), int(HoraAlt)})
    if (atual.colunas.value(t.colunas[std::size_t(i)])) diferentes << t.colunas[std::size_t(i)];
  if (const Registro* escrito = Escrito(e)) {
    // Another inclusion of the same code (a later run) carries another stamp.
    QStringList carimbo;
    for (int i : {int(UsuarioInc), int(DataInc), int(HoraInc)})
      if (!Iguais(atual.colunas.value(t.colunas[std::size_t(i)]), escrito->novo[std::size_t(i)]))
        carimbo << t.colunas[std::size_t(i)];
    if (!carimbo.isEmpty() && escrito->situacao == kEnviado)
      return Deixar(QStringLiteral("não foi incluído por esta atualização"));
    diferentes << carimbo;
  } else if (!NaJanela(e, Carimbo(t, atual, DataInc, HoraInc))) {
    return Deixar(QStringLiteral("não foi incluído por esta atualização"));
  }
  if (!diferentes.isEmpty())
    return Deixar(QStringLiteral("alterado depois da atualização (%1)")
                      .arg(diferentes.join(QStringLiteral(", "))));
  return {DecisaoDesfazer::Excluir, {}, {}};
}

}  // namespace

DecisaoDesfazer Decidir(const EntradaDesfazer& e) {
  const Registro& a = *e.antes;
  const Tabela& t = *TabelaPorNome(a.tabela);
  const QString situacao = e.resultado ? e.resultado->situacao : QString();
  const bool talvez =
      situacao == kGravado || situacao == kIncerto || (!e.resultado && (e.enviado || e.emVoo));
  // Refused, not done, or never reached: nothing of it is in the database.
  if (!talvez) return {};
  const bool incluido = a.acao == kIncluido;
  if (!e.atual) {
    if (incluido) return {};  // never written, or already gone
    return Deixar(QStringLiteral("o registro não existe mais"));
  }
  if (e.atual->codigo != a.codigo)
    return Deixar(
        QStringLiteral("a chave %1 agora é do CFOP %2").arg(e.atual->chave).arg(e.atual->codigo));
  return incluido ? Incluido(e, t) : Alterado(e, t);
}
