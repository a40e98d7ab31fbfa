#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/json.h"

namespace sarivo {

namespace detail {
[[noreturn, gnu::cold]] inline void value_of_failure(const std::string& error) {
  std::fprintf(stderr, "Result::value() of a failure: %s\n", error.c_str());
  std::fflush(stderr);
  std::abort();
}
}  // namespace detail

// A failure's text, returned where a Result is expected: `return Failure{"…"};`.
struct Failure {
  std::string text;
};

// What every call of the host that can fail hands back: its value, or the
// plain failure text (the text the page receives as a rejection, for a
// command). Failures travel as data; nothing throws across a layer.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}
  static Result success(T value = T()) { return Result(std::move(value)); }
  static Result failure(std::string text) { return Result(Failure{std::move(text)}); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only for a success: asking a failure for its value is the caller's fault,
  // and stops the process with the failure's text (release builds too).
  const T& value() const& {
    if (!ok()) detail::value_of_failure(std::get<1>(state_));
    return std::get<0>(state_);
  }
  T&& value() && {
    if (!ok()) detail::value_of_failure(std::get<1>(state_));
    return std::get<0>(std::move(state_));
  }
  // Empty for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_);
  }
  // The failure of this result as another Result's.
  Failure failure() const { return Failure{error()}; }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)), failed_(true) {}  // NOLINT: implicit by design
  static Result success() { return {}; }
  static Result failure(std::string text) { return Result(Failure{std::move(text)}); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }
  Failure failure() const { return Failure{error_}; }

 private:
  std::string error_;
  bool failed_ = false;
};

// A command's answer: a JSON value for the page, or its failure text.
using CommandResult = Result<Json>;

}  // namespace sarivo
