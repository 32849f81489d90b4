/*
 * Declares the SQL text of the schema step for a station's service work: customers, their
 * vehicles, appointments on resources, and the work orders opened from appointments with their
 * lines, payments and status history. Every table carries station_id with ON DELETE CASCADE, so
 * removing a station removes all of these rows. Deleting a customer keeps its vehicles and
 * appointments with customer_id set to NULL, and deleting a vehicle does the same for
 * appointments. Money columns hold whole rubles as INTEGER (price_rub, discount_rub, amount_rub,
 * cost_rub).
 */
#include "store/schema/schema.h"

namespace crmapi::store::schema {

// Rules the rows keep: an appointment must end after it starts and has one of five statuses. A
// work order is tied to exactly one appointment: appointment_id is UNIQUE and has no ON DELETE
// action, so with foreign keys on, an appointment that has an order cannot be deleted. The order's
// number is unique only within a station, so two stations can both have order 1. Lines need a
// quantity above zero and a non-negative price and cost, and payments need a positive amount, with
// kind telling a payment, an advance and a refund apart.
const std::string_view kService = R"sql(
CREATE TABLE customers (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  avatar_path TEXT,
  marketplace_user_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX customers_station ON customers(station_id);

CREATE TABLE vehicles (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
  label TEXT NOT NULL,
  plate TEXT,
  vin TEXT,
  year INTEGER,
  mileage_km INTEGER,
  notes TEXT NOT NULL DEFAULT '',
  image_path TEXT,
  marketplace_car_id TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX vehicles_station ON vehicles(station_id);
CREATE INDEX vehicles_customer ON vehicles(customer_id);

CREATE TABLE appointments (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  branch_id TEXT REFERENCES branches(id),
  resource_id TEXT NOT NULL REFERENCES resources(id),
  master_id TEXT REFERENCES resources(id),
  customer_id TEXT REFERENCES customers(id) ON DELETE SET NULL,
  vehicle_id TEXT REFERENCES vehicles(id) ON DELETE SET NULL,
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL CHECK (ends_at > starts_at),
  status TEXT NOT NULL CHECK (status IN ('CONFIRMED', 'ARRIVED', 'IN_PROGRESS', 'DONE', 'CANCELLED')),
  client_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  car_label TEXT NOT NULL DEFAULT '',
  work_label TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  request_id TEXT,
  origin TEXT NOT NULL DEFAULT 'CRM',
  price_rub INTEGER,
  image_path TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX appointments_station_start ON appointments(station_id, starts_at);

CREATE TABLE work_orders (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  appointment_id TEXT NOT NULL UNIQUE REFERENCES appointments(id),
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'IN_PROGRESS', 'READY', 'CLOSED', 'CANCELLED')),
  discount_rub INTEGER NOT NULL DEFAULT 0,
  mileage_km INTEGER,
  complaint TEXT NOT NULL DEFAULT '',
  diagnosis TEXT NOT NULL DEFAULT '',
  recommendations TEXT NOT NULL DEFAULT '',
  request_id TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  closed_at INTEGER,
  UNIQUE (station_id, number)
);
CREATE INDEX work_orders_station ON work_orders(station_id, created_at);

CREATE TABLE work_order_lines (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('WORK', 'PART')),
  title TEXT NOT NULL,
  quantity REAL NOT NULL CHECK (quantity > 0),
  price_rub INTEGER NOT NULL CHECK (price_rub >= 0),
  cost_rub INTEGER NOT NULL DEFAULT 0 CHECK (cost_rub >= 0),
  stock_item_id TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE INDEX work_order_lines_order ON work_order_lines(order_id);

CREATE TABLE work_order_payments (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('PAYMENT', 'ADVANCE', 'REFUND')),
  method TEXT NOT NULL DEFAULT 'CASH',
  amount_rub INTEGER NOT NULL CHECK (amount_rub > 0),
  created_by TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX work_order_payments_order ON work_order_payments(order_id);

CREATE TABLE work_order_status_history (
  id TEXT PRIMARY KEY,
  station_id TEXT NOT NULL REFERENCES stations(id) ON DELETE CASCADE,
  order_id TEXT NOT NULL REFERENCES work_orders(id) ON DELETE CASCADE,
  from_status TEXT,
  to_status TEXT NOT NULL,
  user_id TEXT REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE INDEX work_order_status_history_order ON work_order_status_history(order_id);
)sql";

}  // namespace crmapi::store::schema
