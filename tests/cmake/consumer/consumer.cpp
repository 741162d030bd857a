// Calls both libraries through their installed headers: the extension
// factories, the extraction application, and the table reader on the table
// named on the command line, whose rows it prints as kvoinfo -al does.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/extensions/dda/DDA.h"
#include "engine/quillon/Exports.h"
#include "engine/quillon/KvoTable.h"
#include "extractor/garvath/Exports.h"

namespace {

// Runs both libraries once and reports the outcome as the exit code: 0 after printing "ok",
// otherwise the number of the step that failed. main tries the factories first and needs no
// argument for that; given a path, it goes on to PrintTable and passes its codes 4 to 9 through.
// PrintTable reads the rows one after another into a reused vector, has Cell turn values into
// text, and decodes shapes in a separate call. No code is shared between two steps, so a new step
// needs a number of its own.
std::string Cell(const quillon::Value& v) {
    char text[64];
    switch (v.kind) {
        case quillon::Value::Kind::Null: return "(null)";
        case quillon::Value::Kind::Integer: std::snprintf(text, sizeof text, "%" PRId64, v.integer); return text;
        case quillon::Value::Kind::Real: std::snprintf(text, sizeof text, "%.15g", v.real); return text;
        case quillon::Value::Kind::Text: return "\"" + v.text + "\"";
        case quillon::Value::Kind::Shape: return "shape";
        default: return "(not read)";
    }
}

int PrintTable(const char* path) {
    std::string error;
    std::unique_ptr<quillon::KvoTable> table = quillon::KvoTable::Open(path, &error);
    if (!table) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 4;
    }
    // A negative index is taken as no shape field: f starts at 0 and never equals it, and the
    // block after the loop is skipped.
    const int shapeField = table->ShapeField();
    std::printf("Rows: %d\n", table->RowCount());
    std::vector<quillon::Value> row;
    quillon::Shape shape;
    for (int r = 0; r < table->RowCount(); ++r) {
        if (!table->ReadRow(r, &row, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 5;
        }
        std::printf("\nRow %d:\n", r);
        for (int f = 0; f < table->FieldCount(); ++f) {
            std::string cell = Cell(row[static_cast<std::size_t>(f)]);
            // A null in the shape column keeps the "(null)" from Cell; just cells holding a shape
            // are decoded.
            if (f == shapeField && row[static_cast<std::size_t>(f)].kind == quillon::Value::Kind::Shape) {
                if (!table->ReadShape(r, f, &shape, &error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 6;
                }
                cell = "shape of " + std::to_string(shape.points.size()) + " points, " + std::to_string(shape.partStarts.size()) +
                       " parts";
            }
            std::printf("  %s = %s\n", table->Field(f).name.c_str(), cell.c_str());
        }
    }
    // One shape in full, its record bytes beside its points.
    if (shapeField >= 0 && table->RowCount() > 0) {
        quillon::Value value;
        if (!table->ReadValue(0, shapeField, &value, &error) || !table->ReadShape(0, shapeField, &shape, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 7;
        }
        std::uint32_t type = 0;
        // The first four record bytes are copied in host byte order, so 05 00 00 00 gives 5 on a
        // little-endian machine. A record shorter than that leaves type 0, which then has to equal
        // the decoded type.
        if (value.shape.size() >= 4) std::memcpy(&type, value.shape.data(), 4);
        if (type != shape.type) return 8;
        std::printf("\nShape of row 0: type %u, %zu bytes, parts at", shape.type, value.shape.size());
        for (int start : shape.partStarts) std::printf(" %d", start);
        std::printf("\n");
        // Nine significant digits, so 123456.789012 prints as 123456.789.
        for (const quillon::Point& p : shape.points) std::printf("  %.9g %.9g\n", p.x, p.y);
    }
    // A row outside the table is refused with a text.
    if (table->ReadRow(table->RowCount(), &row, &error) || error.empty()) return 9;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* version = QuillonVersion();
    if (!version || !*version) return 10;
    dda::IDDAExtension* extension = nullptr;
    // The extension comes back through the pointer, so both the result and the pointer are tested
    // before Release.
    if (!GetDDARoutingExtension(&extension) || extension == nullptr) return 1;
    extension->Release();
    dda::IDDAApplication* application = CreateApplicationQO();
    if (!application) return 2;
    dda::IDDAExtension* extractor = application->GetExtension(u"ExtractorExtension");
    if (!extractor) return 3;
    extractor->Release();
    application->Release();
    if (argc > 1) {
        // A zero result falls through to "ok", which is therefore printed only when the table
        // passed too.
        if (const int rc = PrintTable(argv[1])) return rc;
    }
    std::puts("ok");
    return 0;
}
