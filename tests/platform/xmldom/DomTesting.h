// Helpers of the DOM tests: owned strings, documents and node sets.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/xmldom/dom.h"
#include "tests/support/Text.h"

namespace domtest {

using Doc = _com_ptr_t<IXMLDOMDocument>;
using Node = _com_ptr_t<IXMLDOMNode>;
using Element = _com_ptr_t<IXMLDOMElement>;
using List = _com_ptr_t<IXMLDOMNodeList>;
using Error = _com_ptr_t<IXMLDOMParseError>;

// A BSTR freed at the end of scope.
class Str {
public:
    // The length is passed along because a string_view need not end in a terminator.
    explicit Str(std::u16string_view s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Str() { SysFreeString(b_); }
    // A copy would free the same BSTR twice.
    Str(const Str&) = delete;
    Str& operator=(const Str&) = delete;
    // Lends the BSTR; the object still frees it.
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// Takes a BSTR handed out by a call.
inline std::u16string Take(BSTR b) {
    // SysStringLen keeps embedded zeros, and a null BSTR becomes an empty string. The copy is made
    // before the free.
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}

// The VARIANT borrows the string, so `s` must outlive it and VariantClear must not be called on
// it.
inline VARIANT Text(const Str& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
}

inline Doc NewDoc(bool preserve = false) {
    IXMLDOMDocument* d = nullptr;
    EXPECT_EQ(xmldom::CreateDocument(&d), S_OK);
    // Set before any text is loaded, because it affects how white space is handled during parsing.
    d->put_preserveWhiteSpace(preserve ? VARIANT_TRUE : VARIANT_FALSE);
    // `false` takes over the reference from CreateDocument without adding another.
    return Doc(d, false);
}

inline bool LoadXml(IXMLDOMDocument* d, std::u16string_view text) {
    VARIANT_BOOL ok = VARIANT_FALSE;
    d->loadXML(Str(text), &ok);
    // Only the flag counts; the HRESULT is dropped.
    return ok == VARIANT_TRUE;
}

inline bool LoadFile(IXMLDOMDocument* d, const std::u16string& path) {
    Str p(path);
    VARIANT_BOOL ok = VARIANT_FALSE;
    d->load(Text(p), &ok);
    return ok == VARIANT_TRUE;
}

inline HRESULT SaveFile(IXMLDOMDocument* d, const std::u16string& path) {
    Str p(path);
    return d->save(Text(p));
}

inline std::u16string Xml(IXMLDOMNode* n) {
    BSTR b = nullptr;
    n->get_xml(&b);
    return Take(b);
}

inline std::u16string Name(IXMLDOMNode* n) {
    BSTR b = nullptr;
    n->get_nodeName(&b);
    return Take(b);
}

// An empty result can mean a failed query or no match; pass `hr` to tell them apart.
inline std::vector<Node> Select(IXMLDOMNode* context, std::u16string_view path, HRESULT* hr = nullptr) {
    IXMLDOMNodeList* l = nullptr;
    const HRESULT r = context->selectNodes(Str(path), &l);
    if (hr) *hr = r;
    std::vector<Node> out;
    if (FAILED(r)) return out;
    List list(l, false);
    LONG n = 0;
    list->get_length(&n);
    for (LONG i = 0; i < n; ++i) {
        IXMLDOMNode* x = nullptr;
        list->get_item(i, &x);
        // Each node arrives with its own reference, which the vector's pointer takes over.
        out.emplace_back(x, false);
    }
    return out;
}

// Checks at the end of a test that no node, list or document is left.
class NoLeftovers : public ::testing::Test {
protected:
    void SetUp() override { before_ = xmldom::LiveObjects(); }
    // Runs after the test body has returned, so smart pointers local to it have already released
    // their objects. Comparing with the count from SetUp leaves out objects that were alive
    // earlier.
    void TearDown() override { EXPECT_EQ(xmldom::LiveObjects(), before_) << "DOM objects left at the end"; }

private:
    long before_ = 0;
};

}  // namespace domtest
