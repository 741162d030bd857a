/*
 * Turns bytes, files, streams or strings into the node tree of a document and writes that tree out
 * again. The load calls gather the whole input as bytes and hand them to LoadBytes, which empties
 * the document, runs the parser and lets Builder add nodes as events arrive. A refused input goes
 * through Refuse, which leaves an empty tree and a filled error_ that get_parseError copies out.
 * The flags loaded_, loadFailed_ and built_ carry the outcome of the last load over to save, which
 * encodes everything in memory before it touches the destination. The create calls make detached
 * nodes that belong to the document but are not yet in its tree.
 */
#include "platform/xmldom/detail/document.h"

#include <memory>

#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/stream.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/xmldom/detail/path.h"
#include "platform/xmldom/detail/writer.h"
#include "platform/xmlload/XmlModule.h"

namespace xmldom::detail {

namespace {

// Entity expansions one document may make (only the five predefined
// entities and character references exist without a DTD).
constexpr unsigned kExpansionLimit = 100000;
// Elements one inside another: the tree's walks recurse.
constexpr std::size_t kMaxDepth = 4096;

// Tests for the four white space characters of XML only, so a no-break space counts as text. Empty
// text is blank.
bool Blank(std::u16string_view t) {
    for (char16_t c : t)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

// Takes the parser's optional strings, where null means absent, as empty text.
std::u16string Text(const char16_t* p) { return p ? std::u16string(p) : std::u16string(); }

// Bytes per unit of an encoding name: 2 for UTF-16, 4 for UTF-32, else 1.
int UnitBytes(std::u16string_view name) {
    // Upper case without hyphens and underscores, so that spellings compare alike: "utf-16le"
    // becomes "UTF16LE", starts with "UTF16" and gives 2.
    std::u16string n;
    for (char16_t c : name)
        if (c != u'-' && c != u'_') n += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (n.starts_with(u"UTF16") || n.starts_with(u"UCS2")) return 2;
    if (n.starts_with(u"UTF32") || n.starts_with(u"UCS4")) return 4;
    return 1;
}

// The place (1-based line and column in characters) of the first byte
// that does not belong to a well-formed UTF-8 sequence; false when all do.
bool FirstMalformedUtf8(const std::string& b, LONG& line, LONG& column) {
    line = 1;
    column = 1;
    std::size_t i = 0;
    // A byte-order mark takes up no column.
    if (b.size() >= 3 && b.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < b.size()) {
        const auto c = static_cast<unsigned char>(b[i]);
        // The lead byte gives the length of the sequence. 0 marks a byte that cannot start one: a
        // stray continuation byte, C0, C1, or F5 and above.
        const std::size_t len = c < 0x80                 ? 1
                                : c >= 0xC2 && c <= 0xDF ? 2
                                : c >= 0xE0 && c <= 0xEF ? 3
                                : c >= 0xF0 && c <= 0xF4 ? 4
                                                         : 0;
        if (len == 0 || i + len > b.size()) return true;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return true;
        // The column goes up once per sequence, not per byte, so a three-byte character moves it
        // by one.
        if (c == '\n')
            ++line, column = 1;
        else
            ++column;
        i += len;
    }
    return false;
}

// Builds the tree from the parser's events.
class Builder final : public platformxml::DocumentContent {
public:
    // open_ starts with the document itself, so Add finds a parent even before the root element.
    Builder(DocumentNode* doc, bool preserve, bool checkEncoding)
        : doc_(doc), preserve_(preserve), checkEncoding_(checkEncoding), open_{doc} {}

    void SetLocator(const platformxml::SaxLocator& locator) override { locator_ = &locator; }
    void StartElement(const char16_t* qname, const platformxml::SaxAttributes& attrs) override {
        // Text gathered so far stands before this element and must become a node first, or the
        // order of the siblings would change.
        Flush();
        // open_ also holds the document, so its size equals the depth of the element now starting:
        // depth 4096 passes, 4097 ends the parse.
        if (open_.size() > kMaxDepth) Fail(u"elements are nested deeper than " + ToText(kMaxDepth) + u" levels");
        NodeBase* e = Add(NODE_ELEMENT, qname, {});
        auto* el = static_cast<ElementNode*>(e);
        const std::size_t n = attrs.Count();
        el->attrs.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            NodeBase* a = MakeNode(doc_, NODE_ATTRIBUTE, attrs.QName(i), attrs.Value(i));
            // The list takes over the reference MakeNode returned. AttachTo then gives back the
            // hold on the document that a detached node has.
            el->attrs.push_back(a);
            a->AttachTo(el);
        }
        open_.push_back(e);
    }
    void EndElement() override {
        // Must come before the pop: the pending text belongs to the element that ends here.
        Flush();
        open_.pop_back();
    }
    // The parser may deliver one run of text in several pieces, so pieces are gathered and become
    // a single node at the next Flush or EndCdata.
    void Characters(const char16_t* chars, std::size_t length) override {
        if (cdata_)
            cdataText_.append(chars, length);
        else
            pending_.append(chars, length);
    }
    void ProcessingInstruction(const char16_t* target, const char16_t* data) override {
        Flush();
        Add(NODE_PROCESSING_INSTRUCTION, target, data ? data : u"");
    }
    void Comment(const char16_t* chars, std::size_t length) override {
        Flush();
        Add(NODE_COMMENT, {}, std::u16string_view(chars, length));
    }
    void StartCdata() override {
        // Text before the section becomes a node of its own and is not merged with the section's.
        Flush();
        cdata_ = true;
    }
    void EndCdata() override {
        cdata_ = false;
        // Added without the Blank test, so a section of spaces, or an empty one, is kept even when
        // white space is not preserved.
        Add(NODE_CDATA_SECTION, {}, cdataText_);
        cdataText_.clear();
    }
    // Stops at the start of the declaration, before any entity could be declared in it.
    void StartDtd() override { Fail(u"a document type declaration is not accepted"); }

    void XmlDecl(const char16_t* version, const char16_t* encoding, const char16_t* standalone,
                 const char16_t* detected) override {
        // Compares only the unit widths: a declaration of ISO-8859-1 over detected UTF-8 passes as
        // 1 and 1, while UTF-16 over UTF-8 fails as 2 against 1.
        if (checkEncoding_ && encoding && *encoding && detected && UnitBytes(encoding) != UnitBytes(detected))
            // The declaration's place.
            throw platformxml::SaxFailure{
                u"the declaration names the encoding " + Text(encoding) + u" but the document is in " + Text(detected),
                1, 1};
        // The declaration is kept as an instruction named xml whose value is rebuilt in the order
        // XML demands: version, encoding, standalone. Absent parts are left out.
        std::u16string data = u"version=\"" + Text(version) + u"\"";
        if (encoding && *encoding) data += u" encoding=\"" + Text(encoding) + u"\"";
        if (standalone && *standalone) data += u" standalone=\"" + Text(standalone) + u"\"";
        Add(NODE_PROCESSING_INSTRUCTION, u"xml", data);
    }

private:
    NodeBase* Add(DOMNodeType type, std::u16string_view name, std::u16string_view value) {
        NodeBase* n = MakeNode(doc_, type, name, value);
        NodeBase* parent = open_.back();
        // The size before the push is the node's own index, so the first IndexInParent needs no
        // search.
        n->indexHint = static_cast<std::uint32_t>(parent->children.size());
        parent->children.push_back(n);
        n->AttachTo(parent);
        return n;
    }
    // Ends the parse with an error at the reader's place.
    [[noreturn]] void Fail(std::u16string message) {
        // Without a locator the place is reported as 0, 0.
        throw platformxml::SaxFailure{std::move(message), locator_ ? locator_->Line() : 0,
                                      locator_ ? locator_->Column() : 0};
    }
    void Flush() {
        if (pending_.empty()) return;
        // Blank runs between tags are dropped unless preserve_ is set. A run with any other
        // character is kept whole, its leading and trailing spaces included.
        if (preserve_ || !Blank(pending_)) Add(NODE_TEXT, {}, pending_);
        pending_.clear();
    }

    DocumentNode* doc_;
    bool preserve_;
    bool checkEncoding_;
    // The path from the document down to the innermost open element. The pointers are not counted;
    // the tree owns the nodes.
    std::vector<NodeBase*> open_;
    const platformxml::SaxLocator* locator_ = nullptr;
    // Text outside CDATA sections that is not yet a node. It must be flushed before any other node
    // is added.
    std::u16string pending_;
    bool cdata_ = false;
    std::u16string cdataText_;
};

// A copy of the error as it was when asked for, so a later load does not change an object the
// caller still has.
class ParseError final : public com::Object<IXMLDOMParseError> {
public:
    explicit ParseError(ParseErrorInfo info) : info_(std::move(info)) { CountObject(1); }
    HRESULT get_errorCode(LONG* code) override { return code ? (*code = info_.code, S_OK) : E_POINTER; }
    HRESULT get_url(BSTR* url) override { return PutBstr(info_.url, url); }
    HRESULT get_reason(BSTR* reason) override { return PutBstr(info_.reason, reason); }
    HRESULT get_line(LONG* line) override { return line ? (*line = info_.line, S_OK) : E_POINTER; }
    HRESULT get_linepos(LONG* column) override { return column ? (*column = info_.column, S_OK) : E_POINTER; }

private:
    ~ParseError() override { CountObject(-1); }
    ParseErrorInfo info_;
};

HRESULT Report(HRESULT hr, const std::u16string& what) {
    return com::ReportError(hr, IID_IXMLDOMDocument, u"xmldom", what);
}

// The folder part of a path: "out\a.xml" gives "out", a bare "a.xml" gives "." and "\a.xml" gives
// the root "\".
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t at = path.find_last_of(u"\\/");
    if (at == std::u16string::npos) return u".";
    if (at == 0) return path.substr(0, 1);
    return path.substr(0, at);
}

}  // namespace

// The document creates the link that its nodes share. The link can outlive it, since the last node
// to go deletes it.
DocumentNode::DocumentNode() : NodeT(NODE_DOCUMENT, new DocLink) { link->doc = this; }

// Runs before the base destructor detaches the children. With the link's pointer cleared, those
// children find no document to hold and do not add references to one that is going away.
DocumentNode::~DocumentNode() {
    link->doc = nullptr;  // the remaining nodes outlive their document
}

// Takes children from the back so that no others need to shift. A node a caller still holds lives
// on as a detached root; the rest go with the Drop.
void DocumentNode::Clear() {
    while (!children.empty()) {
        NodeBase* c = children.back();
        DetachChildAt(children.size() - 1);
        c->Drop();
    }
}

HRESULT DocumentNode::get_documentElement(IXMLDOMElement** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    // The first element is the root. Comments and instructions may stand before it, and
    // InsertBefore admits no second element.
    for (NodeBase* c : children)
        if (c->type == NODE_ELEMENT) {
            *element = static_cast<ElementNode*>(c);
            c->Hold();
            return S_OK;
        }
    return S_FALSE;
}

HRESULT DocumentNode::createElement(BSTR name, IXMLDOMElement** element) {
    if (!element) return E_POINTER;
    *element = nullptr;
    // SysStringLen gives 0 for null too, so a null name is refused like an empty one.
    if (!SysStringLen(name)) return Report(E_INVALIDARG, u"an element needs a name");
    *element = static_cast<ElementNode*>(MakeNode(this, NODE_ELEMENT, View(name), {}));
    return S_OK;
}

HRESULT DocumentNode::createTextNode(BSTR text, IXMLDOMText** node) {
    if (!node) return E_POINTER;
    *node = static_cast<TextNode*>(MakeNode(this, NODE_TEXT, {}, View(text)));
    return S_OK;
}

HRESULT DocumentNode::createComment(BSTR text, IXMLDOMComment** node) {
    if (!node) return E_POINTER;
    *node = static_cast<CommentNode*>(MakeNode(this, NODE_COMMENT, {}, View(text)));
    return S_OK;
}

HRESULT DocumentNode::createCDATASection(BSTR text, IXMLDOMCDATASection** node) {
    if (!node) return E_POINTER;
    *node = static_cast<CDataNode*>(MakeNode(this, NODE_CDATA_SECTION, {}, View(text)));
    return S_OK;
}

HRESULT DocumentNode::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** node) {
    if (!node) return E_POINTER;
    *node = nullptr;
    if (!SysStringLen(target)) return Report(E_INVALIDARG, u"a processing instruction needs a target");
    *node = static_cast<InstructionNode*>(MakeNode(this, NODE_PROCESSING_INSTRUCTION, View(target), View(data)));
    return S_OK;
}

HRESULT DocumentNode::createAttribute(BSTR name, IXMLDOMAttribute** attribute) {
    if (!attribute) return E_POINTER;
    *attribute = nullptr;
    if (!SysStringLen(name)) return Report(E_INVALIDARG, u"an attribute needs a name");
    *attribute = static_cast<AttributeNode*>(MakeNode(this, NODE_ATTRIBUTE, View(name), {}));
    return S_OK;
}

// Leaves no half-built tree behind. The error is replaced as a whole, which sets line and column
// to 0, so a caller that knows the place must set them after this call. The result is false in
// every case, for use in a return statement.
bool DocumentNode::Refuse(LONG code, const std::u16string& url, const std::u16string& reason) {
    Clear();
    error_ = {};
    error_.code = code;
    error_.url = url;
    error_.reason = reason;
    return false;
}

bool DocumentNode::LoadBytes(const std::string& bytes, const std::u16string& url, bool text) {
    // The old content goes before the new bytes are looked at, so a failed load does not bring it
    // back.
    Clear();
    error_ = {};
    if (bytes.size() > kMaxDocumentBytes) {
        // The place of the first unit beyond the limit.
        const std::size_t unit = text ? 2 : 1;
        LONG line = 1, column = 1;
        // Text starts after its two-byte mark and advances by pairs, low byte first. Only 0A 00 is
        // a line feed there: U+010A is stored as 0A 01 and must not count as one.
        for (std::size_t i = text ? 2 : 0; i + unit <= kMaxDocumentBytes; i += unit) {
            if (bytes[i] == '\n' && (!text || bytes[i + 1] == 0))
                ++line, column = 1;
            else
                ++column;
        }
        Refuse(XMLDOM_E_PARSE, url,
               u"the document is larger than the limit of " + ToText(kMaxDocumentBytes) + u" bytes");
        error_.line = line;
        error_.column = column;
        return false;
    }
    const platformxml::XmlModule& module = platformxml::Module();
    module.EnsureStarted();
    // The encoding check is off for loadXML, whose characters are UTF-16 whatever their
    // declaration says.
    Builder builder(this, preserve_, !text);
    // With a null encoding the parser finds it out from the bytes; a given one overrides the
    // declaration.
    const platformxml::ParseOutcome outcome =
        module.NewDocumentReader(builder, kExpansionLimit)
            ->Parse(bytes.data(), bytes.size(), url.c_str(), text ? u"UTF-16LE" : nullptr);
    if (outcome.reported) {
        Refuse(XMLDOM_E_PARSE, url, outcome.reportedMessage.value_or(u""));
        error_.line = static_cast<LONG>(outcome.line);
        error_.column = static_cast<LONG>(outcome.column);
        // The parser decodes ahead of its place: a malformed UTF-8 sequence
        // is placed where it stands.
        LONG line = 0, column = 0;
        // Only a reason that speaks of a byte sequence is placed anew, and only if the scan finds
        // one. The scan writes its outputs even when it finds nothing, so it works on locals and
        // the parser's place stays in error_.
        if (!text && error_.reason.find(u"-byte sequence") != std::u16string::npos &&
            FirstMalformedUtf8(bytes, line, column))
            error_.line = line, error_.column = column;
        return false;
    }
    if (outcome.outOfMemory) return Refuse(E_OUTOFMEMORY, url, u"out of memory");
    if (outcome.thrown) return Refuse(XMLDOM_E_PARSE, url, outcome.thrownMessage.value_or(u""));
    bool root = false;
    // Comments and instructions alone do not make a document.
    for (const NodeBase* c : children) root = root || c->type == NODE_ELEMENT;
    if (!root) return Refuse(XMLDOM_E_PARSE, url, u"the document has no root element");
    return true;
}

bool DocumentNode::LoadFile(const std::u16string& path) {
    // Asked before opening, so that a missing file, an unreadable one and a folder each get their
    // own code and message.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return Refuse(XMLDOM_E_NOTFOUND, path, path + u": the file does not exist");
        return Refuse(HRESULT_FROM_WIN32(code), path, path + u": the file cannot be read");
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Refuse(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), path, path + u" is a folder");
    IStream* stream = nullptr;
    HRESULT hr = com::CreateFileStream(path, false, &stream);
    if (FAILED(hr)) return Refuse(hr, path, path + u": the file cannot be opened");
    // At most one byte beyond the limit: enough to place the refusal.
    std::string bytes;
    char chunk[1 << 16];
    // The loop's step appends the chunk, so a failed or empty read breaks out with nothing of it
    // added. Once bytes is longer than the limit reading stops, and LoadBytes refuses it.
    for (ULONG got = 0; bytes.size() <= kMaxDocumentBytes; bytes.append(chunk, got)) {
        hr = stream->Read(chunk, sizeof chunk, &got);
        if (FAILED(hr) || got == 0) break;
    }
    stream->Release();
    if (FAILED(hr)) return Refuse(hr, path, path + u": the file cannot be read");
    return LoadBytes(bytes, path, false);
}

// Accepts a path or an object with IStream. Input that cannot be loaded gives S_FALSE with the
// details in get_parseError, whereas a source of the wrong kind gives E_INVALIDARG and leaves the
// tree and the flags as they were.
HRESULT DocumentNode::load(VARIANT source, VARIANT_BOOL* ok) {
    if (ok) *ok = VARIANT_FALSE;
    bool done = false;
    if (source.vt == VT_BSTR) {
        done = LoadFile(std::u16string(View(source.bstrVal)));
    } else if ((source.vt == VT_UNKNOWN) && source.punkVal) {
        IStream* stream = nullptr;
        if (FAILED(source.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
            return Report(E_INVALIDARG, u"the source is neither a path nor a stream");
        std::string bytes;
        const HRESULT hr = com::ReadWholeStream(stream, bytes, kMaxDocumentBytes);
        stream->Release();
        done = SUCCEEDED(hr) ? LoadBytes(bytes, {}, false) : Refuse(hr, {}, u"the stream cannot be read");
    } else {
        return Report(E_INVALIDARG, u"the source is neither a path nor a stream");
    }
    loaded_ = done;
    loadFailed_ = !done;
    // Edits count from this load on. Touch sets the flag again, and save uses it to choose its
    // message.
    built_ = false;
    if (ok) *ok = done ? VARIANT_TRUE : VARIANT_FALSE;
    return done ? S_OK : S_FALSE;
}

HRESULT DocumentNode::loadXML(BSTR text, VARIANT_BOOL* ok) {
    if (ok) *ok = VARIANT_FALSE;
    // The text as UTF-16 bytes with a byte-order mark, so that the parser
    // reads it as it stands whatever its declaration names.
    std::string bytes;
    const std::u16string_view t = View(text);
    bytes.reserve(2 + 2 * t.size());
    bytes += "\xFF\xFE";
    for (char16_t c : t) {
        // Low byte first, to match the FF FE mark: U+20AC is written as AC 20.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    const bool done = LoadBytes(bytes, {}, true);
    loaded_ = done;
    loadFailed_ = !done;
    built_ = false;
    if (ok) *ok = done ? VARIANT_TRUE : VARIANT_FALSE;
    return done ? S_OK : S_FALSE;
}

// Writes a temporary file beside the target and then moves it over the target, so a failed write
// leaves the old file as it was. The same folder keeps the move on one volume, which MoveFileExW
// needs without the copy flag.
HRESULT DocumentNode::SaveFile(const std::u16string& path, const std::string& bytes) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Report(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), path + u" is a folder");
    std::u16string temp;
    if (!win32::TempFileName(FolderOf(path), u"xml", 0, temp)) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        return Report(hr, path + u": no temporary file can be made in its folder");
    }
    IStream* stream = nullptr;
    HRESULT hr = com::CreateFileStream(temp, true, &stream);
    if (SUCCEEDED(hr)) {
        hr = com::WriteWholeStream(stream, bytes.data(), bytes.size());
        // A failure that shows only at the commit must be seen before the old file is replaced.
        if (SUCCEEDED(hr)) hr = stream->Commit(0);
        stream->Release();
    }
    if (SUCCEEDED(hr) && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        hr = HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr)) {
        // hr already has the error code, so the delete cannot disturb it.
        DeleteFileW(temp.c_str());
        return Report(hr, path + u": the file cannot be written");
    }
    return S_OK;
}

HRESULT DocumentNode::save(VARIANT destination) {
    const bool path = destination.vt == VT_BSTR;
    const std::u16string target = path ? std::u16string(View(destination.bstrVal)) : std::u16string();
    bool root = false;
    for (const NodeBase* c : children) root = root || c->type == NODE_ELEMENT;
    if (!root) {
        // After a failed load without edits the tree is empty because of that failure, and the
        // message says so.
        if (loadFailed_ && !built_) return Report(E_FAIL, target + u": the existing file could not be read");
        return Report(E_FAIL, target + u": the document has no root element");
    }
    std::string bytes;
    std::u16string why;
    // The destination is not opened until the whole document has been encoded, so one that cannot
    // be encoded leaves it untouched.
    if (!EncodeDocument(*this, loaded_, bytes, why)) return Report(E_FAIL, target + u": " + why);
    if (path) return SaveFile(target, bytes);
    if ((destination.vt == VT_UNKNOWN) && destination.punkVal) {
        IStream* stream = nullptr;
        if (FAILED(destination.punkVal->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))))
            return Report(E_INVALIDARG, u"the destination is neither a path nor a stream");
        const HRESULT hr = com::WriteWholeStream(stream, bytes.data(), bytes.size());
        stream->Release();
        return FAILED(hr) ? Report(hr, u"the stream cannot be written") : S_OK;
    }
    return Report(E_INVALIDARG, u"the destination is neither a path nor a stream");
}

HRESULT DocumentNode::get_parseError(IXMLDOMParseError** error) {
    // There is an error object even when nothing failed; its code is then 0.
    if (!error) return E_POINTER;
    *error = new ParseError(error_);
    return S_OK;
}

HRESULT DocumentNode::get_preserveWhiteSpace(VARIANT_BOOL* preserve) {
    return preserve ? (*preserve = preserve_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK) : E_POINTER;
}
HRESULT DocumentNode::put_preserveWhiteSpace(VARIANT_BOOL preserve) {
    // Takes effect at the next load, when Builder gets the value. The present tree stays as it is.
    preserve_ = preserve != VARIANT_FALSE;
    return S_OK;
}
HRESULT DocumentNode::get_async(VARIANT_BOOL* async) {
    return async ? (*async = async_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK) : E_POINTER;
}
HRESULT DocumentNode::put_async(VARIANT_BOOL async) {
    // Only remembered: load works through the whole source before it returns, whichever value is
    // set.
    async_ = async != VARIANT_FALSE;
    return S_OK;
}

}  // namespace xmldom::detail

namespace xmldom {

HRESULT CreateDocument(IXMLDOMDocument** document) {
    if (!document) return E_POINTER;
    *document = new detail::DocumentNode();
    return S_OK;
}

void RegisterDocumentClass() {
    com::RegisterClass(CLSID_DOMDocument, u"Quillon.DOMDocument", [](IUnknown** out) {
        IXMLDOMDocument* d = nullptr;
        const HRESULT hr = CreateDocument(&d);
        // The reference from CreateDocument passes on to the caller of the factory.
        if (SUCCEEDED(hr)) *out = d;
        return hr;
    });
}

}  // namespace xmldom
