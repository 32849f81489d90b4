/*
 * Folds UTF-8 text for search by decoding it one code point at a time, mapping each through
 * fold_code_point and encoding it again. It also offers two small helpers, one that extracts
 * digits and one that escapes LIKE patterns. Bytes that do not form a complete sequence pass
 * through unchanged.
 */
#include "store/text_fold.h"

namespace crmapi::store {

namespace {

// One to four bytes by range: U+0434 (д) is below 0x800 and becomes the two bytes D0 B4.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t fold_code_point(char32_t cp) {
  // Latin letters that have a Cyrillic twin on Russian number plates.
  switch (cp) {
    case U'a': case U'A': return U'а';
    case U'b': case U'B': return U'в';
    case U'c': case U'C': return U'с';
    case U'e': case U'E': return U'е';
    case U'h': case U'H': return U'н';
    case U'k': case U'K': return U'к';
    case U'm': case U'M': return U'м';
    case U'o': case U'O': return U'о';
    case U'p': case U'P': return U'р';
    case U't': case U'T': return U'т';
    case U'x': case U'X': return U'х';
    case U'y': case U'Y': return U'у';
    // Ё (U+0401) is caught here, before the range below, which would otherwise turn it into ё
    // rather than е.
    case U'Ё': case U'ё': return U'е';
    default: break;
  }
  if (cp >= U'A' && cp <= U'Z') return cp + 0x20;
  // Cyrillic capitals А..Я (U+0410..U+042F) lie 0x20 below their small letters: Д U+0414 becomes д
  // U+0434.
  if (cp >= U'А' && cp <= U'Я') return cp + 0x20;
  // The capitals U+0400..U+040F sit 0x50 below their small forms U+0450..U+045F.
  if (cp >= U'Ѐ' && cp <= U'Џ') return cp + 0x50;
  return cp;
}

}  // namespace

std::string fold_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      length = 4;
    } else {
      out.push_back(static_cast<char>(lead));  // stray byte: kept as it is
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text is copied as raw bytes, and decoding stops.
    if (i + length > text.size()) {
      out.append(text.substr(i));
      break;
    }
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Only the lead byte is kept, and decoding resumes at the following byte, which is read afresh
    // as a lead of its own.
    if (!valid) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    append_utf8(out, fold_code_point(cp));
    i += length;
  }
  return out;
}

std::string digits_of(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string escape_like(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace crmapi::store
