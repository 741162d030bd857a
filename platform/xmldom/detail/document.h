// The document node: load, save and the last load's error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/xmldom/detail/nodes.h"

namespace xmldom::detail {

struct ParseErrorInfo {
    LONG code = 0;
    std::u16string url;
    std::u16string reason;
    LONG line = 0;
    LONG column = 0;
};

class DocumentNode final : public NodeT<IXMLDOMDocument> {
public:
    DocumentNode();

    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT createElement(BSTR name, IXMLDOMElement** element) override;
    HRESULT createTextNode(BSTR text, IXMLDOMText** node) override;
    HRESULT createComment(BSTR text, IXMLDOMComment** node) override;
    HRESULT createCDATASection(BSTR text, IXMLDOMCDATASection** node) override;
    HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** node) override;
    HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT load(VARIANT source, VARIANT_BOOL* ok) override;
    HRESULT loadXML(BSTR text, VARIANT_BOOL* ok) override;
    HRESULT save(VARIANT destination) override;
    HRESULT get_parseError(IXMLDOMParseError** error) override;
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override;
    HRESULT get_async(VARIANT_BOOL* async) override;
    HRESULT put_async(VARIANT_BOOL async) override;

    // The content changed since the last load.
    void Touch() { built_ = true; }

    // Counts an element this document made.
    void CountElement(std::u16string_view name) {
        std::uint32_t& n = census_[CensusSlot(name)];
        if (n != UINT32_MAX) ++n;
    }
    // At least the number of elements of this name in the document's trees
    // (detached ones included): 0 when it never made one.
    std::uint32_t ElementsNamedAtMost(std::u16string_view name) const { return census_[CensusSlot(name)]; }

private:
    ~DocumentNode() override;
    void Clear();
    // Parses bytes into the document; false (document empty, error set)
    // when it cannot. text: UTF-16LE bytes of loadXML, whatever their
    // declaration names.
    bool LoadBytes(const std::string& bytes, const std::u16string& url, bool text);
    bool LoadFile(const std::u16string& path);
    bool Refuse(LONG code, const std::u16string& url, const std::u16string& reason);
    HRESULT SaveFile(const std::u16string& path, const std::string& bytes);

    bool preserve_ = false;
    bool async_ = true;
    bool loaded_ = false;      // the content came from a load (top-level line breaks)
    bool loadFailed_ = false;  // the last load failed
    bool built_ = false;
    ParseErrorInfo error_;
    // The elements made, by a hash of their names (never less, as nodes
    // outlive loads and removals).
    static std::size_t CensusSlot(std::u16string_view name) {
        std::size_t h = name.size();
        for (char16_t c : name) h = h * 31 + c;
        return h & 255;
    }
    std::array<std::uint32_t, 256> census_{};
};

}  // namespace xmldom::detail
