#pragma once

// A few hundred game UI texts of the kinds a project sends for translation: plain labels,
// sentences, format arguments, plural and gender forms, rich-text tags, entities, line breaks and
// texts that are nothing but markup. Used by the tests of both translation backends.

#include <string>
#include <vector>

namespace parlo::service::testing
{

const std::vector<std::string>& GameUiTexts();

} // namespace parlo::service::testing
