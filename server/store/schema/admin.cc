#include "store/schema/schema.h"

namespace crmapi::store::schema {

// The marketplace administration: commission rates in hundredths of a per cent (one global rate, and
// stations' own ones where set; a station without one inherits), payments received from stations,
// suspensions with what they closed, sealed map service keys, and the public site's content. The
// partner account's own rate and paid total move here, so one place holds each.
const std::string_view kAdmin = R"sql(
CREATE TABLE commission_global (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  rate_bp INTEGER NOT NULL CHECK (rate_bp BETWEEN 0 AND 10000),
  updated_at INTEGER NOT NULL
);
INSERT INTO commission_global (id, rate_bp, updated_at) VALUES (1, 1000, 0);

CREATE TABLE station_commission (
  station_id TEXT PRIMARY KEY REFERENCES stations(id) ON DELETE CASCADE,
  rate_bp INTEGER NOT NULL CHECK (rate_bp BETWEEN 0 AND 10000),
  updated_at INTEGER NOT NULL
);
INSERT INTO station_commission (station_id, rate_bp, updated_at)
  SELECT station_id, commission_percent * 100, updated_at FROM partner_accounts WHERE commission_percent <> 10;
ALTER TABLE partner_accounts DROP COLUMN commission_percent;

ALTER TABLE partner_accruals ADD COLUMN rate_bp INTEGER NOT NULL DEFAULT 0;
UPDATE partner_accruals SET rate_bp = percent * 100;
ALTER TABLE partner_accruals DROP COLUMN percent;

CREATE TABLE partner_payments (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  amount_rub INTEGER NOT NULL CHECK (amount_rub > 0),
  external_ref TEXT NOT NULL UNIQUE,
  note TEXT,
  paid_at INTEGER NOT NULL,
  recorded_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX partner_payments_station ON partner_payments(station_id, paid_at);
INSERT INTO partner_payments (id, station_id, amount_rub, external_ref, note, paid_at, recorded_by, created_at)
  SELECT lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-a' ||
               substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6))),
         station_id, paid_rub, 'OPENING-' || station_id, NULL, updated_at, NULL, updated_at
  FROM partner_accounts WHERE paid_rub > 0;
ALTER TABLE partner_accounts DROP COLUMN paid_rub;

ALTER TABLE partner_accounts ADD COLUMN contract_signed_at INTEGER;

CREATE TABLE station_suspensions (
  station_id TEXT PRIMARY KEY REFERENCES stations(id) ON DELETE CASCADE,
  reason TEXT,
  prior_crm_status TEXT NOT NULL,
  prior_market_status TEXT,
  suspended_by TEXT REFERENCES users(id),
  suspended_at INTEGER NOT NULL
);

CREATE TABLE integration_secrets (
  name TEXT PRIMARY KEY CHECK (name IN ('YANDEX_GEOCODER', 'YANDEX_MAPS_BROWSER')),
  sealed TEXT NOT NULL,
  updated_by TEXT REFERENCES users(id),
  updated_at INTEGER NOT NULL
);

CREATE TABLE site_pages (
  id TEXT PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL,
  eyebrow TEXT,
  summary TEXT,
  content TEXT NOT NULL DEFAULT '',
  cta_label TEXT,
  cta_href TEXT,
  secondary_label TEXT,
  secondary_href TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL
);

CREATE TABLE popular_services (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  price TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 100,
  icon_key TEXT NOT NULL DEFAULT 'wrench',
  active INTEGER NOT NULL DEFAULT 1,
  image_path TEXT,
  created_at INTEGER NOT NULL
);

CREATE TABLE service_subcategories (
  id TEXT PRIMARY KEY,
  service_id TEXT NOT NULL REFERENCES popular_services(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  search_terms TEXT,
  sort_order INTEGER NOT NULL DEFAULT 100,
  active INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE INDEX service_subcategories_service ON service_subcategories(service_id, sort_order);

INSERT INTO popular_services (id, title, price, sort_order, icon_key, created_at) VALUES
  ('svc-maintenance', 'Техническое обслуживание', 'от 2 500 ₽', 10, 'gauge', 0),
  ('svc-diagnostics', 'Диагностика', 'от 1 200 ₽', 20, 'diagnostics', 0),
  ('svc-brakes', 'Тормозная система', 'от 1 800 ₽', 30, 'disc', 0),
  ('svc-suspension', 'Подвеска', 'от 2 000 ₽', 40, 'suspension', 0),
  ('svc-engine', 'Двигатель', 'от 4 500 ₽', 50, 'engine', 0),
  ('svc-tyres', 'Шиномонтаж', 'от 1 600 ₽', 60, 'tires', 0);
INSERT INTO service_subcategories (id, service_id, title, search_terms, sort_order, created_at) VALUES
  ('sub-oil', 'svc-maintenance', 'Замена масла и фильтра', 'масло, фильтр, ТО', 10, 0),
  ('sub-filters', 'svc-maintenance', 'Замена воздушного и салонного фильтров', 'фильтр, салон, запах', 20, 0),
  ('sub-computer-diag', 'svc-diagnostics', 'Компьютерная диагностика', 'check engine, ошибка, чек', 10, 0),
  ('sub-suspension-diag', 'svc-diagnostics', 'Диагностика подвески', 'стук, скрип, подвеска', 20, 0),
  ('sub-pads', 'svc-brakes', 'Замена тормозных колодок', 'колодки, скрип, тормоза', 10, 0),
  ('sub-discs', 'svc-brakes', 'Замена тормозных дисков', 'диски, биение, тормоза', 20, 0),
  ('sub-shocks', 'svc-suspension', 'Замена амортизаторов', 'амортизатор, стук, раскачка', 10, 0),
  ('sub-levers', 'svc-suspension', 'Замена рычагов и сайлентблоков', 'рычаг, сайлентблок, стук', 20, 0),
  ('sub-timing', 'svc-engine', 'Замена ремня ГРМ', 'ремень, ГРМ, свист', 10, 0),
  ('sub-spark', 'svc-engine', 'Замена свечей зажигания', 'свечи, троит, пропуски', 20, 0),
  ('sub-tyre-change', 'svc-tyres', 'Сезонная смена шин', 'шины, переобувка, колёса', 10, 0),
  ('sub-balance', 'svc-tyres', 'Балансировка', 'балансировка, биение руля, вибрация', 20, 0);

CREATE TABLE blog_posts (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  excerpt TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  published_at INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  image_path TEXT,
  updated_at INTEGER NOT NULL
);

CREATE TABLE homepage_reviews (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  car TEXT NOT NULL DEFAULT '',
  rating INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  text TEXT NOT NULL,
  verified INTEGER NOT NULL DEFAULT 1,
  active INTEGER NOT NULL DEFAULT 1,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
)sql";

}  // namespace crmapi::store::schema
