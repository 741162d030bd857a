// An unchangeable text that copies share. The records of a model hold a few
// paths each, the same ones in every entry: a copy takes a reference to the
// one text instead of a new allocation, and freeing the records frees no
// texts of theirs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace forms {

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::u16string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::u16string>(std::move(text))) {}
    // A text that `owner` keeps (one of the texts it holds).
    SharedText(std::shared_ptr<const void> owner, const std::u16string* text) : text_(std::move(owner), text) {}

    SharedText& operator=(std::u16string text) { return *this = SharedText(std::move(text)); }
    SharedText& operator=(const char16_t* text) { return *this = SharedText(std::u16string(text)); }

    const std::u16string& str() const { return text_ ? *text_ : Empty(); }
    operator const std::u16string&() const { return str(); }
    operator std::u16string_view() const { return str(); }
    std::u16string_view view() const { return str(); }
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    std::size_t rfind(char16_t c, std::size_t from = std::u16string::npos) const { return str().rfind(c, from); }
    std::u16string substr(std::size_t at, std::size_t n = std::u16string::npos) const { return str().substr(at, n); }
    void clear() { text_.reset(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_ || a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::u16string_view b) { return a.view() == b; }
    friend std::u16string operator+(const std::u16string& a, const SharedText& b) { return a + b.str(); }
    friend std::u16string operator+(const SharedText& a, std::u16string_view b) {
        std::u16string out = a.str();
        out.append(b);
        return out;
    }

private:
    static const std::u16string& Empty() {
        static const std::u16string empty;
        return empty;
    }
    std::shared_ptr<const std::u16string> text_;
};

}  // namespace forms
