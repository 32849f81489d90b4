#pragma once

#include <sqlite3.h>

namespace crmapi::store {

// One write transaction at a time per database file within this process. SQLite lets one writer in
// anyway; without the gate the others wait in its busy handler, which sleeps in growing steps (up to
// 100 ms each) and stretches the tail of colliding writes. Here a waiter wakes as soon as the holder
// leaves, in arrival order. In-memory and temporary databases have no gate.

// Waits for the gate of the connection's file and holds it for that connection. Throws DbError after
// the same wait SQLite's busy handler allows (a writer that never leaves, or a nested write of one
// thread on a second connection, fails instead of hanging).
void enter_writer_gate(sqlite3* connection);

// Lets the next writer in when this connection holds the gate; does nothing otherwise.
void leave_writer_gate(sqlite3* connection);

}  // namespace crmapi::store
