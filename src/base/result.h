// The result type of every fallible engine operation: a value, or an error
// made of an internal error code and an English message.
#pragma once

#include <new>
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
  int code = Internal;
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(const Result& other) : has_value_(other.has_value_), error_(other.error_) {
    if (has_value_) new (&storage_) T(other.value_ref());
  }
  Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : has_value_(other.has_value_), error_(std::move(other.error_)) {
    other.error_.message.clear();
    if (has_value_) new (&storage_) T(std::move(other.value_ref()));
  }
  Result& operator=(const Result& other) {
    if (this != &other) {
      Result copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Result& operator=(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this == &other) return *this;
    reset();
    has_value_ = other.has_value_;
    error_.code = other.error_.code;
    error_.message = std::move(other.error_.message);
    other.error_.message.clear();
    if (has_value_) new (&storage_) T(std::move(other.value_ref()));
    return *this;
  }
  ~Result() {
    error_.message.clear();
    reset();
  }

  static Result Value(T value) {
    Result r;
    r.has_value_ = 1;
    new (&r.storage_) T(std::move(value));
    return r;
  }
  static Result Error(int code, std::string message) {
    Result r;
    r.error_.code = code;
    r.error_.message = std::move(message);
    return r;
  }

  bool has_value() const { return has_value_ != 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return value_ref(); }
  const T& value() const& { return value_ref(); }
  T&& value() && { return std::move(value_ref()); }
  T* operator->() { return &value_ref(); }
  const T* operator->() const { return &value_ref(); }
  T& operator*() & { return value_ref(); }
  const T& operator*() const& { return value_ref(); }

  int code() const { return error_.code; }
  const std::string& message() const { return error_.message; }
  const ErrorInfo& error() const { return error_; }

 private:
  Result() = default;
  T& value_ref() { return *std::launder(reinterpret_cast<T*>(&storage_)); }
  const T& value_ref() const { return *std::launder(reinterpret_cast<const T*>(&storage_)); }
  void reset() {
    if (has_value_) value_ref().~T();
    has_value_ = 0;
  }

  alignas(T) unsigned char storage_[sizeof(T)];
  unsigned char has_value_ = 0;
  ErrorInfo error_;
};

template <>
class Result<void> {
 public:
  Result(const Result&) = default;
  Result(Result&& other) noexcept : has_value_(other.has_value_), error_(std::move(other.error_)) {
    other.error_.message.clear();
  }
  Result& operator=(const Result&) = default;
  Result& operator=(Result&& other) noexcept {
    if (this == &other) return *this;
    has_value_ = other.has_value_;
    error_.code = other.error_.code;
    error_.message = std::move(other.error_.message);
    other.error_.message.clear();
    return *this;
  }
  ~Result() = default;

  static Result Value() {
    Result r;
    r.has_value_ = 1;
    return r;
  }
  static Result Error(int code, std::string message) {
    Result r;
    r.error_.code = code;
    r.error_.message = std::move(message);
    return r;
  }

  bool has_value() const { return has_value_ != 0; }
  explicit operator bool() const { return has_value(); }
  int code() const { return error_.code; }
  const std::string& message() const { return error_.message; }
  const ErrorInfo& error() const { return error_; }

 private:
  Result() = default;
  unsigned char has_value_ = 0;
  ErrorInfo error_;
};

// A failed result of any value type. The message is moved in, so a caller's
// named string is left empty.
struct ErrorResult {
  int code;
  std::string message;
  template <typename T>
  operator Result<T>() && {  // NOLINT(google-explicit-constructor)
    return Result<T>::Error(code, std::move(message));
  }
};

inline ErrorResult MakeErrorResult(int code, std::string&& message) {
  return ErrorResult{code, std::move(message)};
}
inline ErrorResult MakeErrorResult(int code, const std::string& message) {
  return ErrorResult{code, message};
}
inline ErrorResult MakeErrorResult(int code, const char* message) {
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
