// The exception of the codec object family: one wide message text, or none.
#pragma once

#include <exception>
#include <memory>
#include <string>

namespace WKVO {

class KvoException : public std::exception {
public:
    // A null text keeps no copy.
    explicit KvoException(const char16_t* text = nullptr) { if (text) SetText(text); }
    explicit KvoException(const std::u16string& text) { SetText(text.c_str()); }
    KvoException(const KvoException& other) { if (other.m_text) SetText(other.m_text.get()); }
    KvoException& operator=(const KvoException& other);
    ~KvoException() override = default;

    // Frees the old copy and keeps a copy of text (never null).
    void SetText(const char16_t* text);
    // Null when the exception has no text.
    const char16_t* Text() const noexcept { return m_text.get(); }
    // The text, or empty.
    std::u16string Message() const { return m_text ? std::u16string(m_text.get()) : std::u16string(); }
    // The text in UTF-8.
    const char* what() const noexcept override;

private:
    std::unique_ptr<char16_t[]> m_text;
    mutable std::string m_utf8;
};

// The family's text for an operation a class does not implement.
inline constexpr const char16_t* kNoRealization = u"no realization";

[[noreturn]] void ThrowKvo(const char16_t* text);
[[noreturn]] void ThrowKvo(const std::u16string& text);
// A UTF-8 or ASCII text, widened.
[[noreturn]] void ThrowKvo(const std::string& text);

}  // namespace WKVO
