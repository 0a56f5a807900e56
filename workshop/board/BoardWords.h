#pragma once

#include "workshop/board/BoardRules.h"

#include <QString>

namespace workshop {

// The colours as a person names them, for print-outs that are read rather
// than parsed: "verde", "laranja", "vermelho" for the strip; a waiting row's
// background and text ("roxo, texto amarelo"), or "normal" with no rule.
QString stripWords(Strip strip);
QString rowColourWords(const RowColours& colours);

} // namespace workshop
