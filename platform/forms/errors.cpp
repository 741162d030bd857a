#include "platform/forms/errors.h"

#include "platform/forms/detail/registry.h"

#include <algorithm>
#include <iterator>

namespace forms {

namespace {

struct ErrorRow {
    std::int32_t number;
    std::u16string_view text;
};

// Sorted by number.
constexpr ErrorRow kErrors[] = {
    {5, u"Invalid procedure call or argument"},
    {7, u"Out of memory"},
    {9, u"Subscript out of range"},
    {28, u"Out of stack space"},
    {340, u"Control array element does not exist"},
    {343, u"Object not an array"},
    {360, u"Object already loaded"},
    {362, u"Controls created at design time cannot be unloaded"},
    {364, u"Object was unloaded"},
    {380, u"Invalid property value"},
    {438, u"Object does not support this property or method"},
    {457, u"This key is already associated with an element of this collection"},
};

}  // namespace

std::u16string_view ErrorText(std::int32_t number) {
    const auto* it = std::lower_bound(std::begin(kErrors), std::end(kErrors), number,
                                      [](const ErrorRow& r, std::int32_t n) { return r.number < n; });
    if (it != std::end(kErrors) && it->number == number) return it->text;
    return u"Application-defined or object-defined error";
}

void ErrObject::Set(std::int32_t number, std::u16string_view source, std::u16string_view description) {
    number_ = number;
    source_ = source;
    description_ = description.empty() ? ErrorText(number) : description;
}

void ErrObject::Raise(std::int32_t number, std::u16string_view source, std::u16string_view description) {
    Set(number, source, description);
    throw RuntimeError(number_, description_, source_);
}

void ErrObject::Clear() {
    number_ = 0;
    description_.clear();
    source_.clear();
}

ErrObject& Err() {
    thread_local ErrObject err;
    return err;
}

RuntimeError::RuntimeError(std::int32_t number, std::u16string description, std::u16string source)
    : std::runtime_error("run-time error " + std::to_string(number) + ": " + detail::Ascii(description)),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

void Raise(ErrorCode code, std::u16string_view source, std::u16string_view description) {
    Err().Raise(static_cast<std::int32_t>(code), source, description);
}

bool ResumeNext(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace forms
