// Reading a packet document: the hardened parse and the value lookups of
// the section readers.
//
// The parse takes no DTD: a document with a DOCTYPE is refused, no external
// entity or other file is ever read, and entity expansion is bounded.
// Values are the text of child elements found by name (the first of that
// name); texts are converted by the host's XML value converter, one per read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "cadastral/store/Job.h"
#include "platform/com/ptr.h"
#include "platform/host/xmlvalue/interfaces.h"

namespace cadastral::xml {

// Texts longer than this are refused by readers that store into fixed room.
inline constexpr std::size_t kShortTextRoom = 199;

class PacketDocument {
public:
    PacketDocument();
    ~PacketDocument();
    PacketDocument(const PacketDocument&) = delete;
    PacketDocument& operator=(const PacketDocument&) = delete;

    // Parses bytes (url names them in messages): S_OK, or E_FAIL with error
    // set to the parser's reason, "\n" and, when the line is known, the
    // location message (13067).
    HRESULT Parse(const std::string& bytes, const std::u16string& url, std::u16string& error);
    // The document element, null before a successful parse.
    xercesc::DOMElement* Root() const;

    // The parser's first error (for tests): code 0 when there was none.
    int errorCode = 0;
    uint64_t errorLine = 0, errorColumn = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The elements the path selects under element: "points/point" is every
// "point" child of every "points" child, in document order.
std::vector<xercesc::DOMElement*> SelectPath(const xercesc::DOMElement* element, std::u16string_view path);
// The first child element of that name.
xercesc::DOMElement* ChildElement(const xercesc::DOMElement* element, std::u16string_view name);

// One read's value access.
class ValueReader {
public:
    ValueReader();
    bool Ready() const { return converter_ != nullptr; }

    // The child's text, or nothing when there is no such child.
    static std::optional<std::u16string> ChildText(const xercesc::DOMElement* element, std::u16string_view name);
    // 0 and the value when the child exists and converts; 1 (value
    // untouched) when it is missing or its text is not a value of the kind.
    int ChildInt(const xercesc::DOMElement* element, std::u16string_view name, int32_t& value) const;
    int ChildReal(const xercesc::DOMElement* element, std::u16string_view name, double& value) const;
    int ChildBool(const xercesc::DOMElement* element, std::u16string_view name, bool& value) const;
    // A present flag sets or clears the bit.
    void ChildFlag(const xercesc::DOMElement* element, std::u16string_view name, uint32_t& flags, uint32_t bit) const;

private:
    _com_ptr_t<IHostXMLValueConverter> converter_;
};

}  // namespace cadastral::xml
