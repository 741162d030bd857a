// The packet writer's document: elements and whitespace text appended in
// document order and serialized as they come.
//
// An element stays open until something is appended to its parent or an
// ancestor, or the document is finished; appending under an element that
// has been closed fails. An element without content is written "<name/>".
// The document starts with the instruction <?xml version='1.0'?> and a line
// end and is UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cadastral::xml {

// The namespace of the packet's "morv" prefix.
inline constexpr const char16_t* kPacketNamespace = u"urn:quillon:cadastral-packet:1.0";
inline constexpr const char16_t* kRootName = u"morv:TovelPacketData";

class PacketOutput {
public:
    // An element of this document; the null element is {}.
    struct Element {
        int depth = -1;
        uint64_t serial = 0;
        explicit operator bool() const { return depth >= 0; }
    };

    PacketOutput();

    // The root element with the namespace attribute.
    Element Root();
    Element DocumentElement() const { return root_; }

    // "\n" and level tabs under parent, then the element with text as its
    // content when text is given. Null when parent is null or closed.
    Element AppendChildElement(int level, Element parent, std::u16string_view name, const char16_t* text);
    Element AppendChildElement(int level, Element parent, std::u16string_view name, const std::u16string& text) {
        return AppendChildElement(level, parent, name, text.c_str());
    }
    // A text node under parent; false when parent is null or closed.
    bool AppendText(std::u16string_view text, Element parent);

    // Closes every open element; the document's bytes. False when a text
    // held a character that XML 1.0 cannot carry (a control character other
    // than tab, line feed and carriage return, or a lone surrogate): the
    // document is then not to be saved.
    bool Finish(std::string& bytes);

private:
    bool Enter(Element parent);
    void CloseTop();
    void Escaped(std::u16string_view text, bool attribute);
    void Utf8(std::u16string_view text);

    struct Open {
        std::u16string name;
        uint64_t serial;
        bool startOpen;  // "<name" written, ">" not yet
    };
    std::string out_;
    std::vector<Open> open_;
    uint64_t serial_ = 0;
    Element root_;
    bool bad_ = false;
};

}  // namespace cadastral::xml
