// The result type of every fallible engine operation: a value, or an error
// made of an internal error code and an English message.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace nxpdf::core {

enum ErrorCode : int {
  InvalidArgument = 0,
  Io = 1,
  MalformedPdf = 2,
  IncorrectPassword = 3,
  DecryptionFailed = 4,
  Unsupported = 5,
  LimitExceeded = 6,
  Cancelled = 7,
  Internal = 8,
};

struct ErrorInfo {
  ErrorCode code = Internal;
  std::string message;
};

namespace detail {

// What a success reports when asked for its error: callers log code() and
// message() without checking has_value() first.
inline const ErrorInfo& NoError() {
  static const ErrorInfo none;
  return none;
}

// The storage and the error side shared by Result<T> and Result<void>.
// std::expected does the storage; this layer adds two rules callers rely on:
// a moved-from failure keeps no message (so it cannot be reported twice), and
// moving a result onto itself keeps it unchanged.
template <typename T>
class ResultBase {
 public:
  ResultBase(const ResultBase&) = default;
  ResultBase& operator=(const ResultBase&) = default;
  ResultBase(ResultBase&& other) noexcept(std::is_nothrow_move_constructible_v<std::expected<T, ErrorInfo>>)
      : data_(std::move(other.data_)) {
    other.ForgetMessage();
  }
  ResultBase& operator=(ResultBase&& other) noexcept(
      std::is_nothrow_move_assignable_v<std::expected<T, ErrorInfo>>) {
    if (this == &other) return *this;
    data_ = std::move(other.data_);
    other.ForgetMessage();
    return *this;
  }
  ~ResultBase() = default;

  bool has_value() const { return data_.has_value(); }
  explicit operator bool() const { return data_.has_value(); }
  ErrorCode code() const { return error().code; }
  const std::string& message() const { return error().message; }
  const ErrorInfo& error() const { return data_.has_value() ? NoError() : data_.error(); }

 protected:
  template <typename... Args>
  explicit ResultBase(std::in_place_t, Args&&... args) : data_(std::in_place, std::forward<Args>(args)...) {}
  ResultBase(std::unexpect_t, ErrorCode code, std::string message)
      : data_(std::unexpect, ErrorInfo{code, std::move(message)}) {}

  std::expected<T, ErrorInfo> data_;

 private:
  void ForgetMessage() {
    if (!data_.has_value()) data_.error().message.clear();
  }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Result : public detail::ResultBase<T> {
  using Base = detail::ResultBase<T>;

 public:
  static Result Value(T value) { return Result(std::in_place, std::move(value)); }
  static Result Error(ErrorCode code, std::string message) {
    return Result(std::unexpect, code, std::move(message));
  }

  // value() on a failure throws std::bad_expected_access; * and -> are unchecked.
  T& value() & { return this->data_.value(); }
  const T& value() const& { return this->data_.value(); }
  T&& value() && { return std::move(this->data_).value(); }
  T* operator->() { return &*this->data_; }
  const T* operator->() const { return &*this->data_; }
  T& operator*() & { return *this->data_; }
  const T& operator*() const& { return *this->data_; }

 private:
  using Base::Base;
};

template <>
class [[nodiscard]] Result<void> : public detail::ResultBase<void> {
 public:
  static Result Value() { return Result(std::in_place); }
  static Result Error(ErrorCode code, std::string message) {
    return Result(std::unexpect, code, std::move(message));
  }

 private:
  using ResultBase::ResultBase;
};

// A failed result of any value type. The message is moved in, so a caller's
// named string is left empty.
struct [[nodiscard]] ErrorResult {
  ErrorCode code;
  std::string message;
  template <typename T>
  operator Result<T>() && {  // NOLINT(google-explicit-constructor)
    return Result<T>::Error(code, std::move(message));
  }
};

inline ErrorResult MakeErrorResult(ErrorCode code, std::string&& message) {
  return ErrorResult{code, std::move(message)};
}
inline ErrorResult MakeErrorResult(ErrorCode code, const std::string& message) {
  return ErrorResult{code, message};
}
inline ErrorResult MakeErrorResult(ErrorCode code, const char* message) {
  return ErrorResult{code, std::string(message)};
}

template <typename T>
Result<std::decay_t<T>> MakeValueResult(T&& value) {
  return Result<std::decay_t<T>>::Value(std::forward<T>(value));
}
inline Result<void> MakeValueResult() { return Result<void>::Value(); }

// Passes a callee's failure on unchanged, under the caller's value type.
template <typename T, typename U>
Result<T> PropagateError(const Result<U>& failed) {
  return Result<T>::Error(failed.code(), failed.message());
}

}  // namespace nxpdf::core
