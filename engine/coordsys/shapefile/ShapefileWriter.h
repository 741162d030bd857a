// Writes a polyline or polygon shapefile (.shp and .shx), one record at a
// time, with the parts of a record handed in one after the other. Points go
// to their final place at once; counts, box and part indexes are filled in
// when the record ends.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/FileStream.h"
#include "engine/core/MyUnknown.h"
#include "engine/core/WideString.h"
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

}  // namespace coordsys
