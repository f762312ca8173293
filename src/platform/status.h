// The one error value of the code below the screens: a Status (a code and a
// message) or a Result<T> (a value or the Status that says why there is
// none). Cheap to return and to test; both are [[nodiscard]] so that a
// failure cannot be dropped by accident. Run-time failures that go to the
// operator's error box stay PlatformFailure (failure.h); the record
// manager's own answers stay RecordManagerStatus. Nothing else is thrown
// out of a module.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace shiptab {

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kNotFound,         // no such file, record or key
    kDuplicate,        // a unique value is already there; nothing changed
    kExists,           // the thing to be made is already there; nothing changed
    kLocked,           // held by someone else; nothing changed
    kFull,             // a disk or a limit is full; nothing changed
    kInvalidArgument,  // the input is not acceptable (the message says why)
    kCorrupt,          // stored data is damaged
    kRefused,          // not permitted (access, trust, a limit of one user)
    kIoError,          // the operating system or the engine failed
    kUnavailable,      // a server or device does not answer
  };

  // A success.
  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string message) { return Status(Code::kNotFound, std::move(message)); }
  static Status Duplicate(std::string message) { return Status(Code::kDuplicate, std::move(message)); }
  static Status Exists(std::string message) { return Status(Code::kExists, std::move(message)); }
  static Status Locked(std::string message) { return Status(Code::kLocked, std::move(message)); }
  static Status Full(std::string message) { return Status(Code::kFull, std::move(message)); }
  static Status InvalidArgument(std::string message) {
    return Status(Code::kInvalidArgument, std::move(message));
  }
  static Status Corrupt(std::string message) { return Status(Code::kCorrupt, std::move(message)); }
  static Status Refused(std::string message) { return Status(Code::kRefused, std::move(message)); }
  static Status IoError(std::string message) { return Status(Code::kIoError, std::move(message)); }
  static Status Unavailable(std::string message) {
    return Status(Code::kUnavailable, std::move(message));
  }

  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool Is(Code code) const { return code_ == code; }
  // What went wrong, for a log line or an error message; empty on success.
  const std::string& message() const { return message_; }
  // The message prefixed by what was being done ("export log: ..."); a
  // success stays a success.
  Status Annotate(const std::string& context) const {
    return ok() ? *this : Status(code_, context + ": " + message_);
  }

 private:
  Code code_ = Code::kOk;
  std::string message_;
};

// A value, or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose, as expected<T>
  Result(Status status) : status_(std::move(status)) {  // NOLINT
    assert(!status_.ok() && "a Result without a value needs a failure");
  }

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace shiptab
