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

// What a failure is, beside its text, so that whoever reads it decides by
// kind and never by wording. It crosses the bridge as its wire name.
enum class FailureKind {
  Failed,      // "failed": the work itself failed (the OS, a device, a file, SQL) — the default
  Refused,     // "refused": the call was refused before anything was done (unknown command, bad arguments)
  Connect,     // "connect": no connection to the peer, or it broke before any answer came
  Timeout,     // "timeout": a deadline passed (connecting, the whole exchange, a silent peer)
  Tls,         // "tls": the TLS handshake or the peer's certificate failed
  Unreadable,  // "unreadable": an answer came but could not be read whole or followed
  TooLarge,    // "too_large": the answer is over the command's limit
  Status,      // "status": the peer answered with a status the command does not take
};

constexpr const char* failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::Refused: return "refused";
    case FailureKind::Connect: return "connect";
    case FailureKind::Timeout: return "timeout";
    case FailureKind::Tls: return "tls";
    case FailureKind::Unreadable: return "unreadable";
    case FailureKind::TooLarge: return "too_large";
    case FailureKind::Status: return "status";
    case FailureKind::Failed: break;
  }
  return "failed";
}

// A failure's text and kind, returned where a Result is expected:
// `return Failure{"…"};` or `return Failure{"…", FailureKind::Refused};`.
struct Failure {
  std::string text;
  FailureKind kind = FailureKind::Failed;
};

// What every call of the host that can fail hands back: its value, or its
// failure (the text the page receives as a rejection, for a command, with
// its kind beside it). Failures travel as data; nothing throws across a layer.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}
  static Result success(T value = T()) { return Result(std::move(value)); }
  static Result failure(std::string text, FailureKind kind = FailureKind::Failed) {
    return Result(Failure{std::move(text), kind});
  }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only for a success: asking a failure for its value is the caller's fault,
  // and stops the process with the failure's text (release builds too).
  const T& value() const& {
    if (!ok()) detail::value_of_failure(std::get<1>(state_).text);
    return std::get<0>(state_);
  }
  T&& value() && {
    if (!ok()) detail::value_of_failure(std::get<1>(state_).text);
    return std::get<0>(std::move(state_));
  }
  // Empty for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).text;
  }
  FailureKind kind() const { return ok() ? FailureKind::Failed : std::get<1>(state_).kind; }
  // The failure of this result as another Result's.
  Failure failure() const { return ok() ? Failure{} : std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)), failed_(true) {}  // NOLINT: implicit by design
  static Result success() { return {}; }
  static Result failure(std::string text, FailureKind kind = FailureKind::Failed) {
    return Result(Failure{std::move(text), kind});
  }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_.text; }
  FailureKind kind() const { return failure_.kind; }
  Failure failure() const { return failure_; }

 private:
  Failure failure_;
  bool failed_ = false;
};

// A command's answer: a JSON value for the page, or its failure text.
using CommandResult = Result<Json>;

}  // namespace sarivo
