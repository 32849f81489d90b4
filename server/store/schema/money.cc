#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Confirmed expenses of a station, and the one table that files a work under a service category: the
// first rule (lowest priority number) whose pattern occurs in the work's folded title; none gives OTHER.
// Patterns are written folded (lower-case Cyrillic, "е" for "ё"), as crm_fold writes titles.
const std::string_view kMoney = R"sql(
CREATE TABLE expenses (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  branch_id TEXT REFERENCES branches(id),
  category TEXT NOT NULL
    CHECK (category IN ('RENT', 'UTILITIES', 'EQUIPMENT', 'ADVERTISING', 'TAXES', 'SUPPLIES', 'OTHER')),
  amount_rub INTEGER NOT NULL CHECK (amount_rub > 0),
  spent_at INTEGER NOT NULL,
  note TEXT,
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX expenses_station_spent ON expenses(station_id, spent_at);
CREATE INDEX work_orders_station_closed ON work_orders(station_id, closed_at);
CREATE INDEX work_order_payments_station_time ON work_order_payments(station_id, created_at);

CREATE TABLE service_category_rules (
  pattern TEXT PRIMARY KEY,
  category TEXT NOT NULL
    CHECK (category IN ('DIAGNOSTICS', 'MAINTENANCE', 'ENGINE', 'CHASSIS', 'ELECTRICAL', 'OTHER')),
  priority INTEGER NOT NULL
);
INSERT INTO service_category_rules (pattern, category, priority) VALUES
  ('диагност', 'DIAGNOSTICS', 10), ('проверка', 'DIAGNOSTICS', 11), ('осмотр', 'DIAGNOSTICS', 12),
  ('техническое обслуживание', 'MAINTENANCE', 20), ('то-', 'MAINTENANCE', 21), ('масл', 'MAINTENANCE', 22),
  ('фильтр', 'MAINTENANCE', 23), ('свеч', 'MAINTENANCE', 24), ('антифриз', 'MAINTENANCE', 25),
  ('двигател', 'ENGINE', 30), ('грм', 'ENGINE', 31), ('помп', 'ENGINE', 32), ('турбин', 'ENGINE', 33),
  ('сцеплен', 'ENGINE', 34), ('форсунк', 'ENGINE', 35),
  ('ходов', 'CHASSIS', 40), ('подвеск', 'CHASSIS', 41), ('тормоз', 'CHASSIS', 42), ('колодк', 'CHASSIS', 43),
  ('амортизатор', 'CHASSIS', 44), ('развал', 'CHASSIS', 45), ('углов установки', 'CHASSIS', 46),
  ('рычаг', 'CHASSIS', 47), ('шиномонтаж', 'CHASSIS', 48), ('балансировк', 'CHASSIS', 49), ('ступиц', 'CHASSIS', 50),
  ('электр', 'ELECTRICAL', 60), ('аккумулятор', 'ELECTRICAL', 61), ('генератор', 'ELECTRICAL', 62),
  ('стартер', 'ELECTRICAL', 63), ('проводк', 'ELECTRICAL', 64), ('фар', 'ELECTRICAL', 65);
)sql";

}  // namespace crmapi::store::schema
