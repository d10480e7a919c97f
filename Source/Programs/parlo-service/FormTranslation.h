#pragma once

// Translation of texts whose format arguments have forms ("{Count}|plural(one=pelt,other=pelts)"):
// the text is translated with each such argument kept whole, as every backend keeps protected
// pieces, and the wording of each form is translated as a text of its own and put back in place.
// Translated on their own, the forms cannot trade words with the sentence around them or with each
// other, which a backend that reorders words (an adjective after its noun) would otherwise do.

#include "Programs/parlo-service/Translator.h"

#include <string>
#include <vector>

namespace parlo::service
{

// Translates `texts` with `backend`, forms included. The result has the backend's meaning: one
// entry per text, nothing for a text the backend could not translate with its protected pieces
// intact, or an error when the backend failed as a whole. A form wording whose translation failed
// or would not fit in its place (a comma in an unquoted form, say) keeps its source wording.
BatchTranslation TranslateWithForms(Translator& backend, const std::vector<std::string>& texts);

} // namespace parlo::service
