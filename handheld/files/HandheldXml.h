// The handheld files' shared XML layer: the vocabulary, document creation,
// loading and saving, the element and attribute operations and the
// textual forms of values.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/xmldom/dom.h"

namespace handheld::xml {

// File extensions: "vzx", "vzl", "vza", "vzm", "vbs".
inline constexpr int kExtensionCount = 5;
const char16_t* Extension(int index);
// The 151 words of the vocabulary, by index (0 "Fennic" .. 150 "diamond").
inline constexpr int kWordCount = 151;
const char16_t* Word(int index);

enum WordIndex : int {
    kFennic = 0, kMap = 1, kScript = 9, kForms = 10, kEditForm = 12, kPage = 14, kLayer = 24, kSymbology = 30,
    kProperties = 42, kEnvelope = 43, kCoordSys = 44, kDataset = 45, kHyperlink = 46, kName = 47,
    kTrue = 136, kFalse = 137,
};

// A new empty document, or null.
_com_ptr_t<IXMLDOMDocument> CreateDocument();
// Loads path into document with white space kept; whether a file was read.
bool Load(IXMLDOMDocument* document, const std::u16string& path);
// A new document whose root element is "Fennic", or null.
_com_ptr_t<IXMLDOMDocument> NewRootDocument();
// The document element, or null.
_com_ptr_t<IXMLDOMElement> Root(IXMLDOMDocument* document);
// Saves to path (written whole through a temporary file, so a failure
// leaves an existing file as it was); the save's result, with error info
// naming the file.
HRESULT Save(IXMLDOMDocument* document, const std::u16string& path);

// The first child element of that name, else a new last child; null for a
// null parent.
_com_ptr_t<IXMLDOMElement> GetOrCreateChild(IXMLDOMNode* parent, const std::u16string& name);
// A new last child element of that name, or null.
_com_ptr_t<IXMLDOMElement> AppendNewChild(IXMLDOMNode* parent, const std::u16string& name);

// Attribute operations: false for a null element.
bool SetText(IXMLDOMElement* element, const std::u16string& name, const std::u16string& value);
bool SetBoolean(IXMLDOMElement* element, const std::u16string& name, bool value);
// Removes the attribute instead when value equals fallback (case ignored).
bool SetTextUnlessDefault(IXMLDOMElement* element, const std::u16string& name, const std::u16string& value,
                          const std::u16string& fallback);
bool Remove(IXMLDOMElement* element, const std::u16string& name);
// "" for a missing attribute; fallback for an empty one.
std::u16string GetText(IXMLDOMElement* element, const std::u16string& name, const std::u16string& fallback);

// Textual forms: whole numbers "%ld", reals "%lf", scales "1:%f", colours
// "r,g,b", booleans, font sizes from currency units.
std::u16string Whole(long value);
std::u16string Real(double value);
std::u16string Scale(double denominator);
std::u16string Colour(std::uint32_t rgb);  // 0x00BBGGRR
std::u16string Boolean(bool value);
std::u16string FontSize(std::int64_t currency);

// Source field name -> exported field name, from "SRC,OUT;SRC,OUT" text;
// keys ignore case. Empty for a name the text does not pair.
class FieldNameMap {
public:
    void SetText(std::u16string text) {
        text_ = std::move(text);
        table_.clear();
    }
    std::u16string Map(const std::u16string& fieldName);
    bool Empty() const { return text_.empty(); }

private:
    std::u16string text_;
    std::unordered_map<std::u16string, std::u16string> table_;
};

// Distinct font names in the order first met (case-sensitive).
void AddFont(std::vector<std::u16string>& fonts, const std::u16string& name);

}  // namespace handheld::xml
