/*
 * Drives an XML document object model through its COM interfaces and checks what it builds, reads,
 * writes and refuses. Content goes in by createElement and appendChild, from a string, a file or a
 * stream, and is judged as text from Xml, as saved bytes, or by xmllint's canonical form, so that
 * an outside tool confirms the serialiser. The failure tests check that a bad load leaves an empty
 * document with a located error, and that a failed save leaves the file alone. The node tests edit
 * trees while holding references, so the order in which pointers are dropped is part of what they
 * check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/com/stream.h"
#include "platform/win32/files.h"
#include "tests/platform/xmldom/DomTesting.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using namespace domtest;
using testsupport::Narrow;
using testsupport::Wide;

namespace {

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

// Writes the byte-order mark FF FE, then each unit low byte first: the euro sign U+20AC becomes AC
// 20. A surrogate pair goes through as two separate units, which is already its UTF-16 form.
std::string Utf16Le(std::u16string_view s) {
    std::string out = "\xFF\xFE";
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Each built document and its text, byte for byte.
class Built : public NoLeftovers {};

// The golden is the text held in memory, which names no encoding even when the declaration was
// given one. The builder is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct BuiltCase {
    const char* what;
    void (*build)(IXMLDOMDocument* d);
    const char16_t* golden;
};

// Returns the new element with its own reference, so a caller may go on adding children to it or
// drop it at once; the tree keeps the node either way.
Element Append(IXMLDOMNode* parent, IXMLDOMDocument* d, std::u16string_view name) {
    IXMLDOMElement* e = nullptr;
    d->createElement(Str(name), &e);
    // The false takes over the reference createElement returned instead of adding a second one,
    // which would never be released.
    Element el(e, false);
    IXMLDOMNode* out = nullptr;
    EXPECT_EQ(parent->appendChild(el, &out), S_OK);
    // appendChild hands the node back with a further reference, separate from the one in el, so it
    // is given up here.
    if (out) out->Release();
    return el;
}

void SetAttr(IXMLDOMElement* e, std::u16string_view name, std::u16string_view value) {
    Str v(value);
    EXPECT_EQ(e->setAttribute(Str(name), Text(v)), S_OK);
}

// Appends a node the document made, handing over its reference.
void Adopt(IXMLDOMNode* parent, IXMLDOMNode* made) {
    // The assertion leaves only this helper: the building function goes on with its next step, and
    // the test is already marked as failed.
    ASSERT_NE(made, nullptr);
    IXMLDOMNode* out = nullptr;
    EXPECT_EQ(parent->appendChild(made, &out), S_OK);
    if (out) out->Release();
    made->Release();
}

// Each builder starts from an empty document. The goldens fix the serialiser's choices: an element
// without content is written as one closed tag, and nothing is added for layout.
const BuiltCase kBuilt[] = {
    {"nested elements, no declaration, no indentation",
     [](IXMLDOMDocument* d) {
         Element r = Append(d, d, u"root");
         Element a = Append(r, d, u"a");
         Append(a, d, u"b");
         Append(r, d, u"c");
     },
     u"<root><a><b/></a><c/></root>"},
    {"attributes escaped, CR kept",
     [](IXMLDOMDocument* d) {
         // Values are delimited by double quotes, so the double quote must be escaped while the
         // apostrophe in d'e can stay as it is.
         Element r = Append(d, d, u"r");
         SetAttr(r, u"q", u"a\"b<c>&d'e");
         // Tab, line feed and carriage return become &#9;, &#10; and &#13; because an XML parser
         // turns the plain characters in an attribute value into spaces, and the value would not
         // read back the same.
         SetAttr(r, u"ws", u"x\ty\nz\rw");
         {
             IXMLDOMText* t = nullptr;
             // In text only the carriage return needs a reference, since a parser would fold CR LF
             // into a single line feed. The line feed and the double quotes stay plain.
             d->createTextNode(Str(u"1 < 2 & 3 > 2 \"q\"\r\n"), &t);
             Adopt(r, t);
         }
     },
     u"<r q=\"a&quot;b&lt;c&gt;&amp;d'e\" ws=\"x&#9;y&#10;z&#13;w\">1 &lt; 2 &amp; 3 &gt; 2 \"q\"&#13;\n</r>"},
    {"declaration, comment, instruction, CDATA",
     [](IXMLDOMDocument* d) {
         {
             IXMLDOMProcessingInstruction* p = nullptr;
             // The encoding given here is missing from the golden and shows up only in the saved
             // file, which is why the test below puts it back before comparing bytes.
             d->createProcessingInstruction(Str(u"xml"), Str(u"version=\"1.0\" encoding=\"UTF-8\""), &p);
             Adopt(d, p);
         }
         {
             IXMLDOMComment* c = nullptr;
             d->createComment(Str(u" top "), &c);
             Adopt(d, c);
         }
         Element r = Append(d, d, u"doc");
         {
             IXMLDOMProcessingInstruction* p = nullptr;
             d->createProcessingInstruction(Str(u"app"), Str(u"run fast"), &p);
             Adopt(r, p);
         }
         {
             IXMLDOMCDATASection* c = nullptr;
             // The value holds ]]>, which would end the section early. It is split between the
             // brackets and the >, giving one section with <&>]] and a second with >x, which
             // together hold the same characters.
             d->createCDATASection(Str(u"<&>]]>x"), &c);
             Adopt(r, c);
         }
     },
     u"<?xml version=\"1.0\"?><!-- top --><doc><?app run fast?><![CDATA[<&>]]]]><![CDATA[>x]]></doc>"},
    {"non-ASCII names and values",
     [](IXMLDOMDocument* d) {
         Element r = Append(d, d, u"Straße");
         SetAttr(r, u"名前", u"värde €");
         Element e = Append(r, d, u"élément");
         // U+1F600 lies outside the basic plane: two units in the document's UTF-16 text, but one
         // four-byte sequence in the saved UTF-8.
         e->put_text(Str(u"日本語 \U0001F600"));
     },
     u"<Straße 名前=\"värde €\"><élément>日本語 \U0001F600</élément></Straße>"},
};

TEST_F(Built, EqualsGoldenAndReadsBack) {
    testsupport::TempDir dir("xmldom-built");
    int i = 0;
    for (const BuiltCase& c : kBuilt) {
        // Several cases share this test body, so the trace names the one that failed.
        SCOPED_TRACE(c.what);
        Doc d = NewDoc();
        c.build(d);
        EXPECT_EQ(Xml(d), c.golden);
        // Saved: UTF-8 of the text (with the declaration's encoding), read
        // back to the same text; xmllint's canonical form of the file equals
        // that of the golden.
        const std::string name = "built" + std::to_string(i++) + ".xml";
        ASSERT_EQ(SaveFile(d, dir.Win(name)), S_OK);
        // Whitespace is preserved on the way back, so a line end or indentation slipped in by the
        // save would show up in the comparison with the golden instead of being dropped by the
        // load.
        Doc back = NewDoc(true);
        ASSERT_TRUE(LoadFile(back, dir.Win(name)));
        EXPECT_EQ(Xml(back), c.golden);
        std::u16string golden = c.golden;
        // 21 is the length of the declaration without an encoding, the very prefix tested here.
        // Goldens without a declaration are compared as they stand, since the save must not invent
        // one.
        if (golden.starts_with(u"<?xml version=\"1.0\"?>"))
            golden.replace(0, 21, u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        dir.Write("golden.xml", Utf8(golden));
        // A document built by calls is saved without a final line feed. One that was loaded gets
        // it, as SaveWritesWholeOrNothing shows.
        EXPECT_EQ(dir.Read(name), Utf8(golden));
        const std::string a = testsupport::CommandOutput("xmllint --c14n " + dir.File(name));
        const std::string b = testsupport::CommandOutput("xmllint --c14n " + dir.File("golden.xml"));
        // If xmllint were missing or refused both files, the two outputs would be empty and equal,
        // so an empty one has to count as a failure.
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, b);
    }
}

// Every XML file of the test data: load, save, and the canonical forms of
// input and output equal; the files in the serialiser's own form come back
// byte for byte.
class DataFiles : public NoLeftovers {};

TEST_F(DataFiles, CanonicalRoundTrip) {
    testsupport::TempDir dir("xmldom-c14n");
    int seen = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(QUILLON_TEST_DATA_DIR)) {
        // 1 << 22 is 4 MiB, or 4,194,304 bytes; larger files are left out.
        if (!e.is_regular_file() || e.file_size() > (1u << 22)) continue;
        std::ifstream in(e.path(), std::ios::binary);
        // The zeros matter for files shorter than five bytes: the unread part stays zero and the
        // comparison with <?xml fails. Files are chosen by these bytes and not by extension, so a
        // file with a byte-order mark or no declaration is passed over.
        char head[5] = {};
        in.read(head, 5);
        if (std::string(head, 5) != "<?xml") continue;
        const std::string path = e.path().string();
        // The refused ones are the error tests' concern.
        if (testsupport::CommandOutput("grep -c '<!DOCTYPE' " + path + " || true").rfind("0", 0) != 0) continue;
        SCOPED_TRACE(path);
        // Whitespace has to be kept here: without it the indentation would be lost, and both the
        // canonical forms and the bytes would differ.
        Doc d = NewDoc(true);
        ASSERT_TRUE(LoadFile(d, win32::FromHostPath(path)));
        ASSERT_EQ(SaveFile(d, dir.Win("out.xml")), S_OK);
        const std::string a = testsupport::CommandOutput("xmllint --c14n " + path);
        const std::string b = testsupport::CommandOutput("xmllint --c14n " + dir.File("out.xml"));
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, b);
        // Saved unchanged with its whitespace: byte for byte, unless its
        // tags are spaced otherwise than the serialiser writes them or it is
        // the form engine's output (its declaration rebuilt on the line of
        // the root).
        const bool formOutput = path.find("/forms/golden/") != std::string::npos ||
                                (path.find("/forms/dialog/") != std::string::npos && path.ends_with(".out.xml"));
        // The excepted files have still passed the canonical comparison above; only the byte
        // comparison is waived for them.
        if (!path.ends_with("streets.rs") && !formOutput) {
            std::ifstream whole(e.path(), std::ios::binary);
            EXPECT_EQ(dir.Read("out.xml"), std::string(std::istreambuf_iterator<char>(whole), {}));
        }
        ++seen;
    }
    // Guards against passing on nothing: with an empty data directory the loop would compare no
    // file at all.
    EXPECT_GE(seen, 8);
}

// Whitespace-only text: dropped unless asked for before the load; kept byte
// for byte when asked for.
TEST_F(DataFiles, WhitespaceRules) {
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  <b x=\"1\"> </b>\n  <c>t</c>\n</a>\n";
    Doc kept = NewDoc(true);
    ASSERT_TRUE(LoadXml(kept, text));
    // The line feeds after the declaration and after the root are not part of this text, though
    // the ones inside the root are. They come back in the saved bytes compared below.
    EXPECT_EQ(Xml(kept), u"<?xml version=\"1.0\"?><a>\n  <b x=\"1\"> </b>\n  <c>t</c>\n</a>");
    IStream* s = nullptr;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &s), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The variant borrows the stream without a reference of its own, so it is not cleared
    // afterwards; the single Release further down is the one that belongs to the creation.
    v.punkVal = s;
    ASSERT_EQ(kept->save(v), S_OK);
    std::string bytes;
    com::MemoryStreamBytes(s, bytes);
    s->Release();
    EXPECT_EQ(bytes, Utf8(text));

    Doc dropped = NewDoc(false);
    ASSERT_TRUE(LoadXml(dropped, text));
    // The single space in b goes as well, although it is the element's whole content, so b turns
    // into a closed tag. The t in c is not whitespace and stays.
    EXPECT_EQ(Xml(dropped), u"<?xml version=\"1.0\"?><a><b x=\"1\"/><c>t</c></a>");
    // Asked for after the load: this load is unchanged, the next one keeps.
    dropped->put_preserveWhiteSpace(VARIANT_TRUE);
    EXPECT_EQ(Xml(dropped), u"<?xml version=\"1.0\"?><a><b x=\"1\"/><c>t</c></a>");
    // The same text again on the same document: only the flag has changed, so the different result
    // comes from the load and not from the serialiser.
    ASSERT_TRUE(LoadXml(dropped, text));
    EXPECT_EQ(Xml(dropped), Xml(kept));
}

// Files in the encoding their declaration names, saved in it again.
TEST_F(DataFiles, EncodingsReadAndWritten) {
    testsupport::TempDir dir("xmldom-enc");
    // The first two cases tell close encodings apart: byte 80 is the euro sign and 96 the en dash
    // in windows-1252, while ISO-8859-1 has control characters there. The third needs its
    // byte-order mark read, a surrogate pair joined, and both written again.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a v=\"\xE9\">\xFC\xDF</a>\n", u"üß"},
        {"cp1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a v=\"\xE9\">\x80\x96</a>\n", u"€–"},
        {"utf16", Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a v=\"é\">€\U0001F600</a>\n"),
         u"€\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.bytes);
        Doc d = NewDoc(true);
        ASSERT_TRUE(LoadFile(d, dir.Win(c.name)));
        Element root;
        d->get_documentElement(&root);
        // Stops here if there is no root, since the calls below go through the pointer.
        ASSERT_TRUE(root);
        BSTR t = nullptr;
        root->get_text(&t);
        EXPECT_EQ(Take(t), c.text);
        VARIANT v;
        root->getAttribute(Str(u"v"), &v);
        EXPECT_EQ(std::u16string(v.bstrVal), u"é");
        VariantClear(&v);
        ASSERT_EQ(SaveFile(d, dir.Win(std::string(c.name) + ".out")), S_OK);
        // Equality with the input bytes covers the declaration, the line feed after it, the one at
        // the end and, for UTF-16, the byte-order mark.
        EXPECT_EQ(dir.Read(std::string(c.name) + ".out"), c.bytes);
    }
}

// XML 1.1 controls and line ends, given as references, are written as
// references: read back they are the same.
TEST_F(DataFiles, ControlsOfVersion11ReadBack) {
    Doc d = NewDoc();
    // XML 1.1 admits U+0001 only as a reference, and its parsers turn a plain U+0085 or U+2028
    // into a line feed. Written plainly, these characters would be refused or changed at the next
    // load.
    ASSERT_TRUE(LoadXml(d, u"<?xml version=\"1.1\"?><a v=\"&#1;&#x85;\">&#x7F;&#x85;&#x2028;x</a>"));
    const std::u16string xml = Xml(d);
    // References are written in decimal whatever the input used: x85 becomes 133, x7F 127 and
    // x2028 8232.
    EXPECT_EQ(xml, u"<?xml version=\"1.1\"?><a v=\"&#1;&#133;\">&#127;&#133;&#8232;x</a>");
    Doc back = NewDoc();
    ASSERT_TRUE(LoadXml(back, xml));
    EXPECT_EQ(Xml(back), xml);
}

// Characters a single-byte encoding lacks: references in text and values,
// a failed save elsewhere (the file untouched).
TEST_F(DataFiles, CharactersTheEncodingLacks) {
    testsupport::TempDir dir("xmldom-lack");
    Doc d = NewDoc();
    // The é exists in ISO-8859-1 and is saved as the byte E9. The euro sign becomes &#8364;, and
    // U+1F600 becomes the one reference &#128512;, not one for each half of its surrogate pair.
    ASSERT_TRUE(LoadXml(d, u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\u20AC\">\u00E9\u20AC\U0001F600</a>"));
    ASSERT_EQ(SaveFile(d, dir.Win("l.xml")), S_OK);
    EXPECT_EQ(dir.Read("l.xml"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a v=\"&#8364;\">\xE9&#8364;&#128512;</a>\n");
    Doc back = NewDoc();
    ASSERT_TRUE(LoadFile(back, dir.Win("l.xml")));
    EXPECT_EQ(Xml(back), Xml(d));
    // References are not recognised inside a comment, so the euro sign has no spelling there in
    // this encoding and the save has to fail.
    ASSERT_TRUE(LoadXml(d, u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><!-- \u20AC --></a>"));
    EXPECT_TRUE(FAILED(SaveFile(d, dir.Win("l.xml"))));
    // The file from the first save still begins with its declaration, so the failed save did not
    // leave it empty.
    EXPECT_EQ(dir.Read("l.xml").substr(0, 5), "<?xml");
}

// A broken document: parseError's code, line and column; the document is
// left empty. Places as the parser counts them (column after the fault).
class Errors : public NoLeftovers {};

// Each case writes bytes to a file, loads them over a good document and compares the reported
// place. Bytes rather than text are needed because some faults, such as a cut-off multi-byte
// character, cannot be put in a UTF-16 string.
TEST_F(Errors, BrokenDocumentsNameLineAndColumn) {
    testsupport::TempDir dir("xmldom-err");
    struct Case {
        const char* what;
        std::string bytes;
        LONG line, column;
    } cases[] = {
        {"unclosed tag", "<a>\n  <b>\n</a>", 3, 3},
        {"bad character", "<a>\x01</a>", 1, 5},
        {"DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"xx\">]>\n<a>&e;</a>", 2, 13},
        {"external entity", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\">\n<a/>", 1, 40},
        {"undeclared entity", "<a>\n&e;</a>", 2, 4},
        {"encoding mismatch", std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"), 1, 1},
        {"empty file", "", 1, 1},
        {"truncated multi-byte character", "<a>\xC3</a>", 1, 4},
        {"nested too deep (4097 levels, 64 a line)", [] {
             std::string s;
             for (int i = 0; i < 4097; ++i) s += i % 64 == 63 ? "<a>\n" : "<a>";
             return s;
         }(), 65, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("bad.xml", c.bytes);
        Doc d = NewDoc();
        // The document holds good content first; otherwise the checks below for an empty document
        // would pass even if a failed load left the old tree in place.
        ASSERT_TRUE(LoadXml(d, u"<old/>"));
        EXPECT_FALSE(LoadFile(d, dir.Win("bad.xml")));
        Error e;
        d->get_parseError(&e);
        LONG code = 0, line = 0, column = 0;
        e->get_errorCode(&code);
        e->get_line(&line);
        e->get_linepos(&column);
        EXPECT_EQ(code, XMLDOM_E_PARSE);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
        BSTR url = nullptr;
        e->get_url(&url);
        EXPECT_EQ(Take(url), dir.Win("bad.xml"));
        Element root;
        // An absent root is S_FALSE with a null pointer, not an error code, so a caller testing
        // only for FAILED would go on with null.
        EXPECT_EQ(d->get_documentElement(&root), S_FALSE);
        EXPECT_FALSE(root);
        EXPECT_EQ(Xml(d), u"");
    }
}

// One document goes through three failed loads in turn: a missing file, a folder and a damaged
// file. Each must replace the error of the one before, and the last must also block saving.
TEST_F(Errors, MissingFileFolderAndFailedLoadNotOverwritten) {
    testsupport::TempDir dir("xmldom-miss");
    Doc d = NewDoc();
    const std::u16string missing = dir.Win("none.xml");
    EXPECT_FALSE(LoadFile(d, missing));
    Error e;
    d->get_parseError(&e);
    LONG code = 0;
    e->get_errorCode(&code);
    EXPECT_EQ(code, XMLDOM_E_NOTFOUND);
    BSTR reason = nullptr, url = nullptr;
    e->get_reason(&reason);
    e->get_url(&url);
    EXPECT_NE(Take(reason).find(missing), std::u16string::npos);
    EXPECT_EQ(Take(url), missing);

    // Without a name the directory itself is given as the file to load.
    EXPECT_FALSE(LoadFile(d, dir.Win()));
    d->get_parseError(&e);
    e->get_reason(&reason);
    EXPECT_NE(Take(reason).find(u"is a folder"), std::u16string::npos);

    // Loaded, failed, saved: the damaged file stays as it was.
    dir.Write("user.xml", "<layers><layer name=\"a\"></layers>");
    EXPECT_FALSE(LoadFile(d, dir.Win("user.xml")));
    // The failed load left the document empty, so a save that went through would replace the
    // user's damaged but perhaps repairable file with nothing.
    EXPECT_TRUE(FAILED(SaveFile(d, dir.Win("user.xml"))));
    EXPECT_EQ(dir.Read("user.xml"), "<layers><layer name=\"a\"></layers>");
    // New content built by the caller is saved.
    Element r = Append(d, d, u"layers");
    EXPECT_EQ(SaveFile(d, dir.Win("user.xml")), S_OK);
    EXPECT_EQ(dir.Read("user.xml"), "<layers/>");
}

// The size limit: refused with a place, nothing parsed.
TEST_F(Errors, SizeLimit) {
    Doc d = NewDoc();
    // Two lines; the limit falls in the second (UTF-16: two bytes a unit,
    // the byte-order mark first).
    std::u16string big = u"<a>\n";
    // Half the limit in units already makes up the whole limit in bytes, so with the first line
    // and the byte-order mark the text is over it, and the limit falls among the x characters.
    big.append(xmldom::kMaxDocumentBytes / 2, u'x');
    big += u"</a>";
    EXPECT_FALSE(LoadXml(d, big));
    Error e;
    d->get_parseError(&e);
    LONG code = 0, line = 0, column = 0;
    e->get_errorCode(&code);
    e->get_line(&line);
    e->get_linepos(&column);
    EXPECT_EQ(code, XMLDOM_E_PARSE);
    EXPECT_EQ(line, 2);
    // Units within the limit, less one for the byte-order mark and four for the first line with
    // its line feed, plus one because columns count from 1. With a limit of 100 bytes that would
    // be 50 - 1 - 4 + 1 = 46.
    EXPECT_EQ(column, static_cast<LONG>(xmldom::kMaxDocumentBytes / 2 - 1 - 4 + 1));
}

// A failing write leaves the target as it was and no temporary file.
TEST_F(Errors, SaveWritesWholeOrNothing) {
    testsupport::TempDir dir("xmldom-save");
    dir.Write("t.xml", "<old/>");
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<new><x/></new>"));
    // The hook is asked about each file operation and returns the error to report, or 0 to let it
    // proceed. Only writing fails here, so steps before it, such as creating a file, still take
    // place.
    win32::testing::SetFileFault([](win32::FileOp op, const std::u16string&) -> DWORD {
        return op == win32::FileOp::Write ? 112 /* disk full */ : 0;
    });
    const HRESULT hr = SaveFile(d, dir.Win("t.xml"));
    // The hook is not tied to this document, so it is removed before anything is checked: an
    // assertion that ended the test early would otherwise leave later saves failing.
    win32::testing::SetFileFault(nullptr);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(dir.Read("t.xml"), "<old/>");
    // The listing must hold the target alone; a temporary file left behind by the failed write
    // would appear as a second name.
    EXPECT_EQ(testsupport::SortedListing(dir.Path()), std::vector<std::string>{"t.xml"});
    // The same document saves once the fault is gone, so a failed write, unlike a failed load,
    // does not bar it from saving.
    ASSERT_EQ(SaveFile(d, dir.Win("t.xml")), S_OK);
    EXPECT_EQ(dir.Read("t.xml"), "<new><x/></new>\n");
}

// Nodes outlive their removal and their document.
class NodeLife : public NoLeftovers {};

TEST_F(NodeLife, RemovedChildKeptMovedAndReleasedAfterDocument) {
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<r><a><k v=\"1\">t</k></a><b/></r>"));
    Node k;
    ASSERT_EQ(d->selectSingleNode(Str(u"//k"), &k), S_OK);
    Node a;
    d->selectSingleNode(Str(u"/r/a"), &a);
    Node removed;
    // k and removed now refer to the same node, which is outside the tree but keeps its attribute
    // and text.
    ASSERT_EQ(a->removeChild(k, &removed), S_OK);
    EXPECT_EQ(Xml(a), u"<a/>");
    Node parent;
    EXPECT_EQ(k->get_parentNode(&parent), S_FALSE);
    _com_ptr_t<IXMLDOMDocument> owner;
    ASSERT_EQ(k->get_ownerDocument(&owner), S_OK);
    EXPECT_TRUE(owner == d);
    // Dropped at once: a reference kept here would hold the document up and make the release of d
    // further down prove nothing.
    owner = nullptr;
    Node b;
    d->selectSingleNode(Str(u"/r/b"), &b);
    Node out;
    ASSERT_EQ(b->appendChild(k, &out), S_OK);
    EXPECT_EQ(Xml(d), u"<r><a/><b><k v=\"1\">t</k></b></r>");
    ASSERT_EQ(b->removeChild(k, &removed), S_OK);
    // Every other pointer to these nodes is dropped before d, so that k alone is left to keep the
    // removed node and its document usable.
    removed = nullptr;
    out = nullptr;
    a = nullptr;
    b = nullptr;
    d = nullptr;  // the document goes first; k keeps it
    EXPECT_EQ(Xml(k), u"<k v=\"1\">t</k>");
    ASSERT_EQ(k->get_ownerDocument(&owner), S_OK);
    owner = nullptr;
    k = nullptr;
}

// Seeded edits of one element's children and attributes, each list
// compared after every edit with a plain list of what it should hold: the
// lists pass from none to one node, to many and back.
TEST_F(NodeLife, ChildAndAttributeListsFollowEveryEdit) {
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<r><e/></r>"));
    Node e = Select(d, u"/r/e").front();
    Element element;
    ASSERT_EQ(e->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)), S_OK);
    std::vector<Node> children, pool;
    std::vector<std::u16string> attributes;
    // Twelve elements named ca to cl. They stay referenced by the pool throughout, so a node taken
    // out of the tree can be put in again later as the same object.
    for (int i = 0; i < 12; ++i) {
        Element made;
        ASSERT_EQ(d->createElement(Str(u"c" + std::u16string(1, char16_t(u'a' + i))), &made), S_OK);
        pool.emplace_back(made);
    }
    // The seed is fixed, so each run makes the same edits and the step number in a failure's trace
    // leads back to the same state.
    std::mt19937 random(7);
    // Walks from the first child by next-sibling steps until one does not return S_OK. The raw
    // pointers are only compared, which works because the pool keeps the nodes alive and a node
    // answers with the same pointer each time.
    const auto listed = [&] {
        std::vector<IXMLDOMNode*> out;
        for (Node c = nullptr, next; (c ? c->get_nextSibling(&next) : e->get_firstChild(&next)) == S_OK;
             c = next, next = nullptr)
            out.push_back(next);
        return out;
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const unsigned pick = random() % 6;
        // Picks 0 and 1 insert, and an empty list forces an insertion too, since removing or
        // moving needs a child to draw: random() % 0 would be undefined.
        if (pick <= 1 || children.empty()) {
            // Insert a node of the pool not yet a child, before a random child or last.
            Node n;
            // Ends with the last pool node that is not a child. When all twelve are in, n stays
            // null and the step is skipped.
            for (const Node& p : pool)
                if (std::find(children.begin(), children.end(), p) == children.end()) n = p;
            if (!n) continue;
            // One more place than there are children: with three, at runs from 0 to 3, and 3
            // leaves ref empty, which means after the last child.
            const std::size_t at = random() % (children.size() + 1);
            VARIANT ref;
            VariantInit(&ref);
            if (at < children.size()) {
                ref.vt = VT_UNKNOWN;
                ref.punkVal = children[at];
            }
            Node out;
            ASSERT_EQ(e->insertBefore(n, ref, &out), S_OK);
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), n);
        } else if (pick == 2) {
            const std::size_t at = random() % children.size();
            Node out;
            ASSERT_EQ(e->removeChild(children[at], &out), S_OK);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (pick == 3) {
            // Move a child to the end.
            const std::size_t at = random() % children.size();
            // Holds the node before its entry is erased from the list. appendChild is given a node
            // that is still a child and must take it from its old place itself.
            Node moved = children[at], out;
            ASSERT_EQ(e->appendChild(moved, &out), S_OK);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(at));
            children.push_back(moved);
        } else {
            // Six names, a0 to a5, so that setting often meets an existing attribute. Pick 4 sets;
            // pick 5 removes, or sets when the name is absent. Overwriting leaves the expected
            // list alone, because the attribute must keep its place.
            const std::u16string name = u"a" + std::u16string(1, char16_t(u'0' + random() % 6));
            const auto it = std::find(attributes.begin(), attributes.end(), name);
            if (pick == 4 || it == attributes.end()) {
                ASSERT_EQ(element->setAttribute(Str(name), Text(Str(name))), S_OK);
                if (it == attributes.end()) attributes.push_back(name);
            } else {
                ASSERT_EQ(element->removeAttribute(Str(name)), S_OK);
                attributes.erase(it);
            }
        }
        std::vector<IXMLDOMNode*> expected;
        for (const Node& c : children) expected.push_back(c);
        const std::vector<IXMLDOMNode*> got = listed();
        ASSERT_EQ(got, expected);
        std::vector<IXMLDOMNode*> read;
        // A second way to the same list, through a helper that reads the children in one call; it
        // has to agree with the sibling walk above.
        ASSERT_TRUE(xmldom::ReadChildNodes(e, read));
        ASSERT_EQ(read, expected);
        std::vector<Node> held;
        ASSERT_TRUE(xmldom::ReadAttributes(e, held));
        std::vector<std::u16string> names;
        for (const Node& a : held) names.push_back(Name(a));
        // Compared in order, not as a set: attributes are expected in the order in which they were
        // first set.
        ASSERT_EQ(names, attributes);
    }
}

// Walking 200,000 siblings one step at a time (a search of the parent's
// children per step made this quadratic), and sibling steps that stay
// right while the children change under them.
TEST_F(NodeLife, SiblingWalksAreLinearAndFollowChanges) {
    Doc d = NewDoc();
    std::u16string text = u"<r>";
    constexpr int kCount = 200000;
    for (int i = 0; i < kCount; ++i) text += u"<e/>";
    text += u"</r>";
    ASSERT_TRUE(LoadXml(d, text));
    Node n;
    ASSERT_EQ(d->selectSingleNode(Str(u"/r/e"), &n), S_OK);
    // Starts at 1 for the first element, which the loop stands on but does not count. The loop
    // leaves n on the last one.
    int seen = 1;
    for (Node next; n->get_nextSibling(&next) == S_OK; n = next, next = nullptr) ++seen;
    EXPECT_EQ(seen, kCount);
    Node prev;
    ASSERT_EQ(n->get_previousSibling(&prev), S_OK);

    Doc small = NewDoc();
    ASSERT_TRUE(LoadXml(small, u"<r><a/><b/><c/></r>"));
    Node a, b, c, x, out, removed;
    small->selectSingleNode(Str(u"/r/a"), &a);
    small->selectSingleNode(Str(u"/r/b"), &b);
    small->selectSingleNode(Str(u"/r/c"), &c);
    // Asks for a sibling before the edits, so that any position remembered by this step is out of
    // date by the time the later ones are made.
    ASSERT_EQ(b->get_nextSibling(&x), S_OK);
    EXPECT_TRUE(x == c);
    x = nullptr;
    _com_ptr_t<IXMLDOMElement> added;
    small->createElement(Str(u"z"), &added);
    VARIANT before;
    VariantInit(&before);
    before.vt = VT_UNKNOWN;
    before.punkVal = a.GetInterfacePtr();
    Node r;
    small->selectSingleNode(Str(u"/r"), &r);
    // With z put in front and b taken out, a moves from first to second place and the neighbour
    // before c changes from b to a; both are checked below.
    ASSERT_EQ(r->insertBefore(Node(added), before, &out), S_OK);
    ASSERT_EQ(r->removeChild(b, &removed), S_OK);
    EXPECT_EQ(Xml(small), u"<r><z/><a/><c/></r>");
    ASSERT_EQ(c->get_previousSibling(&x), S_OK);
    EXPECT_TRUE(x == a);
    x = nullptr;
    ASSERT_EQ(a->get_previousSibling(&x), S_OK);
    EXPECT_EQ(Xml(x), u"<z/>");
}

TEST_F(NodeLife, NodeInTreeOutlivesDocument) {
    Node kept;
    {
        Doc d = NewDoc();
        ASSERT_TRUE(LoadXml(d, u"<r><a><b/></a></r>"));
        d->selectSingleNode(Str(u"//a"), &kept);
    }
    EXPECT_EQ(Xml(kept), u"<a><b/></a>");
    _com_ptr_t<IXMLDOMDocument> owner;
    // Unlike a removed node, one still in its tree does not keep the document: its subtree can be
    // read, but the owner is gone and the answer is S_FALSE.
    EXPECT_EQ(kept->get_ownerDocument(&owner), S_FALSE);
}

TEST_F(NodeLife, TreeRulesRefused) {
    Doc d = NewDoc();
    Doc other = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<r><a/></r>"));
    ASSERT_TRUE(LoadXml(other, u"<o/>"));
    Node r, a, o;
    d->selectSingleNode(Str(u"r"), &r);
    d->selectSingleNode(Str(u"r/a"), &a);
    other->selectSingleNode(Str(u"o"), &o);
    Node out;
    EXPECT_TRUE(FAILED(a->appendChild(r, &out)));  // into itself
    EXPECT_TRUE(FAILED(r->appendChild(o, &out)));  // another document
    Element e2;
    d->createElement(Str(u"second"), &e2);
    // The refused element stays free, which the insertion of the same e2 under r further down
    // relies on.
    EXPECT_TRUE(FAILED(d->appendChild(e2, &out)));  // a second root
    EXPECT_EQ(Xml(d), u"<r><a/></r>");
    // insertBefore and replaceChild.
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_UNKNOWN;
    ref.punkVal = a;
    ASSERT_EQ(r->insertBefore(e2, ref, &out), S_OK);
    EXPECT_EQ(Xml(d), u"<r><second/><a/></r>");
    Node old;
    // The new child comes first and the replaced one second. Here a is already a child of r, so it
    // leaves its old place and must not end up in the tree twice.
    ASSERT_EQ(r->replaceChild(a, e2, &old), S_OK);
    EXPECT_EQ(Xml(d), u"<r><a/></r>");
    EXPECT_EQ(Xml(old), u"<second/>");
}

}  // namespace

namespace {

// An attribute node belongs to one element; the declaration answers its
// pseudo-attributes; the class table makes documents; streams load.
class Api : public NoLeftovers {};

// Runs through four separate matters in turn; the first two share a document, since the
// declaration is read after the attribute has been moved.
TEST_F(Api, AttributesDeclarationClassAndStream) {
    Doc d = NewDoc();
    ASSERT_TRUE(LoadXml(d, u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r><e1/><e2/></r>"));
    Element e1, e2;
    {
        Node n1, n2;
        d->selectSingleNode(Str(u"r/e1"), &n1);
        d->selectSingleNode(Str(u"r/e2"), &n2);
        e1 = n1;
        e2 = n2;
    }
    _com_ptr_t<IXMLDOMAttribute> a;
    ASSERT_EQ(d->createAttribute(Str(u"k"), &a), S_OK);
    Str one(u"1");
    a->put_value(Text(one));
    _com_ptr_t<IXMLDOMAttribute> replaced;
    ASSERT_EQ(e1->setAttributeNode(a, &replaced), S_OK);
    EXPECT_TRUE(FAILED(e2->setAttributeNode(a, &replaced)));  // it is e1's
    EXPECT_EQ(Xml(d), u"<?xml version=\"1.0\" standalone=\"yes\"?><r><e1 k=\"1\"/><e2/></r>");
    // The attribute must leave e1 before e2 accepts it. It is the same node afterwards and still
    // carries its value 1.
    ASSERT_EQ(e1->removeAttribute(Str(u"k")), S_OK);
    ASSERT_EQ(e2->setAttributeNode(a, &replaced), S_OK);
    EXPECT_EQ(Xml(d), u"<?xml version=\"1.0\" standalone=\"yes\"?><r><e1/><e2 k=\"1\"/></r>");
    Node parent;
    // An attribute set on an element has no parent node, so walking upwards from it ends at once.
    EXPECT_EQ(a->get_parentNode(&parent), S_FALSE);

    // The declaration is the document's first child and passes for a processing instruction, so
    // code that takes the first child for the root would be wrong here.
    Node decl;
    ASSERT_EQ(d->get_firstChild(&decl), S_OK);
    DOMNodeType type = NODE_INVALID;
    decl->get_nodeType(&type);
    EXPECT_EQ(type, NODE_PROCESSING_INSTRUCTION);
    _com_ptr_t<IXMLDOMNamedNodeMap> pseudo;
    ASSERT_EQ(decl->get_attributes(&pseudo), S_OK);
    std::u16string text;
    for (Node p; pseudo->nextNode(&p) == S_OK;) {
        VARIANT v;
        p->get_nodeValue(&v);
        text += Name(p) + u"=" + v.bstrVal + u";";
        VariantClear(&v);
    }
    // The encoding is answered here although the document's text leaves it out.
    EXPECT_EQ(text, u"version=1.0;encoding=UTF-8;standalone=yes;");

    // Comes before CoCreateInstance, which finds only classes that have been registered.
    xmldom::RegisterDocumentClass();
    IXMLDOMDocument* made = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                               reinterpret_cast<void**>(&made)),
              S_OK);
    Doc fromClass(made, false);
    const std::string bytes = "<?xml version=\"1.0\"?>\n<s a=\"&amp;\"/>\n";
    IStream* s = nullptr;
    ASSERT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &s), S_OK);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = s;
    VARIANT_BOOL ok = VARIANT_FALSE;
    // load reports twice, by its result and by the flag, and both are checked. The variant only
    // borrows the stream, so the Release after it gives up the reference from its creation.
    EXPECT_EQ(fromClass->load(source, &ok), S_OK);
    s->Release();
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(Xml(fromClass), u"<?xml version=\"1.0\"?><s a=\"&amp;\"/>");
}

}  // namespace
