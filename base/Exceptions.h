// The exception hierarchy of the whole server. Every error is an Exception
// carrying a UTF-8 message; ClassName() gives the Pascal-style class name
// that log lines and error pages print ("EConvertError", "EDatabaseError").
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace kx {

// A number no exception constructed before had (never 0).
uint64_t NewExceptionSerial() noexcept;

class Exception : public std::exception {
public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)), FSerial(NewExceptionSerial()) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string Msg) { FMessage = std::move(Msg); }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  // Names this exception for whoever must recognise it later without
  // keeping a pointer to it (which another thread may free, and a later
  // exception reuse): copies keep it, a new exception gets a new one.
  uint64_t Serial() const noexcept { return FSerial; }
  // The form or query of the design the message names, when it names one
  // (ENamedSourceError); copies and wrappers keep it.
  const std::string& NamedSource() const noexcept { return FNamedSource; }
  void SetNamedSource(std::string Name) { FNamedSource = std::move(Name); }

private:
  std::string FMessage;
  uint64_t FSerial;
  std::string FNamedSource;
};

// Declares an exception class Name derived from Base that reports its own name.
#define KX_DECLARE_EXCEPTION(Name, Base)                                                           \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
    const char* ClassName() const noexcept override { return #Name; }                              \
  }

KX_DECLARE_EXCEPTION(EConvertError, Exception);
KX_DECLARE_EXCEPTION(EVariantError, Exception);
KX_DECLARE_EXCEPTION(EListError, Exception);
KX_DECLARE_EXCEPTION(EInOutError, Exception);
KX_DECLARE_EXCEPTION(EStreamError, Exception);
KX_DECLARE_EXCEPTION(EFOpenError, EStreamError);
KX_DECLARE_EXCEPTION(EDatabaseError, Exception);
KX_DECLARE_EXCEPTION(EAbort, Exception);
KX_DECLARE_EXCEPTION(EAccessViolation, Exception);
KX_DECLARE_EXCEPTION(EOutOfMemory, Exception);
KX_DECLARE_EXCEPTION(EMathError, Exception);
KX_DECLARE_EXCEPTION(EDivByZero, Exception);
KX_DECLARE_EXCEPTION(EZeroDivide, EMathError);
KX_DECLARE_EXCEPTION(EOverflow, EMathError);
KX_DECLARE_EXCEPTION(EInvalidOp, EMathError);
KX_DECLARE_EXCEPTION(ERangeError, Exception);
KX_DECLARE_EXCEPTION(EIntOverflow, Exception);
KX_DECLARE_EXCEPTION(EInvalidCast, Exception);
KX_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KX_DECLARE_EXCEPTION(EXmlReadError, Exception);

// A failure that names a form or query of the design (it was not found, or
// could not be opened): the name is kept apart in the exception
// (NamedSource), so that whoever shows the failure can tell whether the user
// may know that form. An exception that wraps another's message keeps its
// name (CarryNamedSource). Reports its class as a plain Exception, as the
// failure always has.
class ENamedSourceError : public Exception {
public:
  ENamedSourceError(std::string Msg, std::string SourceName) : Exception(std::move(Msg)) {
    SetNamedSource(std::move(SourceName));
  }
};

// The form or query E's message names; empty for any other exception.
inline std::string NamedSourceOf(const std::exception& E) {
  auto* K = dynamic_cast<const Exception*>(&E);
  return K ? K->NamedSource() : std::string();
}
// Wrapper, made from From's message, names what From named.
template <class TWrapper>
TWrapper&& CarryNamedSource(TWrapper&& Wrapper, const std::exception& From) {
  Wrapper.SetNamedSource(NamedSourceOf(From));
  return std::forward<TWrapper>(Wrapper);
}

// The class name of any exception: ours report theirs, others are "Exception".
inline const char* ExceptionClassName(const std::exception& E) noexcept {
  if (auto* K = dynamic_cast<const Exception*>(&E)) return K->ClassName();
  return "Exception";
}

} // namespace kx
