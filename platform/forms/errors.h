// The error object of the forms run time and the run-time errors of its
// objects.
//
// A failing operation of a form, control or collection sets the calling
// thread's Err (number, text from the one table below, source) and throws
// RuntimeError carrying the same. Whether to go on after it is the caller's
// choice: ResumeNext runs a piece of code as "On Error Resume Next" would,
// leaving Err set; nothing in the run time catches its own errors.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace forms {

// Run-time error numbers (the numbers programs test for: frozen).
enum class ErrorCode : std::int32_t {
    InvalidCall = 5,            // an argument out of its domain, a missing key
    OutOfMemory = 7,            // a window could not be made
    SubscriptOutOfRange = 9,    // an index past a collection's end
    OutOfStack = 28,            // DoEvents nested past its limit
    NoSuchMember = 340,         // a control array member not loaded
    AlreadyLoaded = 360,        // Load of a loaded member
    DesignTimeMember = 362,     // Unload of member 0 or of a control not in an array
    ObjectUnloaded = 364,       // a property of an unloaded control or form
    InvalidPropertyValue = 380, // a value the property refuses
    NotAnArray = 343,           // Load or Unload by index of a single control
    NoSuchProperty = 438,       // a property or method the kind does not have
    DuplicateKey = 457,         // Collection.Add under a key already held
};

// The table's text of a number; "Application-defined or object-defined
// error" for numbers not in it.
std::u16string_view ErrorText(std::int32_t number);

class ErrObject {
public:
    std::int32_t Number() const { return number_; }
    const std::u16string& Description() const { return description_; }
    const std::u16string& Source() const { return source_; }
    // Sets the fields (an empty description takes the table's text) and
    // throws RuntimeError.
    [[noreturn]] void Raise(std::int32_t number, std::u16string_view source = {}, std::u16string_view description = {});
    // Number 0, empty texts.
    void Clear();
    // Sets the fields without throwing (Raise and the run time use it).
    void Set(std::int32_t number, std::u16string_view source, std::u16string_view description);

private:
    std::int32_t number_ = 0;
    std::u16string description_;
    std::u16string source_;
};

// The calling thread's error object.
ErrObject& Err();

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::int32_t number, std::u16string description, std::u16string source);
    std::int32_t Number() const { return number_; }
    const std::u16string& Description() const { return description_; }
    const std::u16string& Source() const { return source_; }

private:
    std::int32_t number_;
    std::u16string description_;
    std::u16string source_;
};

// Sets Err and throws: the run time's way to fail.
[[noreturn]] void Raise(ErrorCode code, std::u16string_view source, std::u16string_view description = {});

// Runs fn; a RuntimeError ends it early with Err left set. True when fn
// ran to its end.
bool ResumeNext(const std::function<void()>& fn);

}  // namespace forms

#pragma GCC visibility pop
