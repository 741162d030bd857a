/*
 * Loads a service folder once and then answers binary requests from the data sources it keeps
 * open. The constructor parses service.xml into m_layers, opens a Source in m_cached for each
 * layer that names one, and ends by encoding the description and its checksum. Handle takes the
 * lock, and HandleLocked picks a handler by the operation code. Clients address a layer by its
 * position in m_cached, which is the order of the description, and send back the checksum to show
 * that they hold that description. The lock covers the whole request because the request log and
 * the read state of the open OGR layers are shared.
 */
#include "platform/host/mapservice/MapService.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/host/gdal_on_demand.h"
#include "platform/xmlload/XmlModule.h"

namespace mapservice {

namespace xc = xercesc;
namespace fs = std::filesystem;

namespace {

// The limit is 1 MiB (1048576 bytes); a longer service.xml is refused before it is searched or
// parsed.
constexpr std::size_t kMaxDescriptorBytes = 1u << 20;
// A tile request may ask for at most this many pixels per side.
constexpr std::uint32_t kMaxTileSide = 4096;

// Closes a dataset when its pointer goes or is reset. unique_ptr does not call a deleter for a
// null pointer, so a failed open needs no special case.
struct CloseDataset {
    void operator()(void* dataset) const noexcept { GDALClose(dataset); }
};
using DatasetPtr = std::unique_ptr<void, CloseDataset>;
// OGR_L_GetNextFeature hands ownership of each feature to the caller, so each one must be
// destroyed here.
struct DestroyFeature {
    void operator()(void* feature) const noexcept { OGR_F_Destroy(feature); }
};
using FeaturePtr = std::unique_ptr<void, DestroyFeature>;

// Encodes each UTF-16 unit as one to three UTF-8 bytes. U+00E9, for instance, takes the middle
// branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
std::string Narrow(const std::u16string& t) {
    std::string s;
    for (char16_t c : t) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Null text becomes an empty string.
std::string Narrow(const XMLCh* t) { return t ? Narrow(std::u16string(t)) : std::string(); }

std::u16string Widen(const char* s) {
    std::u16string out;
    if (!s) return out;
    // UTF-8 to UTF-16 (surrogates for the supplementary planes).
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        std::uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Keeps only the payload bits of the lead byte: mask 0x1F with one byte to follow, 0x0F
        // with two, 0x07 with three.
        if (more) c &= (0x3F >> more);
        // Stops early at a byte that is no continuation byte. The terminating zero is such a byte,
        // so a sequence cut off at the end of the string does not run past it.
        for (int i = 0; i < more && (*p & 0xC0) == 0x80; ++i) c = (c << 6) | (*p++ & 0x3F);
        // U+1F600 becomes 0xF600 after the subtraction; its upper ten bits give 0xD83D and its
        // lower ten 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Xerces returns an empty string for an absent attribute, so callers cannot tell a missing
// attribute from an empty one.
std::u16string Attr(const xc::DOMElement* e, const char16_t* name) {
    const XMLCh* v = e->getAttribute(name);
    return v ? std::u16string(v) : std::u16string();
}

// Returns the fallback for an absent or empty attribute and throws ServiceError for anything but
// one finite number. std::stod stops at the first character it cannot use, so "12abc" parses as 12
// with used at 2; comparing used with the length rejects it. It also accepts "inf" and "nan",
// which isfinite turns away, and its own exceptions end in the same error.
double NumberAttr(const xc::DOMElement* e, const char16_t* name, double fallback, const std::string& where) {
    std::string t = Narrow(Attr(e, name));
    if (t.empty()) return fallback;
    try {
        std::size_t used = 0;
        double v = std::stod(t, &used);
        if (used == t.size() && std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    throw ServiceError(where + ": attribute " + Narrow(name) + " is not a number: " + t);
}

// A whole number of an attribute that the integer type holds.
template <class Int>
Int IntegerAttr(const xc::DOMElement* e, const char16_t* name, Int fallback, const std::string& where) {
    // The fallback goes through the same checks as a given value, so it must be a whole number
    // that fits Int.
    const double v = NumberAttr(e, name, static_cast<double>(fallback), where);
    const std::string what = where + ": attribute " + Narrow(name);
    if (v != std::floor(v)) throw ServiceError(what + " is not a whole number: " + Narrow(Attr(e, name)));
    // Both bounds are exact doubles: the lowest value and the power of two
    // just above the highest.
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());
    // For a 32-bit signed type max / 2 is 1073741823, so the bound is 2 * 1073741824 = 2147483648.
    // Halving first keeps the + 1 from overflowing the integer type.
    constexpr double above = 2.0 * (static_cast<double>(std::numeric_limits<Int>::max() / 2) + 1);
    // The range test must come before the cast, because converting a double that the integer type
    // cannot hold is undefined behaviour.
    if (v < low || v >= above) throw ServiceError(what + " is out of range: " + Narrow(Attr(e, name)));
    return static_cast<Int>(v);
}

// Collects direct children only, in document order. Text and comment nodes between the elements
// are skipped by the node type test.
std::vector<const xc::DOMElement*> Children(const xc::DOMElement* e, const char16_t* name) {
    std::vector<const xc::DOMElement*> out;
    for (const xc::DOMNode* n = e->getFirstChild(); n; n = n->getNextSibling())
        if (n->getNodeType() == xc::DOMNode::ELEMENT_NODE && std::u16string(n->getNodeName()) == name)
            out.push_back(static_cast<const xc::DOMElement*>(n));
    return out;
}

// An a with xmin above xmax counts as empty and gives way to b: (0, 0, -1, -1) with (5, 5, 9, 9)
// yields (5, 5, 9, 9), where plain minimums would drag the corner to 0.
wire::Rect Union(const wire::Rect& a, const wire::Rect& b) {
    if (a.xmin > a.xmax) return b;
    return {std::min(a.xmin, b.xmin), std::min(a.ymin, b.ymin), std::max(a.xmax, b.xmax), std::max(a.ymax, b.ymax)};
}

}  // namespace

// One opened data source and what the description says about it. For a raster, features stays null
// and fields stays empty; for a vector source, width and height stay 0.
struct MapService::Source {
    // Points into m_layers, so that vector must not grow or be reordered while Sources exist.
    ServiceLayer* layer = nullptr;
    LayerKind kind = LayerKind::kFeature;
    DatasetPtr dataset;
    // Borrowed from dataset and valid only while that stays open; it is not freed separately.
    OGRLayerH features = nullptr;
    // Runs parallel to fieldIndex: entry i of both describes the same field.
    std::vector<std::pair<std::u16string, FieldType>> fields;
    std::vector<int> fieldIndex;  // OGR field of each field
    std::u16string geometryColumn;
    wire::Rect extent;
    int width = 0, height = 0;
    // GDAL's order: x origin, pixel width, row rotation, y origin, column rotation, pixel height
    // (negative when north is up).
    double transform[6] = {0, 1, 0, 0, 0, -1};
};

// The folder is made absolute at once, so a later change of the working directory does not affect
// the paths built from it.
MapService::MapService(const std::string& folder) : m_folder(fs::absolute(folder).lexically_normal().string()) {
    // A function-local static runs its initialiser once, even when several threads construct
    // services together. It has to precede the parser and the GDALOpenEx calls below, which need
    // the XML module and the registered drivers.
    static const bool ready = [] {
        platformxml::Module().EnsureStarted();
        GDALAllRegister();
        return true;
    }();
    (void)ready;
    const std::string path = (fs::path(m_folder) / "service.xml").string();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ServiceError("cannot open " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > kMaxDescriptorBytes) throw ServiceError(path + " is too large");
    // Works on the raw bytes before the parser sees them, so either text is refused even inside an
    // XML comment.
    if (bytes.find("<!DOCTYPE") != std::string::npos || bytes.find("<!ENTITY") != std::string::npos)
        throw ServiceError(path + ": document type declarations are not accepted");

    const std::unique_ptr<platformxml::DomParser> parser = platformxml::Module().NewDomParser(0, false);
    const platformxml::ParseOutcome outcome = parser->Parse(bytes.data(), bytes.size(), u"service");
    if (outcome.reported)
        throw ServiceError(path + ": not well-formed XML at line " + std::to_string(outcome.line) + ": " +
                           Narrow(outcome.reportedMessage.value_or(std::u16string())));
    if (outcome.outOfMemory) throw ServiceError(path + ": XML error: out of memory");
    if (outcome.thrown)
        throw ServiceError(path + ": XML error: " + Narrow(outcome.thrownMessage.value_or(std::u16string())));
    const xc::DOMDocument* doc = parser->Document();
    const xc::DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
    if (!root || std::u16string(root->getTagName()) != u"mapservice")
        throw ServiceError(path + ": the root element is not <mapservice>");
    m_mapName = Attr(root, u"name");
    m_units = IntegerAttr<std::uint32_t>(root, u"units", 9, path);
    bool extentGiven = false;
    // With several extent elements the last one wins. A missing xmax or ymax becomes -1, which
    // together with the 0 defaults describes an empty rectangle.
    for (const auto* e : Children(root, u"extent")) {
        m_extent = {NumberAttr(e, u"xmin", 0, path), NumberAttr(e, u"ymin", 0, path), NumberAttr(e, u"xmax", -1, path),
                    NumberAttr(e, u"ymax", -1, path)};
        extentGiven = true;
    }

    for (const auto* e : Children(root, u"layer")) {
        ServiceLayer l;
        const std::string where = path + ": layer " + Narrow(Attr(e, u"name"));
        l.id = IntegerAttr<std::int32_t>(e, u"id", -1, where);
        l.name = Attr(e, u"name");
        std::u16string type = Attr(e, u"type");
        if (type == u"feature") l.typeText = u"Feature Layer";
        else if (type == u"raster") l.typeText = u"Raster Layer";
        else if (type == u"annotation") l.typeText = u"Annotation Layer";
        else if (type == u"group") l.typeText = u"Group Layer";
        else l.typeText = type;  // offered to nobody: an unknown type
        l.minScale = NumberAttr(e, u"minScale", 0, where);
        l.maxScale = NumberAttr(e, u"maxScale", 0, where);
        for (const auto* s : Children(e, u"sublayer"))
            l.subLayers.push_back(IntegerAttr<std::int32_t>(s, u"id", -1, where));
        std::string source = Narrow(Attr(e, u"source"));
        if (!source.empty()) l.source = (fs::path(m_folder) / source).lexically_normal().string();
        m_layers.push_back(std::move(l));
    }

    // A second pass, started only when m_layers is complete: each Source keeps the address of its
    // layer, and a push_back could move the elements.
    for (auto& l : m_layers) {
        // Layers without a source get no entry in m_cached, so positions there differ from those
        // in m_layers. With a group first and a road layer second, the road layer is index 0 in
        // requests.
        if (l.source.empty()) continue;
        auto s = std::make_unique<Source>();
        s->layer = &l;
        const std::string where = path + ": layer " + Narrow(l.name);
        if (l.typeText == u"Raster Layer") {
            s->kind = LayerKind::kRaster;
            s->dataset.reset(GDALOpenEx(l.source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
            if (!s->dataset) throw ServiceError(where + ": cannot open the raster " + l.source);
            s->width = GDALGetRasterXSize(s->dataset.get());
            s->height = GDALGetRasterYSize(s->dataset.get());
            // Rotation terms must be zero because the extent below and the window arithmetic in
            // HandleTile use only terms 0, 1, 3 and 5.
            if (GDALGetGeoTransform(s->dataset.get(), s->transform) != CE_None || s->transform[2] != 0 || s->transform[4] != 0)
                throw ServiceError(where + ": the raster has no north-up georeference");
            const double* t = s->transform;
            // Origin (100, 500), pixel size 2 by -2 and 50 by 40 pixels give x from 100 to 200 and
            // y from 500 down to 420; the minimums and maximums put the corners in order.
            double x0 = t[0], x1 = t[0] + t[1] * s->width, y0 = t[3], y1 = t[3] + t[5] * s->height;
            s->extent = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
        } else {
            s->kind = l.typeText == u"Annotation Layer" ? LayerKind::kAnnotation : LayerKind::kFeature;
            s->dataset.reset(GDALOpenEx(l.source.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
            if (!s->dataset || GDALDatasetGetLayerCount(s->dataset.get()) < 1)
                throw ServiceError(where + ": cannot open the feature source " + l.source);
            // Only the first layer of a dataset is served.
            s->features = GDALDatasetGetLayer(s->dataset.get(), 0);
            OGRFeatureDefnH defn = OGR_L_GetLayerDefn(s->features);
            for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
                OGRFieldDefnH f = OGR_FD_GetFieldDefn(defn, i);
                // Field types other than OFTInteger and OFTReal, such as dates, are declared as
                // text, and HandleFeatures then sends their string form.
                FieldType type = OGR_Fld_GetType(f) == OFTInteger ? FieldType::kInteger
                                 : OGR_Fld_GetType(f) == OFTReal  ? FieldType::kDouble
                                                                  : FieldType::kText;
                s->fields.emplace_back(Widen(OGR_Fld_GetNameRef(f)), type);
                s->fieldIndex.push_back(i);
            }
            s->geometryColumn = u"Shape";
            OGREnvelope env;
            if (OGR_L_GetExtent(s->features, &env, TRUE) == OGRERR_NONE) s->extent = {env.MinX, env.MinY, env.MaxX, env.MaxY};
        }
        // An extent in the descriptor takes precedence; otherwise the map extent grows with each
        // opened source.
        if (!extentGiven) m_extent = Union(m_extent, s->extent);
        m_cached.push_back(std::move(s));
    }
    // Must come last, since it encodes the extent and every entry of m_cached.
    BuildDescription();
}

MapService::~MapService() = default;

// Encodes the map header and then the opened layers. The write order is the wire format, and the
// loop order fixes the index by which later requests name a layer. The checksum covers all the
// bytes, so a change in any encoded value, such as an extent or a field name, is meant to show up
// as a stale checksum in requests.
void MapService::BuildDescription() {
    wire::Writer w;
    w.Text(m_mapName);
    w.U32(m_units);
    w.Rectangle(m_extent);
    w.VarUInt(static_cast<std::uint32_t>(m_cached.size()));
    for (const auto& s : m_cached) {
        w.U32(static_cast<std::uint32_t>(s->layer->id));
        w.Text(s->layer->name);
        w.U8(static_cast<std::uint8_t>(s->kind));
        w.Rectangle(s->extent);
        w.F64(s->layer->minScale);
        w.F64(s->layer->maxScale);
        w.Text(u"");
        w.Text(s->geometryColumn);
        w.VarUInt(static_cast<std::uint32_t>(s->fields.size()));
        for (const auto& [name, type] : s->fields) {
            w.Text(name);
            w.U8(static_cast<std::uint8_t>(type));
        }
        w.U32(static_cast<std::uint32_t>(s->width));
        w.U32(static_cast<std::uint32_t>(s->height));
    }
    m_description = w.Bytes();
    m_checksum = wire::Checksum(m_description.data(), m_description.size());
}

// Takes the layer's position in the description, not its id, and returns null past the end;
// callers must test for that.
MapService::Source* MapService::CachedSource(std::uint16_t index) {
    return index < m_cached.size() ? m_cached[index].get() : nullptr;
}

// Returns a copy made under the lock, because Handle may append to the log from another thread.
std::vector<MapService::Logged> MapService::Log() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

void MapService::ClearLog() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

// Holds the lock for the whole request: the handlers append to m_log and change the filter and
// read position of shared OGR layers. The mutex is not recursive, so nothing called from here may
// use Log or ClearLog.
std::vector<std::uint8_t> MapService::Handle(const std::uint8_t* request, std::size_t size) {
    std::lock_guard<std::mutex> guard(m_lock);
    wire::Reader in(request, size);
    return HandleLocked(in);
}

namespace {

// An answer that consists of a status alone. The handlers use 1 for an index without a feature
// source, 2 for a stale checksum and 3 for a malformed request; successful feature, count and edit
// answers begin with 0.
std::vector<std::uint8_t> Status(std::int32_t status) {
    wire::Writer w;
    w.I32(status);
    return w.Bytes();
}

// Reads the box part of a feature or count request: byte 1, rectangle,
// byte 1, byte 0, word 0.
bool ReadBox(wire::Reader& in, wire::Rect& box) {
    std::uint8_t a = 0, b = 0, c = 0;
    std::uint32_t d = 0;
    // All reads come before the comparisons, so a request that ends early fails before any
    // constant is looked at.
    return in.U8(a) && in.Rectangle(box) && in.U8(b) && in.U8(c) && in.U32(d) && a == 1 && b == 1 && c == 0 &&
           d == 0;
}

// Turns pixel-interleaved bytes (all bands of one pixel, then the next pixel) into a PNG file
// image. Most failures give an empty vector, which HandleTile passes on as its empty answer.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& pixels, int bands, int w, int h) {
    // GDAL's PNG driver writes by copying an existing dataset, so the pixels first go into one
    // held in memory.
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDriverH png = GDALGetDriverByName("PNG");
    if (!mem || !png) return {};
    DatasetPtr ds(GDALCreate(mem, "", w, h, bands, GDT_Byte, nullptr));
    if (!ds) return {};
    // The spacings describe the interleaving: bands bytes to the next pixel, w * bands to the next
    // row and 1 to the next band. The const_cast is there because the call takes one buffer type
    // for both directions; GF_Write only reads from it.
    if (GDALDatasetRasterIOEx(ds.get(), GF_Write, 0, 0, w, h, const_cast<std::uint8_t*>(pixels.data()), w, h, GDT_Byte,
                              bands, nullptr, bands, static_cast<GSpacing>(w) * bands, 1, nullptr) != CE_None)
        return {};
    // /vsimem is shared by the whole process while each service has its own lock, so the atomic
    // serial keeps two services from writing the same name.
    static std::atomic<unsigned> serial{0};
    const std::string name = "/vsimem/mapservice_tile_" + std::to_string(serial++) + ".png";
    DatasetPtr out(GDALCreateCopy(png, name.c_str(), ds.get(), FALSE, nullptr, nullptr, nullptr));
    // Closing the dataset completes the file; its buffer must not be fetched before that.
    out.reset();
    vsi_l_offset length = 0;
    // TRUE removes the in-memory file and hands its buffer to the caller, hence the VSIFree after
    // the copy.
    GByte* data = VSIGetMemFileBuffer(name.c_str(), &length, TRUE);
    std::vector<std::uint8_t> bytes(data, data + length);
    VSIFree(data);
    return bytes;
}

}  // namespace

// Expects the caller to hold m_lock. A request without even an operation code gets an empty
// answer, and an unknown code gets status 3.
std::vector<std::uint8_t> MapService::HandleLocked(wire::Reader& in) {
    // The request kinds: whether a checksum follows the operation code, and
    // the handler of the rest.
    struct Route {
        Operation op;
        bool checksum;
        std::vector<std::uint8_t> (MapService::*handle)(wire::Reader&, std::uint8_t, std::uint32_t);
    };
    // Features and their count share a handler, which tells them apart by the code passed on to
    // it.
    static constexpr Route kRoutes[] = {
        {Operation::kDescription, false, &MapService::HandleDescription},
        {Operation::kFeatures, true, &MapService::HandleFeatures},
        {Operation::kFeatureCount, true, &MapService::HandleFeatures},
        {Operation::kTile, true, &MapService::HandleTile},
        {Operation::kEdits, true, &MapService::HandleEdits},
    };
    std::uint8_t op = 0xFF;
    if (!in.U8(op)) return {};
    for (const Route& route : kRoutes) {
        if (op != static_cast<std::uint8_t>(route.op)) continue;
        std::uint32_t checksum = 0;
        if (route.checksum) in.U32(checksum);
        return (this->*route.handle)(in, op, checksum);
    }
    return Status(3);
}

// Sends the bytes prepared by the constructor. It ignores anything after the operation code and
// logs layer index 0, as the request names no layer.
std::vector<std::uint8_t> MapService::HandleDescription(wire::Reader&, std::uint8_t op, std::uint32_t) {
    m_log.push_back({op, 0, {}});
    return m_description;
}

// Features (1) and their count (7): the layer's features in a box, or in
// the whole layer when a feature request ends before its box.
std::vector<std::uint8_t> MapService::HandleFeatures(wire::Reader& in, std::uint8_t op, std::uint32_t checksum) {
    std::u16string version;
    std::uint16_t index = 0;
    wire::Rect box;
    bool hasBox = true;
    in.Text(version);
    in.U16(index);
    if (op == static_cast<std::uint8_t>(Operation::kFeatures)) {
        // Starts at 1 so that a word that was never stored does not pass the zero test.
        std::uint32_t zero = 1;
        in.U32(zero);
        if (zero != 0) return Status(3);
        // Only a feature request may leave out its box; a count request without one fails in
        // ReadBox.
        hasBox = !in.AtEnd();
    }
    if (hasBox && !ReadBox(in, box)) return Status(3);
    if (!in.Ok() || !in.AtEnd()) return Status(3);
    // A box with a coordinate that is no number, or an infinite one, is
    // malformed (the geometry library fails on it, and leaks doing so).
    if (hasBox && !(std::isfinite(box.xmin) && std::isfinite(box.ymin) && std::isfinite(box.xmax) &&
                    std::isfinite(box.ymax)))
        return Status(3);
    // Logged once the request has parsed but before the checksum test, so stale requests appear in
    // the log too.
    m_log.push_back({op, index, box});
    if (checksum != m_checksum) return Status(2);
    Source* s = CachedSource(index);
    // A raster's index is in range but has no OGR layer, so it gets the same status as an unknown
    // index.
    if (!s || !s->features) return Status(1);
    // OGR keeps a filter on the layer between calls, so every request sets or clears it before
    // reading.
    if (hasBox) OGR_L_SetSpatialFilterRect(s->features, box.xmin, box.ymin, box.xmax, box.ymax);
    else OGR_L_SetSpatialFilter(s->features, nullptr);
    wire::Writer w;
    w.I32(0);
    if (op == static_cast<std::uint8_t>(Operation::kFeatureCount)) {
        // TRUE makes OGR count by reading the features when it has no quicker way; the filter set
        // above applies to the count.
        w.I32(static_cast<std::int32_t>(OGR_L_GetFeatureCount(s->features, TRUE)));
        return w.Bytes();
    }
    // The number of features is known only after the loop, so a 0 holds its place and is
    // overwritten at the end.
    const std::size_t countAt = w.Position();
    w.U32(0);
    std::uint32_t count = 0;
    OGR_L_ResetReading(s->features);
    // The reset fetches the next feature and then destroys the previous one, so one feature at a
    // time is held.
    for (FeaturePtr feature(OGR_L_GetNextFeature(s->features)); feature;
         feature.reset(OGR_L_GetNextFeature(s->features))) {
        OGRFeatureH f = feature.get();
        w.U32(static_cast<std::uint32_t>(OGR_F_GetFID(f)));
        for (std::size_t i = 0; i < s->fields.size(); ++i) {
            int k = s->fieldIndex[i];
            // A null or unset field is a single 0 byte with no value after it. A set one is a 1
            // and then the value, whose type the client takes from the description.
            if (!OGR_F_IsFieldSetAndNotNull(f, k)) {
                w.U8(0);
                continue;
            }
            w.U8(1);
            switch (s->fields[i].second) {
                case FieldType::kInteger: w.I32(OGR_F_GetFieldAsInteger(f, k)); break;
                case FieldType::kDouble: w.F64(OGR_F_GetFieldAsDouble(f, k)); break;
                case FieldType::kText: w.Text(Widen(OGR_F_GetFieldAsString(f, k))); break;
            }
        }
        // The geometry belongs to the feature and must not be freed. A feature without one is sent
        // with a byte count of 0.
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        std::vector<unsigned char> wkb(g ? static_cast<std::size_t>(OGR_G_WkbSize(g)) : 0);
        if (g) OGR_G_ExportToIsoWkb(g, wkbNDR, wkb.data());
        w.U32(static_cast<std::uint32_t>(wkb.size()));
        w.Raw(wkb.data(), wkb.size());
        ++count;
    }
    OGR_L_SetSpatialFilter(s->features, nullptr);
    const std::size_t end = w.Position();
    // Goes back to fill in the count, then returns to the end so that the position is again behind
    // the last feature.
    w.Seek(countAt);
    w.U32(count);
    w.Seek(end);
    return w.Bytes();
}

// A raster tile as PNG; an empty answer for a request that does not parse
// or fit.
std::vector<std::uint8_t> MapService::HandleTile(wire::Reader& in, std::uint8_t op, std::uint32_t checksum) {
    std::uint16_t index = 0;
    wire::Rect r;
    std::uint32_t width = 0, height = 0;
    std::uint8_t format = 0, zero = 1;
    if (!(in.U16(index) && in.Rectangle(r) && in.U32(width) && in.U32(height) && in.U8(format) && in.U8(zero)) ||
        !in.AtEnd() || format != 35 || zero != 0)
        return {};
    m_log.push_back({op, index, r});
    Source* s = CachedSource(index);
    // The negated comparisons also reject NaN, for which every ordering is false. The isfinite
    // tests reject infinite sides, including a difference of finite corners that overflows.
    if (checksum != m_checksum || !s || s->kind != LayerKind::kRaster || width == 0 || height == 0 ||
        width > kMaxTileSide || height > kMaxTileSide || !(r.xmax > r.xmin) || !(r.ymax > r.ymin) ||
        !std::isfinite(r.xmax - r.xmin) || !std::isfinite(r.ymax - r.ymin))
        return {};
    // At most the first three bands are sent. With both sides at 4096 the buffer is at most 4096 *
    // 4096 * 3 = 50331648 bytes.
    const int bands = std::min(3, GDALGetRasterCount(s->dataset.get()));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * bands, 0);
    // The part of the tile that the raster covers, read resampled into
    // its place in the tile; the rest stays 0.
    const double* t = s->transform;
    double cx0 = std::max(r.xmin, s->extent.xmin), cx1 = std::min(r.xmax, s->extent.xmax);
    double cy0 = std::max(r.ymin, s->extent.ymin), cy1 = std::min(r.ymax, s->extent.ymax);
    // A tile that misses the raster skips the read and is still sent as a PNG, with all pixels 0.
    if (cx1 > cx0 && cy1 > cy0) {
        const double sx = width / (r.xmax - r.xmin), sy = height / (r.ymax - r.ymin);
        // Finds the covered pixels of the tile, with rows counted down from ymax. Take a raster
        // over x 100 to 200, y 420 to 500, and a 100 by 100 tile over x 150 to 250, y 400 to 500:
        // both scales are 1, so columns 0 to 50 and rows 0 to 80 are filled. Rounding outwards
        // includes partly covered pixels.
        int dx0 = static_cast<int>(std::floor((cx0 - r.xmin) * sx)), dx1 = static_cast<int>(std::ceil((cx1 - r.xmin) * sx));
        int dy0 = static_cast<int>(std::floor((r.ymax - cy1) * sy)), dy1 = static_cast<int>(std::ceil((r.ymax - cy0) * sy));
        dx1 = std::min<int>(dx1, static_cast<int>(width));
        dy1 = std::min<int>(dy1, static_cast<int>(height));
        // The same area in raster pixels. With pixel size 2 by -2 the example gives columns 25 to
        // 50 and rows 0 to 40, so 25 by 40 source pixels are stretched over 50 by 80.
        double px0 = (cx0 - t[0]) / t[1], px1 = (cx1 - t[0]) / t[1];
        double py0 = (cy1 - t[3]) / t[5], py1 = (cy0 - t[3]) / t[5];
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = GRIORA_Bilinear;
        // Tells GDAL to resample from the fractional window below; without it only the
        // whole-number window of the call would count, and tiles could shift by part of a pixel.
        extra.bFloatingPointWindowValidity = TRUE;
        extra.dfXOff = std::max(0.0, px0);
        extra.dfYOff = std::max(0.0, py0);
        extra.dfXSize = std::min<double>(s->width, px1) - extra.dfXOff;
        extra.dfYSize = std::min<double>(s->height, py1) - extra.dfYOff;
        // The whole-number window encloses the fractional one and is held within the raster's
        // size.
        int ix0 = static_cast<int>(std::floor(extra.dfXOff)), iy0 = static_cast<int>(std::floor(extra.dfYOff));
        int ix1 = std::min(s->width, static_cast<int>(std::ceil(extra.dfXOff + extra.dfXSize)));
        int iy1 = std::min(s->height, static_cast<int>(std::ceil(extra.dfYOff + extra.dfYSize)));
        if (dx1 > dx0 && dy1 > dy0 && ix1 > ix0 && iy1 > iy0) {
            int bandMap[3] = {1, 2, 3};
            // The first covered pixel: row dy0, column dx0. The row spacing passed below is that
            // of the full tile, so each row of the narrower window lands under the one before.
            std::uint8_t* at = pixels.data() + (static_cast<std::size_t>(dy0) * width + dx0) * bands;
            if (GDALDatasetRasterIOEx(s->dataset.get(), GF_Read, ix0, iy0, ix1 - ix0, iy1 - iy0, at, dx1 - dx0,
                                      dy1 - dy0, GDT_Byte, bands, bandMap, bands,
                                      static_cast<GSpacing>(width) * bands, 1, &extra) != CE_None)
                return {};
        }
    }
    return EncodePng(pixels, bands, static_cast<int>(width), static_cast<int>(height));
}

// Parses the header only; bytes after the field names are left unread. A malformed header is
// answered before the checksum is compared and is not logged, while a stale request is.
std::vector<std::uint8_t> MapService::HandleEdits(wire::Reader& in, std::uint8_t op, std::uint32_t checksum) {
    // This service keeps no edits: it takes a well-formed header and
    // answers with no replies, removals or commits.
    std::uint16_t one = 0, index = 0, fields = 0;
    std::u16string text;
    if (!(in.U16(one) && in.U16(index) && in.Text(text) && in.U16(fields))) return Status(3);
    for (std::uint16_t i = 0; i < fields && in.Ok(); ++i) in.Text(text);
    if (!in.Ok()) return Status(3);
    m_log.push_back({op, index, {}});
    if (checksum != m_checksum) return Status(2);
    wire::Writer w;
    w.I32(0);
    w.U16(0);
    w.I32(0);
    w.I32(0);
    w.I32(0);
    return w.Bytes();
}

}  // namespace mapservice
