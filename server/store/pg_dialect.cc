#include "store/pg_dialect.h"

#include <cctype>
#include <functional>
#include <unordered_map>
#include <vector>

#include "store/db.h"

namespace crmapi::store::pg {

namespace {

// String covers single-quoted literals and dollar-quoted bodies, Quoted covers double-quoted and
// backtick names, and both Space and Comment count as blank for is_blank.
enum class Kind { Word, String, Quoted, Param, Number, Punct, Space, Comment };

// The text is the exact source slice, so emit can copy any token it does not rewrite unchanged.
struct Token {
  Kind kind;
  std::string text;
};

bool is_word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
// A '$' may continue a word but cannot start one, so "a$b" is one Word while "$1" and "$tag$" go
// to their own branches.
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Keyword tests compare against this uppercase form; the unsigned cast keeps toupper defined for
// bytes above 127.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Function names are looked up in this lowercase form, so "IFNULL" and "ifnull" find the same
// entry.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The end of a quoted run that starts at `at` with `quote`; a doubled quote stays inside.
std::size_t quoted_end(std::string_view sql, std::size_t at, char quote) {
  // Scanning starts after the opening quote and the result is one past the closing one; for
  // 'it''s' at index 0 the doubled quote at 3 and 4 is stepped over and the result is 7.
  std::size_t i = at + 1;
  while (i < sql.size()) {
    if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  throw DbError("unterminated quote in SQL");
}

// Each branch finds where its token ends and push takes the slice from i to there, so tokens
// follow each other with no gap. Branch order matters: comments are tested before punctuation, and
// dollar quotes before $N parameters.
std::vector<Token> lex(std::string_view sql) {
  std::vector<Token> out;
  std::size_t i = 0;
  auto push = [&](Kind kind, std::size_t end) {
    out.push_back({kind, std::string(sql.substr(i, end - i))});
    i = end;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      std::size_t end = i;
      while (end < sql.size() && std::isspace(static_cast<unsigned char>(sql[end])) != 0) ++end;
      push(Kind::Space, end);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // A line comment stops before its newline, which then starts the next Space token; without a
      // newline it runs to the end of the text.
      std::size_t end = sql.find('\n', i);
      push(Kind::Comment, end == std::string_view::npos ? sql.size() : end);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      std::size_t end = sql.find("*/", i + 2);
      if (end == std::string_view::npos) throw DbError("unterminated comment in SQL");
      push(Kind::Comment, end + 2);
    } else if (c == '\'') {
      push(Kind::String, quoted_end(sql, i, '\''));
    } else if (c == '"' || c == '`') {
      push(Kind::Quoted, quoted_end(sql, i, c));
    } else if (c == '$' && i + 1 < sql.size() && (sql[i + 1] == '$' || is_word_start(sql[i + 1]))) {
      // A dollar-quoted body ($$ ... $$ or $tag$ ... $tag$) stays as it is.
      std::size_t tag_end = sql.find('$', i + 1);
      if (tag_end == std::string_view::npos) throw DbError("unterminated dollar quote in SQL");
      // The tag runs from this '$' to the next one inclusive, "$$" or "$fn$" for example, and the
      // body ends at the next copy of that same tag.
      std::string_view tag = sql.substr(i, tag_end - i + 1);
      std::size_t close = sql.find(tag, tag_end + 1);
      if (close == std::string_view::npos) throw DbError("unterminated dollar quote in SQL");
      push(Kind::String, close + tag.size());
    } else if (c == '?' || (c == '$' && i + 1 < sql.size() && is_digit(sql[i + 1]))) {
      // A parameter is '?' with optional digits or '$' with at least one digit; a lone "?" still
      // makes a one-character token, which emit rejects.
      std::size_t end = i + 1;
      while (end < sql.size() && is_digit(sql[end])) ++end;
      push(Kind::Param, end);
    } else if (is_word_start(c)) {
      std::size_t end = i;
      while (end < sql.size() && is_word_char(sql[end])) ++end;
      push(Kind::Word, end);
    } else if (is_digit(c) || (c == '.' && i + 1 < sql.size() && is_digit(sql[i + 1]))) {
      // Digits and dots are taken as one run with an optional signed exponent, so "1.5e-3" is a
      // single Number token.
      std::size_t end = i;
      while (end < sql.size() && (is_digit(sql[end]) || sql[end] == '.')) ++end;
      if (end < sql.size() && (sql[end] == 'e' || sql[end] == 'E')) {
        ++end;
        if (end < sql.size() && (sql[end] == '+' || sql[end] == '-')) ++end;
        while (end < sql.size() && is_digit(sql[end])) ++end;
      }
      push(Kind::Number, end);
    } else {
      // These two-character operators stay one token so "==" can be found and "::" or "||" are not
      // split; every other character, brackets, commas and ";" included, is one Punct token.
      static constexpr std::string_view kPairs[] = {"||", "<>", "!=", "<=", ">=", "==", "::", "->"};
      std::size_t end = i + 1;
      for (std::string_view pair : kPairs) {
        if (sql.substr(i, 2) == pair) end = i + 2;
      }
      push(Kind::Punct, end);
    }
  }
  return out;
}

// Blank tokens are skipped when looking ahead for the next meaningful token and trimmed from the
// edges of arguments and sort terms.
bool is_blank(const Token& token) { return token.kind == Kind::Space || token.kind == Kind::Comment; }

using Args = std::vector<std::string>;
using Rewrite = std::function<std::string(const Args&)>;

std::string join(const Args& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += args[i];
  }
  return out;
}

// Only the name changes and the translated arguments stay in place, so ifnull(a, b) becomes
// COALESCE(a, b).
Rewrite renamed(std::string name) {
  return [name = std::move(name)](const Args& args) { return name + "(" + join(args) + ")"; };
}

// GREATEST/LEAST for the scalar form with two or more arguments; the aggregate keeps its name.
Rewrite scalar_or_aggregate(std::string aggregate, std::string scalar) {
  return [aggregate = std::move(aggregate), scalar = std::move(scalar)](const Args& args) {
    // max(x) stays the aggregate MAX(x), while max(a, b) becomes GREATEST(a, b).
    return (args.size() >= 2 ? scalar : aggregate) + "(" + join(args) + ")";
  };
}

// The argument is already trimmed and translated; a leading DISTINCT followed by a space or
// newline, in any case, moves to `distinct`, so "DISTINCT name" yields "name".
std::string without_distinct(const std::string& arg, std::string& distinct) {
  std::string head = upper(arg.substr(0, 9));
  if (head == "DISTINCT " || head == "DISTINCT\n") {
    distinct = "DISTINCT ";
    return arg.substr(9);
  }
  return arg;
}

// Keys are lowercase SQLite names. Each Rewrite receives arguments that are already translated, so
// nested calls are rewritten from the inside out. total and json_group_array wrap their aggregate
// in COALESCE so an empty group gives 0 or '[]' instead of NULL. The table is built once, on first
// use.
const std::unordered_map<std::string, Rewrite>& functions() {
  static const std::unordered_map<std::string, Rewrite> table = {
      {"max", scalar_or_aggregate("MAX", "GREATEST")},
      {"min", scalar_or_aggregate("MIN", "LEAST")},
      {"round", renamed("crm_round")},
      {"instr", renamed("strpos")},
      {"ifnull", renamed("COALESCE")},
      {"date", renamed("crm_date")},
      {"datetime", renamed("crm_datetime")},
      {"strftime", renamed("crm_strftime")},
      {"hex", renamed("crm_hex")},
      {"randomblob", renamed("crm_randomblob")},
      {"json_each", renamed("crm_json_each")},
      {"json_set", renamed("crm_json_set")},
      {"json_extract", renamed("crm_json_extract")},
      {"json_valid", renamed("crm_json_valid")},
      {"json_object", [](const Args& args) { return "CAST(json_build_object(" + join(args) + ") AS TEXT)"; }},
      {"json_array", [](const Args& args) { return "CAST(json_build_array(" + join(args) + ") AS TEXT)"; }},
      {"json_array_length",
       [](const Args& args) {
         // Only the one-argument form is mapped, and the text is cast because PostgreSQL's
         // json_array_length takes json.
         if (args.size() != 1) throw DbError("json_array_length with a path has no PostgreSQL translation");
         return "json_array_length(CAST(" + args[0] + " AS JSON))";
       }},
      {"json_group_array",
       [](const Args& args) { return "COALESCE(CAST(json_agg(" + join(args) + ") AS TEXT), '[]')"; }},
      {"group_concat",
       [](const Args& args) {
         // group_concat(x) becomes string_agg(CAST(x AS TEXT), ',') and group_concat(DISTINCT x,
         // ';') becomes string_agg(DISTINCT CAST(x AS TEXT), ';'), so DISTINCT stays outside the
         // cast as the aggregate's modifier.
         if (args.empty() || args.size() > 2) throw DbError("group_concat takes one or two arguments");
         std::string distinct;
         std::string value = without_distinct(args[0], distinct);
         return "string_agg(" + distinct + "CAST(" + value + " AS TEXT), " + (args.size() == 2 ? args[1] : "','") +
                ")";
       }},
      {"total",
       [](const Args& args) { return "CAST(COALESCE(SUM(" + join(args) + "), 0) AS DOUBLE PRECISION)"; }},
      {"iif",
       [](const Args& args) {
         if (args.size() != 3) throw DbError("iif takes three arguments");
         // The parentheses keep the CASE expression a single operand wherever iif stood.
         return "(CASE WHEN " + args[0] + " THEN " + args[1] + " ELSE " + args[2] + " END)";
       }},
  };
  return table;
}

// A read-only walker over one token vector. Each method takes a half-open index range and returns
// the index after what it consumed, so calls can nest over sub-ranges such as function arguments
// or subqueries. schema_ turns on the identity rule for INTEGER PRIMARY.
class Translator {
 public:
  // Only a reference to the tokens is kept, so the vector must outlive the translator.
  Translator(const std::vector<Token>& tokens, bool schema) : tokens_(tokens), schema_(schema) {}

  // The translation of tokens [begin, end).
  std::string emit(std::size_t begin, std::size_t end) const {
    std::string out;
    std::size_t i = begin;
    while (i < end) {
      const Token& token = tokens_[i];
      if (token.kind == Kind::Param) {
        // A numbered "?2" and a "$2" both come out as "$2"; a bare "?" throws, and the partial
        // output is discarded with the exception.
        out += "$" + token.text.substr(1);
        if (token.text.size() == 1) throw DbError("an unnumbered ? parameter has no PostgreSQL translation");
        ++i;
      } else if (token.kind == Kind::Punct && token.text == "==") {
        out += "=";
        ++i;
      } else if (token.kind == Kind::Word) {
        // A word may consume several tokens, such as a whole function call, so the returned index
        // is used in place of i + 1.
        i = emit_word(i, end, out);
      } else {
        out += token.text;
        ++i;
      }
    }
    return out;
  }

  // The index of the next token at or after `i` that is not blank, or `end`.
  std::size_t next(std::size_t i, std::size_t end) const {
    while (i < end && is_blank(tokens_[i])) ++i;
    return i;
  }

  bool word_at(std::size_t i, std::size_t end, std::string_view word) const {
    // The word is compared with the uppercased token text, so callers must pass it in uppercase.
    return i < end && tokens_[i].kind == Kind::Word && upper(tokens_[i].text) == word;
  }

  bool punct_at(std::size_t i, std::size_t end, std::string_view text) const {
    return i < end && tokens_[i].kind == Kind::Punct && tokens_[i].text == text;
  }

  // CREATE [UNIQUE] INDEX at `create`.
  bool creates_index(std::size_t create, std::size_t end) const {
    // An optional UNIQUE between CREATE and INDEX is stepped over.
    std::size_t kind = next(create + 1, end);
    if (word_at(kind, end, "UNIQUE")) kind = next(kind + 1, end);
    return word_at(kind, end, "INDEX");
  }

  // A list of sort terms that ends at `end`.
  void emit_sort_list(std::size_t begin, std::size_t end, std::string& out) const {
    // emit_sort_terms stops early at a listed keyword, a ";" or an unmatched ")". Inside an index
    // column list such an early stop means a form this translation does not handle, so it throws.
    std::size_t stop = emit_sort_terms(begin, end, out);
    if (stop != end) throw DbError("unexpected index column list");
  }

  // The index of the ")" that closes the "(" at `open`.
  std::size_t closing(std::size_t open, std::size_t end) const {
    // The token at `open` must be "("; depth counts from it, and the first ")" that brings depth
    // back to zero is the match.
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
      if (punct_at(i, end, "(")) ++depth;
      if (punct_at(i, end, ")") && --depth == 0) return i;
    }
    throw DbError("unbalanced parentheses in SQL");
  }

 private:
  // The decision rests on the next non-blank token. A name from the function table is rewritten
  // only when "(" follows it, so a column named date stays as written. INTEGER, REAL and BLOB are
  // matched case-sensitively, while the other keywords are matched in any case.
  std::size_t emit_word(std::size_t i, std::size_t end, std::string& out) const {
    const std::string& text = tokens_[i].text;
    const std::string word = upper(text);
    std::size_t after = next(i + 1, end);
    if (punct_at(after, end, "(")) {
      auto& table = functions();
      if (auto found = table.find(lower(text)); found != table.end()) {
        std::size_t close = closing(after, end);
        // The whole call, parentheses included, is replaced, and scanning resumes after its ")".
        out += found->second(arguments(after, close));
        return close + 1;
      }
    }
    if (text == "INTEGER") {
      // In schema mode "INTEGER PRIMARY KEY" becomes an identity column, so inserts that leave the
      // key out still get numbers, as SQLite's rowid alias does.
      if (schema_ && word_at(after, end, "PRIMARY")) {
        out += "BIGINT GENERATED BY DEFAULT AS IDENTITY";
      } else {
        out += "BIGINT";
      }
    } else if (text == "REAL") {
      out += "DOUBLE PRECISION";
    } else if (text == "BLOB") {
      out += "BYTEA";
    } else if (word == "AUTOINCREMENT") {
      // identity columns number themselves
    } else if (word == "WITHOUT" && word_at(after, end, "ROWID")) {
      // Both WITHOUT and ROWID are dropped, along with the blanks between them.
      return after + 1;
    } else if (word == "LIKE") {
      // ILIKE keeps the case-insensitive matching that SQLite's LIKE has by default.
      out += "ILIKE";
    } else if (word == "GLOB") {
      // The pattern is the single next non-blank token, a literal or a parameter, so "name GLOB
      // 'a*'" becomes "name ~ crm_glob('a*')".
      std::size_t pattern = next(i + 1, end);
      if (pattern >= end) throw DbError("GLOB without a pattern");
      out += "~ crm_glob(" + emit(pattern, pattern + 1) + ")";
      return pattern + 1;
    } else if (word == "IS") {
      return emit_is(i, end, out);
    } else if (word == "ORDER" && word_at(after, end, "BY")) {
      // "ORDER", the blanks and "BY" are copied as they are, and the terms after them get their
      // NULL placement.
      out += text + emit(i + 1, after + 1);
      return emit_sort_terms(after + 1, end, out);
    } else if ((word == "FROM" || word == "JOIN") && punct_at(after, end, "(") &&
               (word_at(next(after + 1, end), end, "SELECT") || word_at(next(after + 1, end), end, "WITH") ||
                word_at(next(after + 1, end), end, "VALUES"))) {
      return emit_derived_table(i, after, end, out);
    } else {
      out += text;
    }
    return i + 1;
  }

  // SQLite's "a IS b" and "a IS NOT b" compare any values, NULL included.
  std::size_t emit_is(std::size_t i, std::size_t end, std::string& out) const {
    // IS followed by NULL, TRUE, FALSE or DISTINCT, with or without NOT, is kept as it stands.
    // Otherwise "a IS b" becomes "a IS NOT DISTINCT FROM b", and "a IS NOT b" becomes "a IS
    // DISTINCT FROM b", with NOT consumed here.
    std::size_t after = next(i + 1, end);
    auto keeps_is = [&](std::size_t at) {
      return word_at(at, end, "NULL") || word_at(at, end, "TRUE") || word_at(at, end, "FALSE") ||
             word_at(at, end, "DISTINCT");
    };
    if (keeps_is(after)) {
      // Only IS is written here; the following NOT, NULL or other word is written by the caller's
      // loop.
      out += tokens_[i].text;
      return i + 1;
    }
    if (word_at(after, end, "NOT")) {
      std::size_t object = next(after + 1, end);
      if (keeps_is(object)) {
        out += tokens_[i].text;
        return i + 1;
      }
      out += "IS DISTINCT FROM";
      return after + 1;
    }
    out += "IS NOT DISTINCT FROM";
    return i + 1;
  }

  // SQLite sorts NULL first in ascending order and last in descending order; PostgreSQL the other way.
  // Each term says where NULL goes unless it does already. Returns where the terms end.
  std::size_t emit_sort_terms(std::size_t begin, std::size_t end, std::string& out) const {
    // At parenthesis depth zero, any of these words, a ";" or a ")" that closes an enclosing
    // parenthesis ends the list. So "ORDER BY a, b DESC LIMIT 5" becomes "a NULLS FIRST, b DESC
    // NULLS LAST", and LIMIT is left for the caller.
    static const char* const kEnds[] = {"LIMIT", "OFFSET", "UNION", "EXCEPT", "INTERSECT", "FETCH", "WINDOW",
                                        "RETURNING", "ROWS", "RANGE", "GROUPS", "ON", "WHERE", "DO"};
    int depth = 0;
    std::size_t term = begin;
    std::size_t i = begin;
    auto finish_term = [&](std::size_t stop) {
      std::size_t last = stop;
      while (last > term && is_blank(tokens_[last - 1])) --last;
      // Trailing blanks are split off so the NULLS clause follows the term text directly: "a  "
      // becomes "a NULLS FIRST  ".
      out += emit(term, last) + null_placement(term, last) + emit(last, stop);
    };
    for (; i < end; ++i) {
      if (punct_at(i, end, "(")) ++depth;
      // A depth below zero means the ")" belongs to an enclosing parenthesis, as in "OVER (ORDER
      // BY x)", so the list ends before it.
      if (punct_at(i, end, ")") && --depth < 0) break;
      if (depth != 0) continue;
      if (punct_at(i, end, ";")) break;
      bool stop = false;
      for (const char* word : kEnds) stop = stop || word_at(i, end, word);
      if (stop) break;
      if (punct_at(i, end, ",")) {
        finish_term(i);
        // The comma is written by itself; the blanks after it stay at the front of the next term
        // and are copied with it.
        out += ",";
        term = i + 1;
      }
    }
    // The last term is finished even when it is empty; null_placement adds nothing for an empty
    // term.
    finish_term(i);
    return i;
  }

  // Where NULL sorts for the sort term [begin, last): nothing when the term says so itself.
  std::string null_placement(std::size_t begin, std::size_t last) const {
    if (last == begin) return {};
    for (std::size_t i = begin; i < last; ++i) {
      if (word_at(i, last, "NULLS")) return {};
    }
    // `last` is the term's final non-blank token, so a term ending in DESC gets NULLS LAST, and
    // one ending in ASC or in no direction gets NULLS FIRST.
    return word_at(last - 1, last, "DESC") ? " NULLS LAST" : " NULLS FIRST";
  }

  // PostgreSQL 15 wants a name for a subquery in FROM; SQLite does not.
  std::size_t emit_derived_table(std::size_t word, std::size_t open, std::size_t end, std::string& out) const {
    // A listed word after the ")" starts a following clause rather than naming the subquery. Any
    // other Word, AS included, or a Quoted name counts as a name.
    static const char* const kClauses[] = {"WHERE", "GROUP", "ORDER", "LIMIT", "OFFSET", "HAVING", "WINDOW", "UNION",
                                           "EXCEPT", "INTERSECT", "JOIN", "LEFT", "RIGHT", "INNER", "CROSS",
                                           "FULL", "NATURAL", "ON", "USING", "RETURNING"};
    std::size_t close = closing(open, end);
    // The subquery body is translated recursively, so derived tables nested inside it get names
    // too.
    out += tokens_[word].text + emit(word + 1, open) + "(" + emit(open + 1, close) + ")";
    std::size_t after = next(close + 1, end);
    bool named = after < end && tokens_[after].kind == Kind::Word;
    for (const char* clause : kClauses) {
      if (word_at(after, end, clause)) named = false;
    }
    if (after < end && tokens_[after].kind == Kind::Quoted) named = true;
    // The name uses the index of the closing ")", which is unique across the whole token vector,
    // for example crm_derived_17.
    if (!named) out += " AS crm_derived_" + std::to_string(close);
    return close + 1;
  }

  // The translated arguments of a call whose parentheses are at `open` and `close`.
  Args arguments(std::size_t open, std::size_t close) const {
    // Arguments are split at commas at depth zero, then trimmed and translated. "f()" gives an
    // empty list, while "f(a,)" gives "a" and an empty last argument.
    Args out;
    std::size_t start = open + 1;
    int depth = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
      if (punct_at(i, close, "(")) ++depth;
      if (punct_at(i, close, ")")) --depth;
      if (depth == 0 && punct_at(i, close, ",")) {
        out.push_back(trimmed(start, i));
        start = i + 1;
      }
    }
    std::string last = trimmed(start, close);
    if (!last.empty() || !out.empty()) out.push_back(std::move(last));
    return out;
  }

  std::string trimmed(std::size_t begin, std::size_t end) const {
    // Leading and trailing blanks, comments included, are dropped from each argument.
    begin = next(begin, end);
    while (end > begin && is_blank(tokens_[end - 1])) --end;
    return emit(begin, end);
  }

  const std::vector<Token>& tokens_;
  bool schema_;
};

// One statement's tokens, without its closing ";".
struct Span {
  // Indices into the token vector; end is the index of the ";" or the vector's size.
  std::size_t begin;
  std::size_t end;
};

// Only Punct tokens can split, so semicolons inside strings, quoted names or comments never end a
// statement. A final span is always added; it may be empty or blank after a trailing ";". Trigger
// bodies are split here too, and translate skips their pieces.
std::vector<Span> statements(const std::vector<Token>& tokens) {
  std::vector<Span> out;
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.kind != Kind::Punct) continue;
    if (token.text == "(") ++depth;
    if (token.text == ")") --depth;
    if (token.text == ";" && depth == 0) {
      out.push_back({start, i});
      start = i + 1;
    }
  }
  out.push_back({start, tokens.size()});
  return out;
}

// Where a statement that begins at `first` ends: after "END" and its ";" for a trigger, else at `end`.
std::size_t trigger_end(const Translator& translator, const std::vector<Token>& tokens, std::size_t first) {
  // The search starts at CREATE and runs over the whole vector, past the current span, to the
  // first END followed by ";". It returns that ";", and the caller adds one.
  for (std::size_t i = first; i < tokens.size(); ++i) {
    if (translator.word_at(i, tokens.size(), "END") &&
        translator.punct_at(translator.next(i + 1, tokens.size()), tokens.size(), ";")) {
      return translator.next(i + 1, tokens.size());
    }
  }
  throw DbError("a trigger without its END");
}

// Each span is translated on its own and its ";" is written back afterwards, so separators and
// blanks are kept. A skipped trigger writes nothing, not even its ";".
std::string translate(std::string_view sql, bool schema, Triggers triggers) {
  const std::vector<Token> tokens = lex(sql);
  const Translator translator(tokens, schema);
  std::string out;
  std::size_t skip_to = 0;
  for (const Span& span : statements(tokens)) {
    // Spans that lie inside a skipped trigger body.
    if (span.begin < skip_to) continue;
    std::size_t first = translator.next(span.begin, span.end);
    // A blank-only span, such as comments after the last ";", is copied as it is.
    if (first == span.end) {
      out += translator.emit(span.begin, span.end);
    } else if (translator.word_at(first, span.end, "PRAGMA")) {
      // engine settings of SQLite: nothing to do here
    } else if (translator.word_at(first, span.end, "CREATE") &&
               translator.word_at(translator.next(first + 1, span.end), span.end, "TRIGGER")) {
      // Single statements refuse triggers; schema mode refuses them or drops them, as the caller
      // chooses.
      if (triggers == Triggers::Refuse) {
        throw DbError("a SQLite trigger has no PostgreSQL translation; the step needs its own PostgreSQL text");
      }
      skip_to = trigger_end(translator, tokens, first) + 1;
      continue;
    } else if (translator.word_at(first, span.end, "REPLACE") ||
               (translator.word_at(first, span.end, "INSERT") &&
                translator.word_at(translator.next(first + 1, span.end), span.end, "OR") &&
                translator.word_at(
                    translator.next(translator.next(first + 1, span.end) + 1, span.end), span.end, "REPLACE"))) {
      // A leading REPLACE INTO is refused as well.
      throw DbError("INSERT OR REPLACE has no PostgreSQL translation; write an upsert with ON CONFLICT");
    } else if (translator.word_at(first, span.end, "INSERT") &&
               translator.word_at(translator.next(first + 1, span.end), span.end, "OR")) {
      // INSERT OR IGNORE: the conflict clause goes before RETURNING, or at the end.
      std::size_t or_word = translator.next(first + 1, span.end);
      // "INSERT OR IGNORE INTO t ... RETURNING id" becomes "INSERT INTO t ... ON CONFLICT DO
      // NOTHING RETURNING id". OR, IGNORE and the blanks before IGNORE are dropped, and only a
      // RETURNING at depth zero counts.
      std::size_t ignore = translator.next(or_word + 1, span.end);
      // Other conflict forms, such as INSERT OR ABORT, are refused.
      if (!translator.word_at(ignore, span.end, "IGNORE")) throw DbError("unsupported INSERT OR form");
      std::size_t returning = span.end;
      int depth = 0;
      for (std::size_t i = ignore + 1; i < span.end; ++i) {
        if (translator.punct_at(i, span.end, "(")) ++depth;
        if (translator.punct_at(i, span.end, ")")) --depth;
        if (depth == 0 && translator.word_at(i, span.end, "RETURNING")) {
          returning = i;
          break;
        }
      }
      std::size_t body_end = returning;
      while (body_end > ignore + 1 && is_blank(tokens[body_end - 1])) --body_end;
      // Leading blanks and comments before INSERT are copied first.
      out += translator.emit(span.begin, first) + "INSERT" + translator.emit(ignore + 1, body_end) +
             " ON CONFLICT DO NOTHING" + translator.emit(body_end, span.end);
    } else if (schema && translator.word_at(first, span.end, "CREATE") && translator.creates_index(first, span.end)) {
      // Index columns sort NULL as SQLite does, so the translated ORDER BY can walk the index.
      std::size_t on = first;
      while (on < span.end && !translator.word_at(on, span.end, "ON")) ++on;
      // The first step lands on the table name and the second on "(", so the name must be a single
      // token.
      std::size_t open = translator.next(on + 1, span.end);
      open = translator.next(open + 1, span.end);
      if (on == span.end || !translator.punct_at(open, span.end, "(")) throw DbError("unexpected CREATE INDEX form");
      std::size_t close = translator.closing(open, span.end);
      std::string columns;
      // Index columns get the same NULLS placement as sort terms: "(a, b DESC)" becomes "(a NULLS
      // FIRST, b DESC NULLS LAST)". Everything from ")" on, a WHERE clause included, is emitted
      // normally.
      translator.emit_sort_list(open + 1, close, columns);
      out += translator.emit(span.begin, open + 1) + columns + translator.emit(close, span.end);
    } else if (schema && translator.word_at(first, span.end, "CREATE") &&
               translator.word_at(translator.next(first + 1, span.end), span.end, "TABLE")) {
      // Every table gets the rowid SQLite keeps for it, as a column of its own.
      std::size_t open = first;
      // The search stops at the first "(" or at AS, so CREATE TABLE ... AS SELECT is emitted with
      // no added column.
      while (open < span.end && !translator.punct_at(open, span.end, "(") && !translator.word_at(open, span.end, "AS")) {
        ++open;
      }
      if (open == span.end || !translator.punct_at(open, span.end, "(")) {
        out += translator.emit(span.begin, span.end);
      } else {
        std::size_t close = translator.closing(open, span.end);
        // The rowid column goes after the last definition and before the table's ")".
        out += translator.emit(span.begin, close) + ",\n  rowid BIGINT GENERATED BY DEFAULT AS IDENTITY" +
               translator.emit(close, span.end);
      }
    } else {
      out += translator.emit(span.begin, span.end);
    }
    if (span.end < tokens.size()) out += ";";
  }
  return out;
}

}  // namespace

// Statement mode applies no schema rules: INTEGER is always plain BIGINT, no rowid column is
// added, index lists are left alone and triggers throw.
std::string translate_statement(std::string_view sql) { return translate(sql, false, Triggers::Refuse); }

// Schema mode adds the identity, rowid and index rules on top of the statement rules.
std::string translate_schema(std::string_view sql, Triggers triggers) { return translate(sql, true, triggers); }

}  // namespace crmapi::store::pg
