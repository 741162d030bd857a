/*
 * Wraps the XML DOM for the handheld's files: it creates, loads and saves documents, and adds
 * elements and attributes, with their names kept in one word table read by index. Null elements
 * and parents are accepted and passed on as a null, false or fallback answer, so callers can chain
 * the helpers and test once at the end. The formatting functions turn numbers, colours and flags
 * into attribute text that does not depend on the locale, and the last two functions map field
 * names and collect fonts.
 */
#include "handheld/files/HandheldXml.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "handheld/containers/Text.h"

namespace handheld::xml {
namespace {

const char16_t* const kExtensions[kExtensionCount] = {u"vzx", u"vzl", u"vza", u"vzm", u"vbs"};

// Callers address the words by position, so the order is fixed and a new word belongs at the end,
// with kWordCount raised to match. A count larger than the list leaves null entries that Word
// would hand out. The word type stands at 48 and 120, and x at 56 and 149; dropping a repeated one
// would shift those after it.
const char16_t* const kWords[kWordCount] = {
    u"Fennic", u"MAP", u"CONFIG", u"APPLET", u"TOOLBARS", u"TOOLBAR", u"TOOLBUTTON", u"MENUITEM",
    u"SYSTEMOBJECTS", u"SCRIPT", u"FORMS", u"FORM", u"EDITFORM", u"IDENTIFYFORM", u"PAGE", u"BUTTON",
    u"CHECKBOX", u"COMBOBOX", u"EDIT", u"LISTBOX", u"RADIOBUTTON", u"SLIDER", u"LABEL", u"LISTITEM",
    u"LAYER", u"UPDOWN", u"IMAGEBOX", u"DATETIME", u"LOCALE", u"STATUSBAR", u"SYMBOLOGY", u"SIMPLERENDERER",
    u"VALUEMAPRENDERER", u"EXACT", u"OTHER", u"RANGE", u"SIMPLEMARKERSYMBOL", u"SIMPLELINESYMBOL", u"SIMPLEPOLYGONSYMBOL", u"TRUETYPEMARKERSYMBOL",
    u"SIMPLELABELRENDERER", u"TEXTSYMBOL", u"PROPERTIES", u"ENVELOPE", u"COORDSYS", u"DATASET", u"HYPERLINK", u"name",
    u"type", u"visible", u"command", u"image", u"description", u"src", u"language", u"caption",
    u"x", u"y", u"width", u"height", u"listtable", u"listvaluefield", u"listtextfield", u"value",
    u"text", u"limittolist", u"field", u"sort", u"attributespagevisible", u"symbologypagevisible", u"geographypagevisible", u"color",
    u"backgroundcolor", u"multiline", u"hscroll", u"vscroll", u"alignment", u"allownulls", u"required", u"sip",
    u"readonly", u"uppercase", u"validate", u"group", u"tabstop", u"upper", u"lower", u"buddy",
    u"codepage", u"scale", u"units", u"rockermode", u"label", u"lookupfield", u"filltype", u"fillcolor",
    u"filltransparency", u"boundarytype", u"boundarywidth", u"boundarycolor", u"boundarytransparency", u"character", u"font", u"fontstyle",
    u"fontsize", u"fontcolor", u"angle", u"charset", u"minscale", u"maxscale", u"refscale", u"minx",
    u"miny", u"maxx", u"maxy", u"string", u"rotationfield", u"rotationtype", u"outlinewidth", u"outline",
    u"type", u"onopen", u"onfeatureadded", u"onfeaturechanged", u"onfeaturegeometrychanged", u"onvalidate", u"onselchange", u"onchange",
    u"onload", u"onunload", u"onrefresh", u"onclick", u"onapply", u"onsetactive", u"defaultvalue", u"solid",
    u"true", u"false", u"main", u"browse", u"draw", u"VBScript", u"JScript", u"left",
    u"center", u"right", u"circle", u"square", u"cross", u"x", u"diamond",
};

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Owns one BSTR for the length of a call. Copying is ruled out because two owners would free the
// same string twice.
struct Bstr {
    BSTR b;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

// A string variant of text; the caller clears it.
VARIANT TextVariant(const std::u16string& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return v;
}

}  // namespace

const char16_t* Extension(int index) { return index >= 0 && index < kExtensionCount ? kExtensions[index] : u""; }
// An index out of range gives an empty text, not null, so the result can go straight into a
// u16string.
const char16_t* Word(int index) { return index >= 0 && index < kWordCount ? kWords[index] : u""; }

_com_ptr_t<IXMLDOMDocument> CreateDocument() {
    _com_ptr_t<IXMLDOMDocument> d;
    if (FAILED(xmldom::CreateDocument(&d))) return nullptr;
    return d;
}

bool Load(IXMLDOMDocument* document, const std::u16string& path) {
    if (!document) return false;
    // Has to be set before load, since white space is kept or dropped while the text is parsed.
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    VARIANT v = TextVariant(path);
    VARIANT_BOOL ok = VARIANT_FALSE;
    const HRESULT hr = document->load(v, &ok);
    VariantClear(&v);
    _com_ptr_t<IXMLDOMElement> root;
    // A failed parse can come back as S_FALSE, which SUCCEEDED would let through, so the test asks
    // for S_OK, the flag and a root element.
    return hr == S_OK && ok == VARIANT_TRUE && SUCCEEDED(document->get_documentElement(&root)) && root;
}

_com_ptr_t<IXMLDOMDocument> NewRootDocument() {
    _com_ptr_t<IXMLDOMDocument> d = CreateDocument();
    if (!d) return nullptr;
    _com_ptr_t<IXMLDOMElement> root;
    Bstr name(Word(kFennic));
    if (FAILED(d->createElement(name.b, &root)) || !root) return nullptr;
    _com_ptr_t<IXMLDOMNode> added;
    if (FAILED(d->appendChild(root, &added))) return nullptr;
    return d;
}

_com_ptr_t<IXMLDOMElement> Root(IXMLDOMDocument* document) {
    _com_ptr_t<IXMLDOMElement> root;
    if (document) document->get_documentElement(&root);
    return root;
}

HRESULT Save(IXMLDOMDocument* document, const std::u16string& path) {
    if (!document) return E_POINTER;
    VARIANT v = TextVariant(path);
    const HRESULT hr = document->save(v);
    VariantClear(&v);
    return hr;
}

// An element has to be created by the document that owns the parent, so that is looked up first. A
// null answer means nothing was added.
_com_ptr_t<IXMLDOMElement> AppendNewChild(IXMLDOMNode* parent, const std::u16string& name) {
    if (!parent) return nullptr;
    _com_ptr_t<IXMLDOMDocument> d;
    if (FAILED(parent->get_ownerDocument(&d)) || !d) {
        // The parent is the document itself.
        d = _com_ptr_t<IXMLDOMDocument>(parent);
        if (!d) return nullptr;
    }
    _com_ptr_t<IXMLDOMElement> e;
    Bstr n(name);
    if (FAILED(d->createElement(n.b, &e)) || !e) return nullptr;
    _com_ptr_t<IXMLDOMNode> added;
    if (FAILED(parent->appendChild(e, &added))) return nullptr;
    return e;
}

_com_ptr_t<IXMLDOMElement> GetOrCreateChild(IXMLDOMNode* parent, const std::u16string& name) {
    if (!parent) return nullptr;
    _com_ptr_t<IXMLDOMNode> found;
    Bstr n(name);
    // The search starts at parent and takes the first match. The name is read as a query, so it
    // must be a plain element name.
    if (SUCCEEDED(parent->selectSingleNode(n.b, &found)) && found) {
        _com_ptr_t<IXMLDOMElement> e(found);
        if (e) return e;
    }
    return AppendNewChild(parent, name);
}

bool SetText(IXMLDOMElement* element, const std::u16string& name, const std::u16string& value) {
    if (!element) return false;
    Bstr n(name);
    VARIANT v = TextVariant(value);
    const HRESULT hr = element->setAttribute(n.b, v);
    VariantClear(&v);
    return SUCCEEDED(hr);
}

bool SetBoolean(IXMLDOMElement* element, const std::u16string& name, bool value) {
    return SetText(element, name, Boolean(value));
}

bool SetTextUnlessDefault(IXMLDOMElement* element, const std::u16string& name, const std::u16string& value,
                          const std::u16string& fallback) {
    if (!element) return false;
    // The comparison ignores case: True against a default of true removes the attribute, including
    // one left by an earlier write.
    if (LowerText(value) == LowerText(fallback)) return Remove(element, name);
    return SetText(element, name, value);
}

bool Remove(IXMLDOMElement* element, const std::u16string& name) {
    if (!element) return false;
    Bstr n(name);
    return SUCCEEDED(element->removeAttribute(n.b));
}

std::u16string GetText(IXMLDOMElement* element, const std::u16string& name, const std::u16string& fallback) {
    if (!element) return fallback;
    Bstr n(name);
    VARIANT v;
    VariantInit(&v);
    if (FAILED(element->getAttribute(n.b, &v)) || v.vt == VT_NULL || v.vt == VT_EMPTY) {
        VariantClear(&v);
        return u"";
    }
    std::u16string out;
    if (v.vt == VT_BSTR && v.bstrVal) out.assign(v.bstrVal, SysStringLen(v.bstrVal));
    VariantClear(&v);
    return out.empty() ? fallback : out;
}

std::u16string Whole(long value) {
    char b[32];
    std::snprintf(b, sizeof b, "%ld", value);
    return Ascii(b);
}

// Fixed forms: "." decimals whatever the user's locale.
std::u16string Real(double value) {
    char b[512];
    // The largest double needs 309 digits, a point, six decimals and perhaps a sign, so the buffer
    // holds each finite value. 2.5 gives 2.500000.
    const auto r = std::to_chars(b, b + sizeof b - 1, value, std::chars_format::fixed, 6);
    *r.ptr = 0;
    return Ascii(b);
}

std::u16string Scale(double denominator) { return u"1:" + Real(denominator); }

std::u16string Colour(std::uint32_t rgb) {
    char b[40];
    // Red is the low byte: 0xFF8000 gives 0,128,255. Bits above the third byte are ignored.
    std::snprintf(b, sizeof b, "%u,%u,%u", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return Ascii(b);
}

std::u16string Boolean(bool value) { return Word(value ? kTrue : kFalse); }

std::u16string FontSize(std::int64_t currency) {
    // A COM currency counts ten-thousandths, so 82500 gives 8.250000. Only the low 32 bits are
    // used, as an unsigned number, which covers sizes up to 429496.7295.
    return Real(static_cast<double>(static_cast<std::uint32_t>(currency & 0xFFFFFFFF)) * 0.0001);
}

// Fills the table on the first lookup from pairs such as Diameter,DIAM;Depth,DEPTH. An entry
// without exactly two parts is skipped, and a later pair replaces an earlier one for the same
// name. Keys are lower-cased, so DIAMETER also finds DIAM; an unknown name gives an empty text.
std::u16string FieldNameMap::Map(const std::u16string& fieldName) {
    if (table_.empty())
        for (const std::u16string& pair : SplitText(text_, u';')) {
            const std::vector<std::u16string> parts = SplitText(pair, u',');
            if (parts.size() == 2) table_[LowerText(parts[0])] = parts[1];
        }
    const auto it = table_.find(LowerText(fieldName));
    return it == table_.end() ? std::u16string() : it->second;
}

// Keeps the order of first use. Names are compared exactly, so spellings that differ in case are
// listed separately.
void AddFont(std::vector<std::u16string>& fonts, const std::u16string& name) {
    for (const std::u16string& f : fonts)
        if (f == name) return;
    fonts.push_back(name);
}

}  // namespace handheld::xml
