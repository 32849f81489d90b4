// The built-in simulated supplier: a deterministic catalogue per provider and article (the article
// itself and its analogs, with prices that move by date, stock, delivery days and pack sizes), orders
// accepted with supplier numbers and advanced on every status call. A connection whose credentials
// carry one of the words "rate-limit", "reject", "cut-after-accept", "no-number" or "slow" behaves
// that way, so demo data and tests can reach each failure.
#include <array>
#include <thread>

#include "api/supplier_adapter.h"
#include "core/crypto.h"
#include "core/time.h"

namespace crmapi::api::suppliers {

namespace {

using nlohmann::json;

// is_provider accepts exactly these codes and compares them case-sensitively.
constexpr std::array<std::string_view, 4> kProviders = {"ROSSKO", "AVTOTO", "AUTOPITER", "ZAP82"};
constexpr std::array<std::string_view, 8> kBrands = {"KYB", "SACHS", "MANN-FILTER", "BOSCH", "TRW", "NGK", "FEBI", "LEMFORDER"};
constexpr std::array<std::string_view, 6> kNames = {"Амортизатор подвески", "Фильтр масляный", "Колодки тормозные",
                                                   "Свеча зажигания", "Тяга рулевая", "Подшипник ступицы"};
constexpr std::array<std::string_view, 3> kWarehouses = {"Москва, Южный склад", "Москва, Север", "Региональный склад"};
constexpr std::array<std::string_view, 4> kStatusSteps = {"ACCEPTED", "IN_WORK", "SHIPPED", "DELIVERED"};

// Gives a stable 60-bit number from the first 15 hex digits of the text's SHA-256, so the same
// input yields the same catalogue on every run and every machine.
std::uint64_t hash_of(std::string_view text) {
  std::string hex = core::sha256_hex(text);
  return std::stoull(hex.substr(0, 15), nullptr, 16);
}

// Keeps ASCII letters and digits, upper-casing the letters, and drops everything else, so
// "333-114" becomes "333114".
std::string upper_code(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Matches a substring in any top-level string value of the credentials. Nested objects and
// non-string values are not searched, and credentials that are not an object never match.
bool has_word(const json& credentials, std::string_view word) {
  if (!credentials.is_object()) return false;
  for (const auto& [key, value] : credentials.items()) {
    if (value.is_string() && value.get<std::string>().find(word) != std::string::npos) return true;
  }
  return false;
}

// The two-second pause stays well inside kSupplierTimeout.
void maybe_slow(const Connection& connection) {
  if (has_word(connection.credentials, "slow")) std::this_thread::sleep_for(std::chrono::seconds(2));
}

kcrm::Failure<SupplierError> refuse(Failure kind, std::string message) { return {SupplierError{kind, std::move(message)}}; }

class SimulatedSupplier final : public SupplierAdapter {
 public:
  kcrm::Result<std::vector<Offer>, SupplierError> search(const Connection& connection, std::string_view query,
                                                          std::int64_t now_ms) const override {
    // Every method checks slow before rate-limit, so a connection that carries both words waits
    // first and is then refused.
    maybe_slow(connection);
    if (has_word(connection.credentials, "rate-limit")) return refuse(Failure::RateLimited, "Too many requests");
    // "KYB 333114": a brand before the article; otherwise the catalogue picks the maker.
    std::string text(query);
    // Only the first space splits the query: "AB 333 114" gives the brand AB and the article
    // 333114.
    std::string brand;
    std::size_t space = text.find(' ');
    if (space != std::string::npos) {
      brand = text.substr(0, space);
      text = text.substr(space + 1);
    }
    std::string article = upper_code(text);
    // Fewer than three letters or digits after cleaning is not an error; the search returns an
    // empty offer list.
    if (article.size() < 3) return std::vector<Offer>{};
    // The seed depends only on the provider and the article. Brand, name, base price and offer
    // count therefore stay fixed for a given pair, and a brand prefix in the query replaces only
    // the brand.
    std::uint64_t seed = hash_of(connection.provider + "|" + article);
    if (brand.empty()) brand = std::string(kBrands[seed % kBrands.size()]);
    std::string name(kNames[(seed >> 8) % kNames.size()]);
    // The base price runs from 50,000 to 949,999 kopecks.
    std::int64_t base_kopecks = 50'000 + static_cast<std::int64_t>((seed >> 16) % 900'000);
    // The three-hour shift makes the day number roll over at 21:00 UTC, which is midnight in
    // Moscow, so prices change once per Moscow day.
    std::int64_t day = (now_ms + 3 * 3600 * 1000) / (24LL * 3600 * 1000);
    std::vector<Offer> offers;
    // Two to four offers: indices 0 and 1 are the requested article, and indices 2 and 3 are
    // analogs.
    int count = 2 + static_cast<int>((seed >> 24) % 3);
    for (int i = 0; i < count; ++i) {
      std::uint64_t h = hash_of(connection.provider + "|" + article + "|" + std::to_string(i));
      bool analog = i >= 2;
      Offer offer;
      offer.brand = analog ? std::string(kBrands[h % kBrands.size()]) : brand;
      // An analog replaces the article's last character with a digit and appends A; 333114 with h
      // % 10 = 7 becomes 333117A.
      offer.partnumber = analog ? article.substr(0, article.size() - 1) + std::to_string(h % 10) + "A" : article;
      offer.name = name + (analog ? " (аналог)" : "");
      offer.condition = h % 5 == 0 ? "Возврату не подлежит" : "Новый";
      offer.analog = analog;
      offer.stock = std::string(kWarehouses[(h >> 4) % kWarehouses.size()]);
      offer.stock_description = (h >> 6) % 2 == 0 ? "Отгрузка в день заказа" : "Под заказ";
      // Prices move by date: up to ±4 % around the catalogue price.
      std::int64_t wobble = static_cast<std::int64_t>(hash_of(article + "|" + std::to_string(day) + "|" + std::to_string(i)) % 9) - 4;
      // Before the daily wobble, each offer sits between 80 % and 119 % of the base price. A base
      // of 100,000 with (h >> 8) % 40 = 30 gives 110,000, and a wobble of -4 then gives 105,600
      // kopecks. The wobble hash leaves out the provider, so on a given day every provider moves
      // the same article by the same percentage.
      std::int64_t base = base_kopecks * (100 + static_cast<std::int64_t>((h >> 8) % 40) - 20) / 100;
      offer.price_kopecks = base * (100 + wobble) / 100;
      offer.delivery_days = static_cast<int>((h >> 12) % 8);
      // The pack size is two when (h >> 16) % 4 is zero. Availability is always a whole number of
      // packs, from 1 to 20.
      offer.multiplicity = (h >> 16) % 4 == 0 ? 2 : 1;
      offer.quantity_available = offer.multiplicity * (1 + static_cast<std::int64_t>((h >> 20) % 20));
      offers.push_back(std::move(offer));
    }
    return offers;
  }

  kcrm::Result<json, SupplierError> options(const Connection& connection) const override {
    maybe_slow(connection);
    if (has_word(connection.credentials, "rate-limit")) return refuse(Failure::RateLimited, "Too many requests");
    return json{{"deliveries", {{{"id", "1"}, {"name", "Самовывоз"}}, {{"id", "2"}, {"name", "Доставка курьером"}}}},
                {"payments", {{{"id", "10"}, {"name", "Безналичный расчёт"}}, {{"id", "11"}, {"name", "Оплата при получении"}}}},
                {"addresses", {{{"id", "100"}, {"label", "Москва, Варшавское шоссе, 118к1"}}}},
                {"companies", {{{"id", "500"}, {"name", "ООО «Мотор-Сити»"}}}}};
  }

  kcrm::Result<Placed, SupplierError> place(const Connection& connection, const OrderRequest& order) const override {
    maybe_slow(connection);
    const json& c = connection.credentials;
    // The words are checked in this order, so rate-limit wins over reject and reject wins over
    // cut-after-accept; none of these three paths returns an order number.
    if (has_word(c, "rate-limit")) return refuse(Failure::RateLimited, "Too many requests");
    if (has_word(c, "reject")) return refuse(Failure::Rejected, "Поставщик отклонил заказ: позиция снята с продажи");
    if (has_word(c, "cut-after-accept")) return refuse(Failure::Uncertain, "Соединение прервано после отправки заказа");
    Placed placed;
    if (!has_word(c, "no-number")) {
      // The number depends only on the connection id and the order reference, so placing the same
      // reference again gives the same number. It runs from 100000 to 999999 and follows the
      // provider's first two letters.
      std::uint64_t h = hash_of(connection.id + "|" + order.reference);
      std::string prefix = connection.provider.substr(0, 2);
      placed.external_ids.push_back(prefix + "-" + std::to_string(100000 + h % 900000));
    }
    // With no-number the orders list is empty while accepted stays true.
    placed.raw = {{"accepted", true}, {"orders", placed.external_ids}, {"lines", order.lines.size()}};
    return placed;
  }

  kcrm::Result<json, SupplierError> status(const Connection& connection, const std::vector<std::string>& external_ids,
                                           int round) const override {
    maybe_slow(connection);
    if (has_word(connection.credentials, "rate-limit")) return refuse(Failure::RateLimited, "Too many requests");
    json records = json::array();
    // The step is round + 1, capped at the last step: round 0 reports IN_WORK, round 1 SHIPPED,
    // and round 2 or later DELIVERED. Every number in one call gets the same step.
    std::string_view step = kStatusSteps[static_cast<std::size_t>(std::min<int>(round + 1, kStatusSteps.size() - 1))];
    for (const std::string& id : external_ids) records.push_back({{"number", id}, {"status", step}});
    return records;
  }
};

}  // namespace

bool is_provider(std::string_view code) {
  for (std::string_view p : kProviders) {
    if (p == code) return true;
  }
  return false;
}

// The provider is ignored, and one function-local static serves every call. C++ initialises it
// once even when the first calls arrive concurrently, and its methods keep no state between calls.
const SupplierAdapter& adapter_for(std::string_view) {
  static const SimulatedSupplier simulated;
  return simulated;
}

}  // namespace crmapi::api::suppliers
