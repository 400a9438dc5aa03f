#pragma once

#include <QString>
#include <cstddef>
#include <span>

// The CFOP table as amended in 2022, compiled into the program from data/*.tsv.
// Texts are UTF-8 exactly as in the files (typographic quotes included).
struct CfopLinha {
  int codigo;
  const char* descricao;
  const char* descricao_completa;  // nullptr for group codes

  QString Descricao() const { return QString::fromUtf8(descricao); }
  QString DescricaoCompleta() const {
    return descricao_completa ? QString::fromUtf8(descricao_completa) : QString();
  }
};

namespace CfopTabela {
// Group codes (x000 ... x900), ascending.
std::span<const CfopLinha> Sinteticos();
// Detail codes with title and explanatory note, ascending.
std::span<const CfopLinha> Analiticos();

namespace detail {
extern const CfopLinha kSinteticos[];
extern const CfopLinha kAnaliticos[];
extern const std::size_t kNumSinteticos;
extern const std::size_t kNumAnaliticos;
}  // namespace detail
}  // namespace CfopTabela
