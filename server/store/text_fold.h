#pragma once

#include <string>
#include <string_view>

namespace crmapi::store {

// Folds text for case-insensitive search: ASCII and Cyrillic letters to lower case, "ё" to "е", and the
// Latin letters that look like Cyrillic ones on number plates (A B C E H K M O P T X Y) to those Cyrillic
// letters, so "a123bc777" finds "А123ВС777". Both sides of a comparison must be folded alike.
std::string fold_text(std::string_view text);

// The ASCII digits of a text, in order ("+7 (926) 111-22-33" gives "79261112233").
std::string digits_of(std::string_view text);

// Escapes "%", "_" and "\" for a LIKE pattern written with ESCAPE '\'.
std::string escape_like(std::string_view text);

}  // namespace crmapi::store
