/*
 * Exposes the generated constant arrays and their element counts as read-only spans.
 */
#include "cfop/CfopTabela.h"

namespace CfopTabela {

std::span<const CfopLinha> Sinteticos() { return {detail::kSinteticos, detail::kNumSinteticos}; }

std::span<const CfopLinha> Analiticos() { return {detail::kAnaliticos, detail::kNumAnaliticos}; }

}  // namespace CfopTabela
