#include "engine/coordsys/shapefile/ShapefileWriter.h"

#include <cstring>

#include "engine/core/geometry/shp.h"
#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"
#include "platform/win32/wcrt.h"

namespace coordsys {
namespace {

void StoreBox(BYTE* p, const ShapeBox& b) {
    decore::StoreDouble(p, b.xmin);
    decore::StoreDouble(p + 8, b.ymin);
    decore::StoreDouble(p + 16, b.xmax);
    decore::StoreDouble(p + 24, b.ymax);
}

CWideString WithExtension(const WCHAR* path, const WCHAR* extension) {
    std::u16string p(path ? path : u"");
    const size_t slash = p.find_last_of(u"\\/:");
    const size_t dot = p.rfind(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) p.resize(dot);
    p += extension;
    if (p.size() + 1 > MAX_PATH) AfxThrowMemoryException();
    return CWideString(p.c_str());
}

}  // namespace

void ShapeBox::AddPoint(double x, double y) {
    if (Empty()) {
        xmin = xmax = x;
        ymin = ymax = y;
        return;
    }
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
}

void ShapeBox::Union(const ShapeBox& o) {
    if (o.Empty()) return;
    if (Empty()) {
        *this = o;
        return;
    }
    if (o.xmin < xmin) xmin = o.xmin;
    if (o.ymin < ymin) ymin = o.ymin;
    if (o.xmax > xmax) xmax = o.xmax;
    if (o.ymax > ymax) ymax = o.ymax;
}

CShapeFileWriter::~CShapeFileWriter() {
    if (m_shp && m_shx) {
        m_shp->Abort();
        m_shx->Abort();
        m_shp.Reset();
        m_shx.Reset();
        if (m_removeOnFailure) RemoveFiles();
    }
}

void CShapeFileWriter::RemoveFiles() noexcept {
    if (!m_shpPath.IsEmpty()) DeleteFileW(m_shpPath.GetString());
    if (!m_shxPath.IsEmpty()) DeleteFileW(m_shxPath.GetString());
}

void CShapeFileWriter::Create(const WCHAR* path, std::int32_t shapeType, LONG bufferSize, bool keepOnFailure) {
    m_shpPath = WithExtension(path, u".shp");
    m_shxPath = WithExtension(path, u".shx");
    m_partStarts.reserve(kMaxParts);
    const UINT mode = CFile::modeCreate | CFile::shareExclusive | CFile::modeReadWrite;
    try {
        auto open = [&](CMyUnkPtr<IFileStream>& out, const CWideString& p) {
            if (bufferSize > 0)
                CreateBufferedFileStream(out, p.GetString(), mode, 0);
            else
                CreateFileStream(out, p.GetString(), mode, 0);
        };
        open(m_shp, m_shpPath);
        open(m_shx, m_shxPath);
        m_shp->Seek(100, CFile::begin);
        m_shx->Seek(100, CFile::begin);
    } catch (...) {
        if (m_shp) m_shp->Abort();
        if (m_shx) m_shx->Abort();
        m_shp.Reset();
        m_shx.Reset();
        if (!keepOnFailure) RemoveFiles();
        throw;
    }
    m_shapeType = shapeType;
    m_shpLengthWords = 50;
    m_fileBox = ShapeBox();
    m_records = 0;
    m_inRecord = false;
    m_removeOnFailure = !keepOnFailure;
}

void CShapeFileWriter::BeginRecord(std::int32_t partCount) {
    if (!m_shp || partCount <= 0 || partCount >= kMaxParts || (m_shapeType != 3 && m_shapeType != 5))
        AfxThrowNotSupportedException();
    m_recordBox = ShapeBox();
    m_recordParts = m_recordPoints = 0;
    m_announcedParts = partCount;
    m_partStarts.clear();
    m_recordStart = m_shp->Seek(0, CFile::current);
    m_shp->Seek(52 + 4 * LONGLONG{partCount}, CFile::current);
    m_inRecord = true;
}

void CShapeFileWriter::AddPart(const double* points, std::int32_t count, bool continuation) {
    if (!m_inRecord || count < 0 || (!continuation && m_recordParts >= m_announcedParts) ||
        (continuation && m_recordParts == 0))
        AfxThrowNotSupportedException();
    // The content length is a 32-bit count of 16-bit words.
    if (LONGLONG{m_recordPoints} + count > (0x7FFFFFFF / 8 - 4 * LONGLONG{m_announcedParts}))
        AfxThrowNotSupportedException();
    std::vector<BYTE> bytes(16 * static_cast<size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        decore::StoreDouble(bytes.data() + 16 * i, points[2 * i]);
        decore::StoreDouble(bytes.data() + 16 * i + 8, points[2 * i + 1]);
        m_recordBox.AddPoint(points[2 * i], points[2 * i + 1]);
    }
    if (!bytes.empty()) m_shp->Write(bytes.data(), static_cast<LONG>(bytes.size()));
    if (!continuation) {
        m_partStarts.push_back(m_recordPoints);
        ++m_recordParts;
    }
    m_recordPoints += count;
}

std::int32_t CShapeFileWriter::EndRecord() {
    if (!m_inRecord || m_recordParts != m_announcedParts) AfxThrowNotSupportedException();
    const std::int32_t number = ++m_records;
    const std::int32_t contentWords = (44 + 4 * m_recordParts + 16 * m_recordPoints) / 2;
    const LONGLONG end = m_shp->Seek(0, CFile::current);
    std::vector<BYTE> head(52 + 4 * static_cast<size_t>(m_recordParts));
    decore::StoreInt32BE(head.data(), number);
    decore::StoreInt32BE(head.data() + 4, contentWords);
    decore::StoreInt32(head.data() + 8, m_shapeType);
    StoreBox(head.data() + 12, m_recordBox);
    decore::StoreInt32(head.data() + 44, m_recordParts);
    decore::StoreInt32(head.data() + 48, m_recordPoints);
    for (std::int32_t i = 0; i < m_recordParts; ++i) decore::StoreInt32(head.data() + 52 + 4 * i, m_partStarts[i]);
    m_shp->Seek(m_recordStart, CFile::begin);
    m_shp->Write(head.data(), static_cast<LONG>(head.size()));
    m_shp->Seek(end, CFile::begin);
    BYTE index[8];
    decore::StoreInt32BE(index, static_cast<std::int32_t>(m_recordStart / 2));
    decore::StoreInt32BE(index + 4, contentWords);
    m_shx->Write(index, 8);
    m_shpLengthWords += 4 + contentWords;
    m_fileBox.Union(m_recordBox);
    m_inRecord = false;
    return number;
}

void CShapeFileWriter::WriteHeader(IFileStream& file, std::int32_t lengthWords) {
    BYTE h[100] = {};
    decore::StoreInt32BE(h, 9994);
    decore::StoreInt32BE(h + 24, lengthWords);
    decore::StoreInt32(h + 28, 1000);
    decore::StoreInt32(h + 32, m_shapeType);
    StoreBox(h + 36, m_fileBox);
    file.Seek(0, CFile::begin);
    file.Write(h, 100);
}

void CShapeFileWriter::Close() {
    if (m_shapeType == kNoShapeType || !m_shp || !m_shx) AfxThrowNotSupportedException();
    try {
        WriteHeader(*m_shp, m_shpLengthWords);
        WriteHeader(*m_shx, 50 + 4 * m_records);
        m_shp->Close();
        m_shx->Close();
        m_shp.Reset();
        m_shx.Reset();
    } catch (...) {
        Abort();
        throw;
    }
}

void CShapeFileWriter::Abort() noexcept {
    if (!m_shp) return;
    m_shp->Abort();
    if (m_shx) m_shx->Abort();
    m_shp.Reset();
    m_shx.Reset();
    if (m_removeOnFailure) RemoveFiles();
}

}  // namespace coordsys
