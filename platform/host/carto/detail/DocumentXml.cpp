// The map document file (.dyx) and the layer file (.lyr), XML through the
// XML module (loaded on first use).
//
//   <mapdocument version="1" activeFrame="NAME">
//     <pagelayout><mapframe frame="NAME" background="R,G,B"/></pagelayout>
//     <dataframe name="NAME" viewWidthPx="N">
//       <spatialreference prj="rel/path.prj"/> | <spatialreference>WKT</spatialreference>
//       <extent xmin= ymin= xmax= ymax=/>
//       <graphics><element kind="polygon"><ring>x y,x y,...</ring>...</element></graphics>
//       <layers> group | featurelayer | rasterlayer ... </layers>
//     </dataframe>...
//   </mapdocument>
//   group:        <group name= visible= minScale= maxScale=> layers... </group>
//   featurelayer: <featurelayer name= visible= minScale= maxScale= transparency=>
//                   <source kind="shapefile|kvo" workspace="rel" dataset= [class=]/>
//                   <renderer .../> <labels shown=> <labelclass .../>... </labels>
//                   [<selection oids="ID ID ..."/>]  (object ids, blanks or commas between)
//   rasterlayer:  <rasterlayer name= visible= minScale= maxScale= file="rel"> [<extent/>]
//   renderer:     kind= uniquevalue (fields useDefault defaultLabel; <default>, <value value label>),
//                 classbreaks (field minimum; <break upper label>), simple, markerbackground,
//                 polygonsymbol, basesymbol (label; one symbol), composite (renderers)
//   symbol:       kind= simplemarker|charactermarker|twocolormarker|multilayermarker|
//                 simpleline|multilayerline|simplefill|multilayerfill, color="R,G,B"|"none",
//                 color2, size, width, style, font, char; <outline>, child symbols
//   labelclass:   shown= expression= where= <textsymbol font= size= color=
//                   [bold italic underline]> [<background kind=> symbol </background>]
//   <layerfile version="1"> one layer element </layerfile>
//
// A DOCTYPE (and with it any entity declaration) is refused before parsing,
// in any encoding; external entities are never loaded, and no entity is ever
// expanded. Paths are stored relative to the file.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "platform/host/carto/detail/Map.h"
#include "platform/win32/paths.h"
#include "platform/xmlload/XmlModule.h"

namespace hostcarto {

namespace xc = xercesc;

namespace {

// 64 << 20 is 67,108,864 bytes. Parse compares with a strict greater-than after each chunk, so a
// file of exactly this size is still taken.
constexpr std::size_t kMaxDocumentBytes = 64u << 20;
// Layers, symbols and renderers nest at most this deep (the reader recurses).
constexpr int kMaxNesting = 256;

// Being marked noreturn, it can end a value-returning function such as Flag, KindOf or
// Reader::ReadLayer without a dummy return. What it throws is caught in the public functions at
// the end, which turn it into a result code and an error text.
[[noreturn]] void Fail(const Text& message) { throw DocumentError{message}; }

// A path as the user's system writes it, for messages.
Text DisplayPath(const Text& path) {
    // An empty result means the path has no host form; the path as given is then shown, so that a
    // message still names something.
    const std::string host = win32::HostPath(path);
    return host.empty() ? path : hostgp::FromUtf8(host);
}

// The DOM gives an empty string for an absent attribute, so absent and empty look alike here. Code
// that must tell them apart asks HasAttr first.
Text Attr(const xc::DOMElement* e, const char16_t* name) {
    const XMLCh* v = e->getAttribute(name);
    return v ? Text(v) : Text();
}

bool HasAttr(const xc::DOMElement* e, const char16_t* name) { return e->hasAttribute(name); }

Text ElementName(const xc::DOMElement* e) { return Text(e->getTagName()); }

// "<name> (line N)": the element and, when the parser noted it, its line.
Text Where(const xc::DOMElement* e) {
    Text where = u"<" + ElementName(e) + u">";
    // The line number is kept in the pointer value itself, so the pointer is converted back to an
    // integer and must not be dereferenced. Null means that no line was noted.
    if (const void* line = e->getUserData(platformxml::kElementLineKey))
        where += u" (line " + hostgp::FromUtf8(std::to_string(reinterpret_cast<std::uintptr_t>(line))) + u")";
    return where;
}

// The fallback stands in for an absent attribute only. One that is present must be a finite number
// in full, or the whole read fails.
double Number(const xc::DOMElement* e, const char16_t* name, double fallback) {
    if (!HasAttr(e, name)) return fallback;
    std::string s = hostgp::ToUtf8(Attr(e, name));
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // The empty string needs its own test, because strtod then stops at the terminator as if all
    // had been read. "12px" fails on the leftover "px", while "nan" and "1e999" fail the finite
    // test.
    if (s.empty() || *end != 0 || !std::isfinite(d))
        Fail(u"bad number \"" + Attr(e, name) + u"\" in attribute " + name + u" of " + Where(e));
    return d;
}

// Goes through Number, so "3.0" and "3e2" are taken as 3 and 300, while "2.5" is refused.
int Integer(const xc::DOMElement* e, const char16_t* name, int fallback) {
    double d = Number(e, name, fallback);
    // The range is checked before the cast, since converting an out-of-range double to int is
    // undefined. The test on the absolute value also turns away -2147483648.
    if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
        Fail(u"bad integer in attribute " + Text(name) + u" of " + Where(e));
    return static_cast<int>(d);
}

// Takes the exact lower-case words alone: "1", "True" or an empty value fails rather than falling
// back.
bool Flag(const xc::DOMElement* e, const char16_t* name, bool fallback) {
    if (!HasAttr(e, name)) return fallback;
    Text v = Attr(e, name);
    if (v == u"true") return true;
    if (v == u"false") return false;
    Fail(u"bad flag \"" + v + u"\" in attribute " + name + u" of " + Where(e));
}

// Has three outcomes besides failure: a default Color for an absent attribute, a Color with its
// none flag set for "none", and otherwise the three components, each from 0 to 255.
Color ParseColor(const xc::DOMElement* e, const char16_t* name) {
    if (!HasAttr(e, name)) return Color{};
    Text v = Attr(e, name);
    if (v == u"none") return Color{0, true};
    int r, g, b;
    // Catches text after the third number: "255,0,0" converts 3 items and passes, "255,0,0x"
    // converts 4 and "255,0" just 2, and both of these are refused. The range tests come after the
    // count, so r, g and b are not read before they are set.
    char tail;
    if (std::sscanf(hostgp::ToUtf8(v).c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3 || r < 0 || r > 255 || g < 0 ||
        g > 255 || b < 0 || b > 255)
        Fail(u"bad colour \"" + v + u"\" in " + Where(e));
    return Color::FromRgb(r, g, b);
}

// The counterpart of ParseColor: "none", or the components as in "255,0,128".
Text ColorText(const Color& c) {
    if (c.none) return u"none";
    return hostgp::FromUtf8(std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue()));
}

// Seventeen significant digits are enough to read back the same double. The text may look longer
// than expected, 0.1 becoming 0.10000000000000001, but whole values such as 1000 stay plain.
Text NumberText(double d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return hostgp::FromUtf8(buffer);
}

// Looks at direct child elements in document order and skips text and comments between them;
// without a name it takes every element. The pointers belong to the DOM and are valid as long as
// its parser lives.
std::vector<const xc::DOMElement*> Children(const xc::DOMElement* e, const char16_t* name = nullptr) {
    std::vector<const xc::DOMElement*> out;
    for (const xc::DOMElement* c = e->getFirstElementChild(); c; c = c->getNextElementSibling())
        if (!name || ElementName(c) == name) out.push_back(c);
    return out;
}

// Takes the first match; further elements of the same name are passed over without an error.
const xc::DOMElement* Child(const xc::DOMElement* e, const char16_t* name) {
    auto list = Children(e, name);
    return list.empty() ? nullptr : list.front();
}

Text TextContent(const xc::DOMElement* e) {
    const XMLCh* t = e->getTextContent();
    return t ? Text(t) : Text();
}

// ---- Reading -------------------------------------------------------------------------

struct Reader {
    Text folder;  // of the file, for relative paths
    // One count shared by layers, renderers and symbols: a top-level feature layer is at 1, its
    // renderer at 2 and that renderer's symbol at 3.
    int depth = 0;

    // Held while an element's children are read.
    struct Nested {
        Reader& r;
        // Created first in each of the recursive readers, before any child is visited, so that a
        // deeply nested file ends in an error and not in an exhausted stack. Level 256 is
        // accepted, level 257 fails.
        Nested(Reader& reader, const xc::DOMElement* e) : r(reader) {
            if (++r.depth > kMaxNesting) {
                // The destructor does not run for an object whose constructor throws, so the count
                // is taken back by hand here.
                --r.depth;
                Fail(Where(e) + u" is nested too deeply");
            }
        }
        ~Nested() { --r.depth; }
    };

    Ref<Symbol> ReadSymbol(const xc::DOMElement* e);
    Ref<Renderer> ReadRenderer(const xc::DOMElement* e);
    Ref<LabelClass> ReadLabelClass(const xc::DOMElement* e);
    Ref<Layer> ReadLayer(const xc::DOMElement* e);
    void ReadLayerCommon(const xc::DOMElement* e, Layer& l);
    Ref<Map> ReadFrame(const xc::DOMElement* e);
};

// One frozen vocabulary row: a kind and its name in the file.
template <class K>
struct Named {
    K kind;
    const char16_t* name;
};

// Used in both directions, by KindOf when reading and NameOf when writing, which keeps the two in
// step. Changing a name makes files that hold the old one unreadable.
constexpr Named<SymbolKind> kSymbolKinds[] = {
    {SymbolKind::SimpleMarker, u"simplemarker"},     {SymbolKind::CharacterMarker, u"charactermarker"},
    {SymbolKind::MultiLayerMarker, u"multilayermarker"}, {SymbolKind::TwoColorMarker, u"twocolormarker"},
    {SymbolKind::SimpleLine, u"simpleline"},         {SymbolKind::MultiLayerLine, u"multilayerline"},
    {SymbolKind::SimpleFill, u"simplefill"},         {SymbolKind::MultiLayerFill, u"multilayerfill"},
};

constexpr Named<RendererKind> kRendererKinds[] = {
    {RendererKind::UniqueValue, u"uniquevalue"},         {RendererKind::ClassBreaks, u"classbreaks"},
    {RendererKind::Simple, u"simple"},                   {RendererKind::MarkerBackground, u"markerbackground"},
    {RendererKind::PolygonSymbol, u"polygonsymbol"},     {RendererKind::BaseSymbol, u"basesymbol"},
    {RendererKind::Composite, u"composite"},
};

// A missing kind attribute reads as empty text, which matches no row, so it fails just like an
// unknown word. The parameter what goes into the message alone.
template <class K, std::size_t N>
K KindOf(const Named<K> (&rows)[N], const xc::DOMElement* e, const char16_t* what) {
    Text text = Attr(e, u"kind");
    for (const auto& r : rows)
        if (text == r.name) return r.kind;
    Fail(u"unknown " + Text(what) + u" kind \"" + text + u"\"");
}

// A kind without a row yields an empty name, which KindOf refuses on reading, so a new enum value
// needs its row in the table.
template <class K, std::size_t N>
const char16_t* NameOf(const Named<K> (&rows)[N], K kind) {
    for (const auto& r : rows)
        if (r.kind == kind) return r.name;
    return u"";
}

const char16_t* SymbolKindName(SymbolKind k) { return NameOf(kSymbolKinds, k); }
const char16_t* RendererKindName(RendererKind k) { return NameOf(kRendererKinds, k); }

// Reads the symbol held by a wrapping element such as <outline>, <default> or <value>. Null means
// the wrapper holds none; WriteSymbol in turn writes nothing for null.
Ref<Symbol> FirstSymbol(Reader& r, const xc::DOMElement* e) {
    const xc::DOMElement* s = Child(e, u"symbol");
    return s ? r.ReadSymbol(s) : nullptr;
}

// Calls itself for the layers of a multilayer symbol, and through FirstSymbol for the outline. The
// attributes are read whatever the kind, so those that a kind does not use get their fallbacks.
Ref<Symbol> Reader::ReadSymbol(const xc::DOMElement* e) {
    Nested nested(*this, e);
    Ref<Symbol> s = Make<Symbol>(KindOf(kSymbolKinds, e, u"symbol"));
    s->color = ParseColor(e, u"color");
    s->secondColor = ParseColor(e, u"color2");
    // The attribute's name depends on the kind, so the symbol has to be made before this line.
    // WriteSymbol makes the same choice.
    s->size = Number(e, s->IsLine() ? u"width" : u"size", 0);
    s->style = Integer(e, u"style", 0);
    s->font.name = Attr(e, u"font");
    s->font.size = Number(e, u"fontSize", 0);
    s->charIndex = Integer(e, u"char", 0);
    // The outline sits inside its own element, so it is not a direct <symbol> child and the next
    // loop does not take it for a layer.
    if (const xc::DOMElement* o = Child(e, u"outline")) s->outline = FirstSymbol(*this, o);
    // Layers keep their order in the file, and WriteSymbol writes them back in that order.
    for (const auto* c : Children(e, u"symbol")) s->layers.push_back(ReadSymbol(c));
    return s;
}

// Fills one Renderer whatever its kind: parts that the file leaves out stay empty, null or at
// their fallback, and nothing checks that the parts present suit the kind.
Ref<Renderer> Reader::ReadRenderer(const xc::DOMElement* e) {
    Nested nested(*this, e);
    Ref<Renderer> r = Make<Renderer>(KindOf(kRendererKinds, e, u"renderer"));
    r->fields = Attr(e, u"fields");
    r->field = Attr(e, u"field");
    r->useDefault = Flag(e, u"useDefault", false);
    r->defaultLabel = Attr(e, u"defaultLabel");
    r->minimum = Number(e, u"minimum", 0);
    r->label = Attr(e, u"label");
    if (const xc::DOMElement* d = Child(e, u"default")) r->defaultSymbol = FirstSymbol(*this, d);
    if (const xc::DOMElement* b = Child(e, u"background")) r->backgroundSymbol = FirstSymbol(*this, b);
    // A value without a <symbol> is kept, with a null symbol.
    for (const auto* v : Children(e, u"value"))
        r->values.push_back({Attr(v, u"value"), Attr(v, u"label"), FirstSymbol(*this, v)});
    for (const auto* b : Children(e, u"break")) {
        // The limit is required because the fallback of 0 would otherwise pass for a real class
        // boundary. The breaks are kept in file order, neither sorted nor compared with each
        // other.
        if (!HasAttr(b, u"upper")) Fail(Where(b) + u" without upper");
        r->breaks.push_back({Number(b, u"upper", 0), Attr(b, u"label"), FirstSymbol(*this, b)});
    }
    // Looks at direct children alone, so a symbol inside <default>, <background>, <value> or
    // <break> is not mistaken for the renderer's own.
    r->symbol = FirstSymbol(*this, e);
    // The parts of a composite are full renderers, each of which adds one to the nesting count.
    for (const auto* c : Children(e, u"renderer")) r->children.push_back(ReadRenderer(c));
    return r;
}

// Needs no nesting guard of its own, since a label class holds no other label class; the
// background symbol is counted in ReadSymbol.
Ref<LabelClass> Reader::ReadLabelClass(const xc::DOMElement* e) {
    Ref<LabelClass> c = Make<LabelClass>();
    // A class without the flag is shown, whereas the <labels> element around it counts as not
    // shown when its own flag is absent.
    c->shown = Flag(e, u"shown", true);
    c->expression = Attr(e, u"expression");
    c->where = Attr(e, u"where");
    if (const xc::DOMElement* t = Child(e, u"textsymbol")) {
        TextSymbol& ts = c->textSymbol;
        ts.font.name = Attr(t, u"font");
        ts.font.size = Number(t, u"size", 0);
        ts.font.bold = Flag(t, u"bold", false);
        ts.font.italic = Flag(t, u"italic", false);
        ts.font.underline = Flag(t, u"underline", false);
        ts.color = ParseColor(t, u"color");
        if (const xc::DOMElement* b = Child(t, u"background")) {
            ts.backgroundKind = Attr(b, u"kind");
            // The kind stays text in the model, so this test is what limits it to the two known
            // words. An empty kind comes from having no <background> at all, and the writer relies
            // on that.
            if (ts.backgroundKind != u"callout" && ts.backgroundKind != u"markertext")
                Fail(u"unknown text background \"" + ts.backgroundKind + u"\"");
            ts.backgroundSymbol = FirstSymbol(*this, b);
        }
    }
    return c;
}

// Reads what the three layer elements share; WriteCommon is its counterpart.
void Reader::ReadLayerCommon(const xc::DOMElement* e, Layer& l) {
    l.name = Attr(e, u"name");
    l.visible = Flag(e, u"visible", true);
    l.minScale = Number(e, u"minScale", 0);
    l.maxScale = Number(e, u"maxScale", 0);
    // The name is set first so that this message can quote it. Zero is what an absent scale reads
    // as and is accepted.
    if (l.minScale < 0 || l.maxScale < 0) Fail(u"negative scale on layer \"" + l.name + u"\" in " + Where(e));
}

// "3,2,1": the bands a raster layer shows as red, green and blue (or one
// band as grey); absent: the default choice.
std::vector<int> ReadBands(const xc::DOMElement* e) {
    std::vector<int> bands;
    // An absent attribute gives an empty list. One that is present but empty goes into the loop
    // below and fails there as an empty piece.
    if (!HasAttr(e, u"bands")) return bands;
    const Text text = Attr(e, u"bands");
    size_t start = 0;
    // Running up to and including the text's length lets a trailing comma show up as an empty
    // piece: "3,2," reaches start 4 with length 4 and is refused, while "3,2,1" ends with start 6
    // past length 5.
    while (start <= text.size()) {
        size_t end = text.find(u',', start);
        if (end == Text::npos) end = text.size();
        int value = 0;
        bool digits = end > start;
        for (size_t i = start; i < end && digits; ++i) {
            const char16_t c = text[i];
            // Testing the value before it is multiplied keeps it far from the int limit: at most
            // 99999 may take another digit, so the largest number accepted is 999999.
            digits = c >= u'0' && c <= u'9' && value < 100000;
            value = value * 10 + (c - u'0');
        }
        // Bands count from 1, so "0" is refused together with empty pieces, signs and blanks.
        if (!digits || value < 1) Fail(u"bad band list \"" + text + u"\" in " + Where(e));
        bands.push_back(value);
        start = end + 1;
    }
    if (bands.size() != 1 && bands.size() != 3) Fail(u"a raster layer shows one or three bands, not \"" + text + u"\"");
    return bands;
}

// The object ids of a <selection>: whole numbers from 0 to 2^31-1, with
// blanks or commas between them.
std::vector<std::int32_t> ReadObjectIds(const xc::DOMElement* e) {
    // An absent or empty attribute gives an empty list and no error.
    const Text text = Attr(e, u"oids");
    std::vector<std::int32_t> ids;
    std::size_t i = 0;
    for (;;) {
        // Skips a whole run of separators, so "1, 2" and "1,,2" both give 1 and 2, and separators
        // at either end do no harm.
        while (i < text.size() && (text[i] == u' ' || text[i] == u',' || text[i] == u'\t' || text[i] == u'\n' ||
                                   text[i] == u'\r'))
            ++i;
        if (i == text.size()) break;
        // 64 bits leave room for the one step that may pass the limit before the loop stops: at
        // most 2147483647 * 10 + 9.
        std::int64_t value = 0;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value <= INT32_MAX)
            value = value * 10 + (text[i++] - u'0');
        const bool separated = i == text.size() || text[i] == u' ' || text[i] == u',' || text[i] == u'\t' ||
                               text[i] == u'\n' || text[i] == u'\r';
        // The three tests catch different input: no digit at all, as in "-5"; a value too large,
        // as in "2147483648"; and a number that runs into something else, as in "12x".
        if (i == start || value > INT32_MAX || !separated)
            Fail(u"bad object id list \"" + text + u"\" in " + Where(e));
        ids.push_back(static_cast<std::int32_t>(value));
    }
    return ids;
}

// Returns false and leaves out untouched when there is no <extent>, so callers can keep their own
// state. Used for both data frames and raster layers.
bool ReadExtent(const xc::DOMElement* e, Envelope& out) {
    const xc::DOMElement* x = Child(e, u"extent");
    if (!x) return false;
    out = Envelope{Number(x, u"xmin", 0), Number(x, u"ymin", 0), Number(x, u"xmax", 0), Number(x, u"ymax", 0)};
    // Equal edges pass, so an extent may have no width or no height.
    if (!(out.xmin <= out.xmax) || !(out.ymin <= out.ymax)) Fail(Where(x) + u" with min above max");
    return true;
}

// Chooses by element name and calls itself for the layers of a group. The nesting guard covers the
// whole call, so a layer's renderer and symbols count on top of the groups around it.
Ref<Layer> Reader::ReadLayer(const xc::DOMElement* e) {
    Nested nested(*this, e);
    Text tag = ElementName(e);
    if (tag == u"group") {
        Ref<GroupLayer> g = Make<GroupLayer>();
        ReadLayerCommon(e, *g);
        // Takes every child element, not just known names, so a stray element inside a group fails
        // the read. Unknown elements beneath a feature layer are passed over instead.
        for (const auto* c : Children(e)) g->children.push_back(ReadLayer(c));
        return g;
    }
    if (tag == u"featurelayer") {
        Ref<FeatureLayer> f = Make<FeatureLayer>();
        ReadLayerCommon(e, *f);
        f->transparency = Integer(e, u"transparency", 0);
        if (f->transparency < 0 || f->transparency > 100) Fail(u"transparency outside 0..100 in " + Where(e));
        const xc::DOMElement* s = Child(e, u"source");
        if (!s) Fail(u"feature layer \"" + f->name + u"\" has no <source> in " + Where(e));
        f->source.kind = Attr(s, u"kind");
        if (f->source.kind != u"shapefile" && f->source.kind != u"kvo")
            Fail(u"unknown source kind \"" + f->source.kind + u"\"");
        // Stored paths are relative to the file's folder and are resolved here, so the model holds
        // resolved paths; WriteLayer turns them back with RelativePath.
        f->source.workspace = ResolvePath(folder, Attr(s, u"workspace"));
        // The data set's name; a name given with its file's extension
        // ("ny.SHP") stands for the same data set.
        f->source.dataset = win32::WithoutExtension(Attr(s, u"dataset"), f->source.kind == u"kvo" ? u".kvo" : u".shp");
        f->source.className = Attr(s, u"class");
        if (const xc::DOMElement* r = Child(e, u"renderer")) f->renderer = ReadRenderer(r);
        if (const xc::DOMElement* l = Child(e, u"labels")) {
            f->labelsShown = Flag(l, u"shown", false);
            for (const auto* c : Children(l, u"labelclass")) f->labelClasses.push_back(ReadLabelClass(c));
        }
        // An element with an empty list is still handed on, so an id selection without ids differs
        // from having no <selection>.
        if (const xc::DOMElement* sel = Child(e, u"selection")) f->SelectIds(ReadObjectIds(sel));
        return f;
    }
    if (tag == u"rasterlayer") {
        Ref<RasterLayer> r = Make<RasterLayer>();
        ReadLayerCommon(e, *r);
        r->file = ResolvePath(folder, Attr(e, u"file"));
        r->hasExtent = ReadExtent(e, r->extent);
        r->bands = ReadBands(e);
        return r;
    }
    Fail(u"unknown layer element " + Where(e));
}

// Builds a complete Map or throws. The caller gets no half-read frame.
Ref<Map> Reader::ReadFrame(const xc::DOMElement* e) {
    Ref<Map> m = Make<Map>();
    m->name = Attr(e, u"name");
    m->viewWidthPx = Integer(e, u"viewWidthPx", 1000);
    if (m->viewWidthPx <= 0) Fail(u"viewWidthPx must be positive in " + Where(e));
    if (const xc::DOMElement* sr = Child(e, u"spatialreference")) {
        // The prj attribute wins: when it is present, any text inside the element is ignored.
        // WriteFrame prefers the path in the same way.
        if (HasAttr(sr, u"prj"))
            m->srPrjPath = ResolvePath(folder, Attr(sr, u"prj"));
        else
            m->srWkt = TextContent(sr);
    }
    if (const xc::DOMElement* g = Child(e, u"graphics")) {
        for (const auto* el : Children(g, u"element")) {
            GraphicElement ge;
            ge.kind = Attr(el, u"kind");
            for (const auto* ring : Children(el, u"ring")) {
                std::vector<std::pair<double, double>> pts;
                std::stringstream ss(hostgp::ToUtf8(TextContent(ring)));
                std::string pair;
                // Cuts the ring into points at the commas: "0 0,10 0,10 5" gives three. A single
                // trailing comma adds no point, an empty piece in the middle fails, and an empty
                // ring gives no points.
                while (std::getline(ss, pair, ',')) {
                    double x, y;
                    char tail;
                    // The blank before %c skips white space, so line breaks after a point are
                    // fine, while "10 5 7" converts a third item and fails. The count is tested
                    // first because x and y are unset when fewer than two items convert.
                    if (std::sscanf(pair.c_str(), "%lf %lf %c", &x, &y, &tail) != 2 || !std::isfinite(x) ||
                        !std::isfinite(y))
                        Fail(u"bad point in a graphics ring");
                    pts.push_back({x, y});
                }
                ge.rings.push_back(std::move(pts));
            }
            m->graphics.push_back(std::move(ge));
        }
    }
    // Every child element is taken for a layer, in file order, so an unknown one fails the whole
    // document.
    if (const xc::DOMElement* ls = Child(e, u"layers"))
        for (const auto* c : Children(ls)) m->layers.push_back(ReadLayer(c));
    Envelope ext;
    if (ReadExtent(e, ext)) m->SetExtent(ext);
    return m;
}

// Parses a file into a DOM held by the parser; throws DocumentError.
// The parser notes the line of every element, so that the reader's reasons
// name where in the file they are.
struct Parsed {
    // Owns the DOM that root and all element pointers taken from it point into, so a Parsed must
    // outlive the reading. The model keeps copies of the text, not pointers into the DOM.
    std::unique_ptr<platformxml::DomParser> parser;
    const xc::DOMElement* root = nullptr;
};

// Works in a fixed order: size limit while reading, scan for declarations, and then the parser,
// which thus sees nothing that the first two refuse.
void Parse(const Text& path, Parsed& p) {
    const platformxml::XmlModule& xml = platformxml::Module();
    xml.EnsureStarted();
    std::string host = win32::HostPath(path);
    const Text shown = DisplayPath(path);
    std::error_code ec;
    // Opening a folder as a stream succeeds on some systems and fails later with a less clear
    // reason, so it is ruled out first. The error_code form reports trouble without throwing.
    if (!host.empty() && std::filesystem::is_directory(host, ec)) Fail(shown + u" is a folder");
    std::ifstream in(host, std::ios::binary);
    if (host.empty() || !in) Fail(u"cannot open " + shown + u": " + hostgp::FromUtf8(std::strerror(errno)));
    std::string bytes;
    char chunk[1 << 16];
    // The last read usually comes up short and sets the fail state, so gcount decides whether
    // there is still data. With 70,000 bytes the reads give 65,536, then 4,464, then 0, which ends
    // the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked after each chunk, so an oversized file is given up at most one chunk past the
        // limit and is not loaded whole.
        if (bytes.size() > kMaxDocumentBytes) Fail(shown + u" is too large");
    }
    // Tells a real read error from the normal end of the file, which also stops the loop.
    if (in.bad()) Fail(u"cannot read " + shown);
    // Zero bytes dropped, the scan also sees the markup of UTF-16 and UTF-32
    // documents.
    std::string markup;
    markup.reserve(bytes.size());
    // In UTF-16 little endian "<!" is the bytes 3C 00 21 00, which become 3C 21 here. The scan
    // does not know XML structure, so a document with one of these words in a comment is refused
    // as well.
    for (char c : bytes)
        if (c) markup += c;
    if (markup.find("<!DOCTYPE") != std::string::npos || markup.find("<!ENTITY") != std::string::npos)
        Fail(DisplayPath(path) + u": document type declarations and entities are not accepted");
    // The parser goes into p before parsing, so that the DOM it holds outlives this function.
    p.parser = xml.NewLineNotingDomParser(0);
    const platformxml::ParseOutcome outcome = p.parser->Parse(bytes.data(), bytes.size(), u"document");
    // A reported error carries a line and column and is therefore preferred; a thrown one has a
    // message at most.
    if (outcome.reported)
        Fail(shown + u" is not XML: line " + hostgp::FromUtf8(std::to_string(outcome.line)) + u", column " +
             hostgp::FromUtf8(std::to_string(outcome.column)) + u": " + outcome.reportedMessage.value_or(Text()));
    if (outcome.thrown) Fail(shown + u" is not XML: " + outcome.thrownMessage.value_or(u"DOM error"));
    xc::DOMDocument* doc = p.parser->Document();
    if (!doc || !doc->getDocumentElement()) Fail(DisplayPath(path) + u": empty document");
    // Asked once more of the parsed document, where the answer does not depend on how the bytes
    // were encoded.
    if (doc->getDoctype()) Fail(DisplayPath(path) + u": document type declarations and entities are not accepted");
    p.root = doc->getDocumentElement();
}

// ---- Writing -------------------------------------------------------------------------

// Paths are stored with '/', which every system's reader takes.
Text StoredPath(Text relative) {
    for (char16_t& c : relative)
        if (c == u'\\') c = u'/';
    return relative;
}

struct Writer {
    // Not owned by the Writer: Save and SaveLayerFile create the document and release it, both
    // after success and after a DocumentError.
    xc::DOMDocument* doc;
    Text folder;

    // Appends at the end, so the order of calls is the order in the file. The new element belongs
    // to the document and is not to be released by itself.
    xc::DOMElement* Add(xc::DOMElement* parent, const char16_t* name) {
        xc::DOMElement* e = doc->createElement(name);
        parent->appendChild(e);
        return e;
    }
    static void Set(xc::DOMElement* e, const char16_t* name, const Text& value) { e->setAttribute(name, value.c_str()); }
    static void SetNumber(xc::DOMElement* e, const char16_t* name, double d) { Set(e, name, NumberText(d)); }
    static void SetFlag(xc::DOMElement* e, const char16_t* name, bool b) { Set(e, name, b ? u"true" : u"false"); }

    // A null symbol writes nothing, so most callers need no test of their own.
    void WriteSymbol(xc::DOMElement* parent, const Ref<Symbol>& s) {
        if (!s) return;
        xc::DOMElement* e = Add(parent, u"symbol");
        Set(e, u"kind", SymbolKindName(s->kind));
        Set(e, u"color", ColorText(s->color));
        if (s->kind == SymbolKind::TwoColorMarker) Set(e, u"color2", ColorText(s->secondColor));
        SetNumber(e, s->IsLine() ? u"width" : u"size", s->size);
        // Zero values and empty names are left out here and below, because ReadSymbol falls back
        // to the same zero or empty text.
        if (s->style) SetNumber(e, u"style", s->style);
        if (!s->font.name.empty()) Set(e, u"font", s->font.name);
        if (s->font.size) SetNumber(e, u"fontSize", s->font.size);
        if (s->charIndex) SetNumber(e, u"char", s->charIndex);
        // The test is needed although WriteSymbol accepts null: without it an empty <outline>
        // element would be added.
        if (s->outline) WriteSymbol(Add(e, u"outline"), s->outline);
        for (const auto& l : s->layers) WriteSymbol(e, l);
    }

    // Unlike WriteSymbol this needs a renderer that is not null; WriteLayer tests before calling.
    void WriteRenderer(xc::DOMElement* parent, const Ref<Renderer>& r) {
        xc::DOMElement* e = Add(parent, u"renderer");
        Set(e, u"kind", RendererKindName(r->kind));
        if (!r->fields.empty()) Set(e, u"fields", r->fields);
        if (!r->field.empty()) Set(e, u"field", r->field);
        // Written for this kind alone; for the others the reader falls back to false. The minimum
        // of a class breaks renderer is handled likewise, with a fallback of 0.
        if (r->kind == RendererKind::UniqueValue) SetFlag(e, u"useDefault", r->useDefault);
        if (!r->defaultLabel.empty()) Set(e, u"defaultLabel", r->defaultLabel);
        if (r->kind == RendererKind::ClassBreaks) SetNumber(e, u"minimum", r->minimum);
        if (!r->label.empty()) Set(e, u"label", r->label);
        if (r->defaultSymbol) WriteSymbol(Add(e, u"default"), r->defaultSymbol);
        if (r->backgroundSymbol) WriteSymbol(Add(e, u"background"), r->backgroundSymbol);
        for (const auto& v : r->values) {
            xc::DOMElement* ve = Add(e, u"value");
            Set(ve, u"value", v.value);
            Set(ve, u"label", v.label);
            WriteSymbol(ve, v.symbol);
        }
        for (const auto& b : r->breaks) {
            xc::DOMElement* be = Add(e, u"break");
            SetNumber(be, u"upper", b.upper);
            Set(be, u"label", b.label);
            WriteSymbol(be, b.symbol);
        }
        WriteSymbol(e, r->symbol);
        for (const auto& c : r->children) WriteRenderer(e, c);
    }

    void WriteCommon(xc::DOMElement* e, const Layer& l) {
        Set(e, u"name", l.name);
        SetFlag(e, u"visible", l.visible);
        SetNumber(e, u"minScale", l.minScale);
        SetNumber(e, u"maxScale", l.maxScale);
    }

    void WriteExtent(xc::DOMElement* parent, const Envelope& x) {
        xc::DOMElement* e = Add(parent, u"extent");
        SetNumber(e, u"xmin", x.xmin);
        SetNumber(e, u"ymin", x.ymin);
        SetNumber(e, u"xmax", x.xmax);
        SetNumber(e, u"ymax", x.ymax);
    }

    // Tries the known layer types in turn; a layer that is none of them adds no element.
    void WriteLayer(xc::DOMElement* parent, const Ref<Layer>& l) {
        if (auto g = l.As<GroupLayer>()) {
            xc::DOMElement* e = Add(parent, u"group");
            WriteCommon(e, *g);
            for (const auto& c : g->children) WriteLayer(e, c);
        } else if (auto f = l.As<FeatureLayer>()) {
            xc::DOMElement* e = Add(parent, u"featurelayer");
            WriteCommon(e, *f);
            SetNumber(e, u"transparency", f->transparency);
            xc::DOMElement* s = Add(e, u"source");
            Set(s, u"kind", f->source.kind);
            // Written relative to the target file's folder, so a document and its data can be
            // moved together.
            Set(s, u"workspace", StoredPath(RelativePath(folder, f->source.workspace)));
            Set(s, u"dataset", f->source.dataset);
            if (!f->source.className.empty()) Set(s, u"class", f->source.className);
            if (f->renderer) WriteRenderer(e, f->renderer);
            // Written even without label classes, since it also carries the layer's own shown
            // flag.
            xc::DOMElement* ls = Add(e, u"labels");
            SetFlag(ls, u"shown", f->labelsShown);
            for (const auto& c : f->labelClasses) {
                xc::DOMElement* ce = Add(ls, u"labelclass");
                SetFlag(ce, u"shown", c->shown);
                Set(ce, u"expression", c->expression);
                if (!c->where.empty()) Set(ce, u"where", c->where);
                const TextSymbol& ts = c->textSymbol;
                xc::DOMElement* te = Add(ce, u"textsymbol");
                Set(te, u"font", ts.font.name);
                SetNumber(te, u"size", ts.font.size);
                Set(te, u"color", ColorText(ts.color));
                // The three font flags appear just when set, as the reader takes an absent one for
                // false.
                if (ts.font.bold) SetFlag(te, u"bold", true);
                if (ts.font.italic) SetFlag(te, u"italic", true);
                if (ts.font.underline) SetFlag(te, u"underline", true);
                if (!ts.backgroundKind.empty()) {
                    xc::DOMElement* be = Add(te, u"background");
                    Set(be, u"kind", ts.backgroundKind);
                    WriteSymbol(be, ts.backgroundSymbol);
                }
            }
            if (f->selection == IFeatureLayer::Selection::kIds) {
                // Ids are joined by blanks, as in "3 17 42". Decimal digits and the minus sign are
                // plain ASCII, so widening them char by char is enough. An empty id selection
                // still writes the element with empty oids.
                Text ids;
                for (std::int32_t id : f->selectedIds) {
                    const std::string digits = std::to_string(id);
                    if (!ids.empty()) ids += u" ";
                    ids += Text(digits.begin(), digits.end());
                }
                Set(Add(e, u"selection"), u"oids", ids);
            }
        } else if (auto r = l.As<RasterLayer>()) {
            xc::DOMElement* e = Add(parent, u"rasterlayer");
            WriteCommon(e, *r);
            Set(e, u"file", StoredPath(RelativePath(folder, r->file)));
            // An empty list is left out instead of written as empty text, which ReadBands would
            // refuse.
            if (!r->bands.empty()) {
                Text bands;
                for (int b : r->bands) {
                    const std::string digits = std::to_string(b);
                    if (!bands.empty()) bands += u",";
                    bands += Text(digits.begin(), digits.end());
                }
                Set(e, u"bands", bands);
            }
            if (r->hasExtent) WriteExtent(e, r->extent);
        }
    }

    void WriteFrame(xc::DOMElement* parent, const Map& m) {
        xc::DOMElement* e = Add(parent, u"dataframe");
        Set(e, u"name", m.name);
        SetNumber(e, u"viewWidthPx", m.viewWidthPx);
        // A frame with neither a path nor WKT gets no element, which ReadFrame accepts. If both
        // are set, the path alone is stored.
        if (!m.srPrjPath.empty() || !m.srWkt.empty()) {
            xc::DOMElement* sr = Add(e, u"spatialreference");
            if (!m.srPrjPath.empty())
                Set(sr, u"prj", StoredPath(RelativePath(folder, m.srPrjPath)));
            else
                sr->setTextContent(m.srWkt.c_str());
        }
        if (m.HasExtent()) WriteExtent(e, m.Extent());
        if (!m.graphics.empty()) {
            xc::DOMElement* g = Add(e, u"graphics");
            for (const auto& ge : m.graphics) {
                xc::DOMElement* el = Add(g, u"element");
                Set(el, u"kind", ge.kind);
                for (const auto& ring : ge.rings) {
                    Text t;
                    // The comma goes before every point but the first, giving "0 0,10 5" for two
                    // points, the form that ReadFrame splits again.
                    for (std::size_t i = 0; i < ring.size(); ++i)
                        t += (i ? u"," : u"") + NumberText(ring[i].first) + u" " + NumberText(ring[i].second);
                    Add(el, u"ring")->setTextContent(t.c_str());
                }
            }
        }
        xc::DOMElement* ls = Add(e, u"layers");
        for (const auto& l : m.layers) WriteLayer(ls, l);
    }
};

// Serialises doc to path through a temporary file beside it.
void WriteFile(xc::DOMDocument* doc, const Text& path) {
    std::string host = win32::HostPath(path);
    if (host.empty()) Fail(u"bad path " + path);
    // Lying in the same folder, the temporary file is renamed within one file system, which a
    // rename needs.
    std::string temp = host + ".tmp";
    const bool ok = platformxml::Module().WriteDocument(doc, temp.c_str());
    // The target's name is not touched until the whole document has been written, so a failed
    // write leaves an earlier file as it was.
    if (!ok || std::rename(temp.c_str(), host.c_str()) != 0) {
        // Clears away a partly written file, or a complete one that could not be renamed.
        std::remove(temp.c_str());
        Fail(u"cannot write " + DisplayPath(path));
    }
}

// A reader's reason with the file it is about in front, once.
Text NamingFile(const Text& path, const Text& reason) {
    // Reasons from Parse already name the file, while those from Reader name just an element and
    // its line. The search keeps the path from appearing twice.
    const Text shown = DisplayPath(path);
    if (reason.find(shown) != Text::npos) return reason;
    return shown + u": " + reason;
}

// The caller has to release the document it gets. EnsureStarted comes first, as in Parse, before
// the module is asked for anything else.
xc::DOMDocument* NewDocument(const char16_t* rootName) {
    const platformxml::XmlModule& xml = platformxml::Module();
    xml.EnsureStarted();
    return xml.NewDocument(rootName);
}

}  // namespace

// A missing, malformed or oversized file is an answer of false, not an error, so the result is
// S_OK for these too. The whole file is parsed, but its version is not looked at; a true answer
// does not mean that Open will succeed.
HRESULT MapDocument::IsMapDocument(const Text& path, bool& out) const {
    out = false;
    try {
        Parsed p;
        Parse(path, p);
        out = ElementName(p.root) == u"mapdocument";
    } catch (const DocumentError&) {
        out = false;
    }
    return S_OK;
}

// Reads everything into local variables and assigns the members at the end, so a file that is
// refused leaves the document already open as it was, apart from the error text.
HRESULT MapDocument::Open(const Text& path, const Text&) {
    m_error.clear();
    try {
        Parsed p;
        Parse(path, p);
        if (ElementName(p.root) != u"mapdocument") Fail(DisplayPath(path) + u" is not a map document");
        if (Attr(p.root, u"version") != u"1") Fail(DisplayPath(path) + u": unknown document version");
        // The folder comes from the resolved path of the document itself; all stored paths are
        // resolved against it.
        Reader r{FolderOf(ResolvePath(Text(), path))};
        std::vector<Ref<Map>> frames;
        for (const auto* f : Children(p.root, u"dataframe")) frames.push_back(r.ReadFrame(f));
        if (frames.empty()) Fail(DisplayPath(path) + u" holds no data frame");
        PageLayout layout;
        // The page layout is optional; without it, or without its <mapframe>, the layout stays at
        // its defaults.
        if (const xc::DOMElement* pl = Child(p.root, u"pagelayout"))
            if (const xc::DOMElement* mf = Child(pl, u"mapframe")) {
                layout.frame = Attr(mf, u"frame");
                layout.background = ParseColor(mf, u"background");
            }
        // From here on nothing calls Fail, so the members change together.
        maps = std::move(frames);
        activeFrame = Attr(p.root, u"activeFrame");
        pageLayout = layout;
        m_path = ResolvePath(Text(), path);
        return S_OK;
    } catch (const DocumentError& e) {
        m_error = NamingFile(path, e.message);
        return E_FAIL;
    }
}

// An empty path means the one last opened or saved. E_FAIL with an error text is returned when
// there is none.
HRESULT MapDocument::Save(const Text& path) {
    Text target = ResolvePath(Text(), path.empty() ? m_path : path);
    if (target.empty()) {
        m_error = u"the document has no path";
        return E_FAIL;
    }
    xc::DOMDocument* doc = NewDocument(u"mapdocument");
    try {
        xc::DOMElement* root = doc->getDocumentElement();
        // The folder is that of the target, not of the path opened before, so saving to another
        // folder rewrites the relative paths to suit it.
        Writer w{doc, FolderOf(target)};
        Writer::Set(root, u"version", u"1");
        Writer::Set(root, u"activeFrame", activeFrame);
        xc::DOMElement* mf = w.Add(w.Add(root, u"pagelayout"), u"mapframe");
        Writer::Set(mf, u"frame", pageLayout.frame);
        Writer::Set(mf, u"background", ColorText(pageLayout.background));
        for (const auto& m : maps) w.WriteFrame(root, *m);
        WriteFile(doc, target);
        doc->release();
        // Set after the file is in place, so a failed save keeps the document tied to its former
        // path.
        m_path = target;
        return S_OK;
    } catch (const DocumentError& e) {
        doc->release();
        m_error = e.message;
        return E_FAIL;
    }
}

// Clears out first, so after a failure it is null. The error pointer may be null if the caller
// wants no text.
HRESULT LoadLayerFile(const Text& path, Ref<ILayer>& out, Text* error) {
    out.reset();
    try {
        Parsed p;
        Parse(path, p);
        if (ElementName(p.root) != u"layerfile") Fail(DisplayPath(path) + u" is not a layer file");
        auto children = Children(p.root);
        // Counts every child element whatever its name; a single one that is no layer passes here
        // and is refused by ReadLayer.
        if (children.size() != 1) Fail(DisplayPath(path) + u" must hold exactly one layer");
        Reader r{FolderOf(ResolvePath(Text(), path))};
        out = r.ReadLayer(children.front());
        return S_OK;
    } catch (const DocumentError& e) {
        if (error) *error = NamingFile(path, e.message);
        return E_FAIL;
    }
}

HRESULT SaveLayerFile(const Text& path, const Ref<ILayer>& any, Text* error) {
    // Writing needs the concrete Layer behind the interface. A null or foreign layer ends in
    // E_POINTER, with the error text left unset and no document created.
    Ref<Layer> layer = any.As<Layer>();
    if (!layer) return E_POINTER;
    Text target = ResolvePath(Text(), path);
    xc::DOMDocument* doc = NewDocument(u"layerfile");
    try {
        // Paths are written relative to the layer file's own folder, as LoadLayerFile resolves
        // them against that folder.
        Writer w{doc, FolderOf(target)};
        Writer::Set(doc->getDocumentElement(), u"version", u"1");
        w.WriteLayer(doc->getDocumentElement(), layer);
        WriteFile(doc, target);
        doc->release();
        return S_OK;
    } catch (const DocumentError& e) {
        doc->release();
        if (error) *error = e.message;
        return E_FAIL;
    }
}

}  // namespace hostcarto
