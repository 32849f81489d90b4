/*
 * Builds the PostgreSQL script that defines the crm_* helper functions and an aggregate
 * sum(boolean), which translated SQLite statements call. Only crm_fold is generated at run time,
 * from fold_text, so its mapping follows that C++ function. The rest is fixed SQL. Date text or
 * numbers go through crm_moment to crm_moment_apply for the modifiers, and crm_date, crm_datetime
 * and crm_strftime only format the resulting moment. crm_json_path turns '$.a[2].b' into
 * '.a[2].b', then '.a.2.b', then 'a.2.b', then the key array {a,2,b}, and crm_glob turns a GLOB
 * pattern into a regex anchored with ^ and $.
 */
#include "store/pg_functions.h"

#include "store/text_fold.h"

namespace crmapi::store::pg {

namespace {

// Appends the UTF-8 bytes of `cp`, which must be below U+0800: one byte below U+0080, otherwise
// two. The only caller passes code points below U+0500.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else {
    // The lead byte 110xxxxx carries the high five bits and the trailer 10xxxxxx the low six;
    // U+00C0 gives 0xC0|3 = 0xC3, then 0x80|0 = 0x80.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// crm_fold as one translate(): every letter below U+0500 that fold_text changes, mapped to its fold.
std::string fold_function() {
  // translate() maps the i-th character of `from` to the i-th character of `to`, so each changed
  // code point appends to both strings at once to keep them paired.
  std::string from;
  std::string to;
  for (char32_t cp = 0x20; cp < 0x500; ++cp) {
    // Skips DEL and the C1 controls U+0080..U+009F; the C0 controls below U+0020 lie before the
    // loop's start.
    if (cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) continue;
    std::string one;
    append_utf8(one, cp);
    // Each character is folded on its own. Characters that fold to themselves add nothing, so the
    // generated translate() lists only the characters that change.
    std::string folded = fold_text(one);
    if (folded == one) continue;
    from += one;
    to += folded;
  }
  // STRICT makes crm_fold(NULL) return NULL without running translate(). The mapping is written
  // into the SQL text, so a change to fold_text reaches the database only when this script runs
  // again.
  return "CREATE OR REPLACE FUNCTION crm_fold(value text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS\n"
         "$fold$ SELECT translate(value, '" + from + "', '" + to + "') $fold$;\n";
}

// Date functions agree with SQLite's date(), datetime() and strftime() for the forms the code uses:
// a text time, 'now', or a number with 'unixepoch' (else a Julian day), then the modifiers
// 'start of day|month|year', '±N day|hour|minute|second|month|year' and 'weekday N'. Months are
// added as SQLite adds them: the day of the month is kept and overflows into the next month.
constexpr std::string_view kFunctions = R"sql(
CREATE OR REPLACE FUNCTION crm_digits(value text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT regexp_replace(value, '[^0-9]', '', 'g') $$;

CREATE OR REPLACE FUNCTION crm_sum_step(total bigint, value boolean) RETURNS bigint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT CASE WHEN value IS NULL THEN total ELSE coalesce(total, 0) + value::integer END $$;

-- SQLite counts with SUM(condition); NULLs are skipped and no value at all gives NULL.
CREATE OR REPLACE AGGREGATE sum(boolean) (SFUNC = crm_sum_step, STYPE = bigint);

CREATE OR REPLACE FUNCTION crm_round(value double precision) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT round(value::numeric)::double precision $$;

CREATE OR REPLACE FUNCTION crm_round(value double precision, digits integer) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT round(value::numeric, digits)::double precision $$;

CREATE OR REPLACE FUNCTION crm_hex(value bytea) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT upper(encode(value, 'hex')) $$;

CREATE OR REPLACE FUNCTION crm_hex(value text) RETURNS text LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT upper(encode(convert_to(value, 'UTF8'), 'hex')) $$;

CREATE OR REPLACE FUNCTION crm_randomblob(size integer) RETURNS bytea LANGUAGE sql VOLATILE AS
$$ SELECT decode(string_agg(lpad(to_hex(floor(random() * 256)::integer), 2, '0'), ''), 'hex')
   FROM generate_series(1, greatest(size, 1)) $$;

CREATE OR REPLACE FUNCTION crm_moment_apply(moment timestamp, modifiers text[]) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  modifier text;
  parts text[];
  amount numeric;
  unit text;
  months integer;
  target integer;
BEGIN
  IF moment IS NULL THEN RETURN NULL; END IF;
  FOREACH modifier IN ARRAY coalesce(modifiers, '{}'::text[]) LOOP
    modifier := lower(btrim(modifier));
    IF modifier IN ('unixepoch', 'utc', 'localtime', 'auto') THEN
      CONTINUE;
    ELSIF modifier = 'start of day' THEN
      moment := date_trunc('day', moment);
    ELSIF modifier = 'start of month' THEN
      moment := date_trunc('month', moment);
    ELSIF modifier = 'start of year' THEN
      moment := date_trunc('year', moment);
    ELSIF modifier ~ '^weekday [0-6]$' THEN
      target := substr(modifier, 9)::integer;
      moment := moment + make_interval(days => ((target - extract(dow FROM moment)::integer) + 7) % 7);
    ELSE
      parts := regexp_match(modifier, '^([+-]?[0-9]+(\.[0-9]*)?) +([a-z]+?)s?$');
      IF parts IS NULL THEN RETURN NULL; END IF;
      amount := parts[1]::numeric;
      unit := parts[3];
      IF unit = 'day' THEN
        moment := moment + amount * interval '1 day';
      ELSIF unit = 'hour' THEN
        moment := moment + amount * interval '1 hour';
      ELSIF unit = 'minute' THEN
        moment := moment + amount * interval '1 minute';
      ELSIF unit = 'second' THEN
        moment := moment + amount * interval '1 second';
      ELSIF unit IN ('month', 'year') THEN
        months := trunc(amount)::integer * CASE WHEN unit = 'year' THEN 12 ELSE 1 END;
        moment := date_trunc('month', moment) + make_interval(months => months)
                  + (moment - date_trunc('month', moment));
      ELSE
        RETURN NULL;
      END IF;
    END IF;
  END LOOP;
  RETURN moment;
END $$;

CREATE OR REPLACE FUNCTION crm_moment(value text, modifiers text[]) RETURNS timestamp
LANGUAGE plpgsql STABLE PARALLEL SAFE AS $$
BEGIN
  IF value IS NULL THEN RETURN NULL; END IF;
  IF lower(btrim(value)) = 'now' THEN
    RETURN crm_moment_apply(timezone('UTC', now()), modifiers);
  END IF;
  IF btrim(value) ~ '^[+-]?[0-9]+(\.[0-9]*)?$' THEN
    RETURN crm_moment(btrim(value)::double precision, modifiers);
  END IF;
  IF btrim(value) !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}([ T][0-9]{2}:[0-9]{2}(:[0-9]{2}(\.[0-9]+)?)?)?Z?$' THEN
    RETURN NULL;
  END IF;
  RETURN crm_moment_apply(rtrim(btrim(value), 'Z')::timestamp, modifiers);
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION crm_moment(value double precision, modifiers text[]) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF value IS NULL THEN RETURN NULL; END IF;
  IF 'unixepoch' = ANY (SELECT lower(btrim(m)) FROM unnest(coalesce(modifiers, '{}'::text[])) AS m) THEN
    RETURN crm_moment_apply(timezone('UTC', to_timestamp(value)), modifiers);
  END IF;
  RETURN crm_moment_apply(timezone('UTC', to_timestamp((value - 2440587.5) * 86400.0)), modifiers);
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION crm_date(value text, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(crm_moment(value, modifiers), 'YYYY-MM-DD') $$;

CREATE OR REPLACE FUNCTION crm_date(value double precision, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT to_char(crm_moment(value, modifiers), 'YYYY-MM-DD') $$;

CREATE OR REPLACE FUNCTION crm_datetime(value text, VARIADIC modifiers text[] DEFAULT '{}') RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT to_char(crm_moment(value, modifiers), 'YYYY-MM-DD HH24:MI:SS') $$;

CREATE OR REPLACE FUNCTION crm_datetime(value double precision, VARIADIC modifiers text[] DEFAULT '{}')
RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT to_char(crm_moment(value, modifiers), 'YYYY-MM-DD HH24:MI:SS') $$;

CREATE OR REPLACE FUNCTION crm_strftime_of(format text, moment timestamp) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
  out text := '';
  i integer := 1;
  c text;
BEGIN
  IF format IS NULL OR moment IS NULL THEN RETURN NULL; END IF;
  WHILE i <= length(format) LOOP
    c := substr(format, i, 1);
    IF c = '%' AND i < length(format) THEN
      i := i + 1;
      c := substr(format, i, 1);
      out := out || CASE c
        WHEN 'Y' THEN to_char(moment, 'YYYY')
        WHEN 'm' THEN to_char(moment, 'MM')
        WHEN 'd' THEN to_char(moment, 'DD')
        WHEN 'H' THEN to_char(moment, 'HH24')
        WHEN 'M' THEN to_char(moment, 'MI')
        WHEN 'S' THEN to_char(moment, 'SS')
        WHEN 'f' THEN to_char(moment, 'SS.MS')
        WHEN 'j' THEN to_char(moment, 'DDD')
        WHEN 'w' THEN extract(dow FROM moment)::integer::text
        WHEN 's' THEN floor(extract(epoch FROM moment))::bigint::text
        WHEN '%' THEN '%'
        ELSE '%' || c END;
    ELSE
      out := out || c;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN out;
END $$;

CREATE OR REPLACE FUNCTION crm_strftime(format text, value text, VARIADIC modifiers text[] DEFAULT '{}')
RETURNS text LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT crm_strftime_of(format, crm_moment(value, modifiers)) $$;

CREATE OR REPLACE FUNCTION crm_strftime(format text, value double precision, VARIADIC modifiers text[] DEFAULT '{}')
RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT crm_strftime_of(format, crm_moment(value, modifiers)) $$;

CREATE OR REPLACE FUNCTION crm_json_path(path text) RETURNS text[] LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS
$$ SELECT CASE WHEN path = '$' THEN '{}'::text[] ELSE
     string_to_array(regexp_replace(regexp_replace(substr(path, 2), '\[([0-9]+)\]', '.\1', 'g'), '^\.', ''), '.')
   END $$;

CREATE OR REPLACE FUNCTION crm_json_extract(document text, path text) RETURNS text
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT document::jsonb #>> crm_json_path(path) $$;

CREATE OR REPLACE FUNCTION crm_json_set(document text, path text, value text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS
$$ SELECT jsonb_set(document::jsonb, crm_json_path(path), coalesce(to_jsonb(value), 'null'::jsonb), true)::text $$;

CREATE OR REPLACE FUNCTION crm_json_valid(document text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
BEGIN
  IF document IS NULL THEN RETURN NULL; END IF;
  PERFORM document::json;
  RETURN true;
EXCEPTION WHEN others THEN
  RETURN false;
END $$;

CREATE OR REPLACE FUNCTION crm_json_each(document text) RETURNS TABLE (key text, value text)
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT (e.n - 1)::text, e.v
  FROM json_array_elements_text(CASE WHEN json_typeof(document::json) = 'array' THEN document::json ELSE '[]'::json END)
       WITH ORDINALITY AS e(v, n)
  UNION ALL
  SELECT o.key, o.value
  FROM json_each_text(CASE WHEN json_typeof(document::json) = 'object' THEN document::json ELSE '{}'::json END) AS o
$$;

CREATE OR REPLACE FUNCTION crm_glob(pattern text) RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
  out text := '^';
  i integer := 1;
  c text;
  closing integer;
BEGIN
  WHILE i <= length(pattern) LOOP
    c := substr(pattern, i, 1);
    IF c = '*' THEN
      out := out || '.*';
    ELSIF c = '?' THEN
      out := out || '.';
    ELSIF c = '[' THEN
      closing := strpos(substr(pattern, i + 2), ']');
      IF closing = 0 THEN
        out := out || '\[';
      ELSE
        out := out || '[' || replace(substr(pattern, i + 1, closing), '\', '\\') || ']';
        i := i + closing + 1;
      END IF;
    ELSIF c ~ '[.\\+()|{}^$]' THEN
      out := out || '\' || c;
    ELSE
      out := out || c;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN out || '$';
END $$;
)sql";

}  // namespace

// The fold function comes first, then the fixed text, and every definition uses CREATE OR REPLACE.
// A number without 'unixepoch' is a Julian day, so 2440588.5 becomes (1) * 86400 seconds past the
// Unix epoch. 'weekday N' moves forward ((N - dow) + 7) % 7 days: from dow 5 to 1 is 3 days, and
// the same day is 0. '±N month|year' truncates N, shifts the month start and adds back the offset
// into the month, so day 31 plus one month overflows past a 30-day month. An unknown modifier or
// unparsable time yields NULL.
std::string functions_sql() { return fold_function() + std::string(kFunctions); }

}  // namespace crmapi::store::pg
