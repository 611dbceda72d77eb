// Errors as values: a small expected-like result type used across module edges.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrel {

// The error side of a result; construct with `fail(...)`.
template <class E>
struct Failure {
  // A distinct wrapper lets a Result tell an error from a value even when T and E are the same
  // type, as in Result<std::string>.
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}
// A string literal picks this overload rather than the template, so it yields Failure<std::string>
// instead of Failure<const char*>.
inline Failure<std::string> fail(const char* error) { return {std::string(error)}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // Implicit, so a function can simply return its value; the index, not the type, selects the
  // alternative, which keeps Result<std::string, std::string> unambiguous.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  // Accepts any Failure whose payload E can be built from, e.g. Failure<const char*> into a
  // std::string error.
  template <class U>
  requires std::is_constructible_v<E, U> Result(Failure<U> f)
      : v_(std::in_place_index<1>, E(std::move(f.error))) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The assert vanishes under NDEBUG; std::get then throws std::bad_variant_access when the result
  // holds an error.
  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  // On an rvalue Result the value is moved out rather than copied.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

  // Returns a copy of the value, or the fallback converted to T when the result holds an error.
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> v_;
};

// Result without a value: success or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // A default-constructed result means success.
  Result() = default;
  template <class U>
  requires std::is_constructible_v<E, U> Result(Failure<U> f)
      : failed_(true), error_(std::move(f.error)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(!ok());
    return error_;
  }
  E&& error() && {
    assert(!ok());
    return std::move(error_);
  }

 private:
  bool failed_ = false;
  // Kept even on success, so E must be default-constructible.
  E error_{};
};

using Status = Result<void, std::string>;

}  // namespace kestrel
