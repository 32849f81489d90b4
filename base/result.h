/*
 * Carries a value or an error text between modules. Result<T> holds a variant whose index tells
 * which of the two it has. fail() wraps an error in Failure so that the error constructor is
 * chosen. Result<void> keeps only an error and a flag.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kcrm {

// Error wrapper so that Result<std::string> can tell a value from an error.
template <typename E = std::string>
struct Failure {
  E error;
};

template <typename E = std::string>
Failure<E> fail(E error) {
  return Failure<E>{std::move(error)};
}

// Without this overload a string literal would deduce E as const char*, and a Failure<const char*>
// does not convert to the Failure<std::string> a Result takes.
inline Failure<std::string> fail(const char* error) { return Failure<std::string>{error}; }

// A value or an error, returned across module boundaries instead of throwing.
template <typename T, typename E = std::string>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return either a plain value or fail(...) as
  // its Result.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Asking for the value of a failed Result throws std::bad_variant_access, so check ok() first.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Success without a value.
struct Done {};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(Done) {}
  Result(Failure<E> failure) : error_(std::move(failure.error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_; }

 private:
  // error_ is default-constructed on success and is meaningful only when failed_ is set.
  E error_{};
  bool failed_ = false;
};

}  // namespace kcrm
