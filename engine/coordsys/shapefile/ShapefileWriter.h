// Shapefile writing.
//
// CShapeFileWriter writes a polyline or polygon shapefile (.shp and .shx),
// one record at a time, with the parts of a record handed in one after the
// other. Points go to their final place at once; counts, box and part
// indexes are filled in when the record ends.
//
// The writers over shapelib (the shapefile extractor, kvo2shp) make their
// records with MakeShapeObject, cut their texts with CutUtf8, and may check
// every file call through CheckedFiles and move a finished shapefile into
// place with PlaceShapefile.
#pragma once

#include <shapefil.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/geometry/shp.h"
#include "engine/core/io/FileStream.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

namespace coordsys {

struct ShapeBox {
    double xmin = 0, ymin = 0, xmax = -1, ymax = -1;  // empty: min > max
    bool Empty() const { return xmin > xmax || ymin > ymax; }
    void AddPoint(double x, double y);
    void Union(const ShapeBox& other);
};

class CShapeFileWriter {
public:
    static constexpr std::int32_t kNoShapeType = 2147483647;
    static constexpr std::int32_t kMaxParts = 0x4000;

    CShapeFileWriter() = default;
    ~CShapeFileWriter();
    CShapeFileWriter(const CShapeFileWriter&) = delete;
    CShapeFileWriter& operator=(const CShapeFileWriter&) = delete;

    // Creates path with the extensions .shp and .shx; bufferSize 0 writes
    // unbuffered. Unless keepOnFailure, an aborted or unclosed writer
    // deletes both files.
    void Create(const WCHAR* path, std::int32_t shapeType, LONG bufferSize, bool keepOnFailure);
    void BeginRecord(std::int32_t partCount);
    // points: count (x, y) pairs; continuation adds them to the last part.
    void AddPart(const double* points, std::int32_t count, bool continuation);
    std::int32_t EndRecord();
    void Close();
    void Abort() noexcept;

private:
    void WriteHeader(IFileStream& file, std::int32_t lengthWords);
    void RemoveFiles() noexcept;

    CWideString m_shpPath, m_shxPath;
    CMyUnkPtr<IFileStream> m_shp, m_shx;
    bool m_removeOnFailure = false;
    std::vector<std::int32_t> m_partStarts;
    std::int32_t m_shapeType = kNoShapeType;
    std::int32_t m_shpLengthWords = 50;
    ShapeBox m_fileBox;
    std::int32_t m_records = 0;
    bool m_inRecord = false;
    ShapeBox m_recordBox;
    std::int32_t m_recordParts = 0;
    std::int32_t m_recordPoints = 0;
    LONGLONG m_recordStart = 0;
    std::int32_t m_announcedParts = 0;
};

// ---- Writing through shapelib ----

struct ShapeObjectDeleter {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using ShapeObject = std::unique_ptr<SHPObject, ShapeObjectDeleter>;

// How a shape becomes a shapelib record.
struct ShapeObjectForm {
    // A shape without points is a null record; else an empty record of the
    // file's type.
    bool emptyIsNull = true;
    // Z and M arrays (zeros where the shape has none) are handed to shapelib
    // whatever the shape holds, so that it writes measures; else only those
    // the shape has.
    bool zAndMAlways = false;
    // The shape's part types, else shapelib's default.
    bool partTypes = false;
};

// The record of shape for a file of the given type (SHPT_...); null when
// shapelib cannot make it.
ShapeObject MakeShapeObject(int type, const decore::shp_t& shape, const ShapeObjectForm& form);

// The UTF-8 text cut to at most limit bytes at a character boundary
// (shapelib would cut inside a sequence).
std::string CutUtf8(const std::string& s, std::size_t limit);

// The first failure of the files written through CheckedFiles' hooks.
struct FileFault {
    int cause = 0;        // errno of the failed call
    std::string file;     // the file it was made on
    std::string message;  // shapelib's own text, for faults without errno
};

// shapelib file hooks that check every call: shapelib reports a failed
// write, seek or close at most through its error hook, and goes on. The
// first fault is kept; one CheckedFiles notes the faults of a process at a
// time (the one made last).
class CheckedFiles {
public:
    CheckedFiles();
    ~CheckedFiles();
    CheckedFiles(const CheckedFiles&) = delete;
    CheckedFiles& operator=(const CheckedFiles&) = delete;

    SAHooks* Hooks() { return &m_hooks; }
    const FileFault& Fault() const { return m_fault; }
    // Whether a call on a file failed.
    bool Failed() const { return !m_fault.file.empty(); }

    // Copies the file from to `to` through the hooks. False when from does
    // not exist; a fault reading it is a ShapefileError naming it, one writing
    // `to` is noted as the hooks note theirs.
    bool Copy(const std::string& from, const std::string& to);

private:
    SAHooks m_hooks;
    FileFault m_fault;
    FileFault* m_previous = nullptr;
};

// Moves the shapefile base + extensions (each one present) over
// target + extensions, in the order given: the older parts go aside into
// asideFolder first, so that a move that fails puts them back and leaves the
// older output whole. A part that is a folder is never moved aside: it fails
// the shapefile. Faults are ShapefileErrors naming the file.
void PlaceShapefile(const std::string& base, const std::string& asideFolder, const std::string& target,
                    const std::vector<std::string>& extensions);

}  // namespace coordsys
