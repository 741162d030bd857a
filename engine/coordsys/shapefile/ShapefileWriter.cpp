/*
 * Streams polyline and polygon records into a .shp and .shx pair, and supports writing through
 * shapelib with fault tracking and a final move into place. CShapeFileWriter expects Create, then
 * BeginRecord, AddPart and EndRecord for each shape, then Close; headers are filled in afterwards
 * because lengths and boxes are known only at the end. A writer destroyed before Close discards
 * its work. On the shapelib side, MakeShapeObject converts engine shapes, CheckedFiles installs
 * hooks that note the first failing file in a shared global, and PlaceShapefile swaps a finished
 * set of files in, undoing its moves on failure.
 */
#include "engine/coordsys/shapefile/ShapefileWriter.h"

#include <stdio.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "engine/coordsys/shapefile/ShapefileReader.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"
#include "platform/win32/wcrt.h"

namespace coordsys {
namespace {

// Fills 32 bytes in the order the format uses for both record and file boxes, the two minima
// before the two maxima.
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
    // A dot counts only after the last separator, so "C:\data.v1\roads" becomes
    // "C:\data.v1\roads.shp" and the folder name is left whole.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) p.resize(dot);
    p += extension;
    // MAX_PATH includes the terminating null, hence the added 1.
    if (p.size() + 1 > MAX_PATH) AfxThrowMemoryException();
    return CWideString(p.c_str());
}

}  // namespace

void ShapeBox::AddPoint(double x, double y) {
    // The first point becomes all four bounds, so whatever the box held while empty does not enter
    // the result.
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

// Empty boxes are neutral on both sides: a record without points leaves the file's box alone, and
// the first real box is copied as it is.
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

// Both streams are still set only when neither Close nor Abort has finished, so reaching this
// branch means the files are incomplete. They are released before removal because Windows does not
// delete a file that is held open with exclusive sharing.
CShapeFileWriter::~CShapeFileWriter() {
    if (m_shp && m_shx) {
        m_shp->Abort();
        m_shx->Abort();
        m_shp.Reset();
        m_shx.Reset();
        if (m_removeOnFailure) RemoveFiles();
    }
}

// The results of DeleteFileW are ignored, since this runs during cleanup and a file may not have
// been created yet.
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
            // Only the sign of bufferSize matters here: it selects the kind of stream, and the
            // size itself is not passed on.
            if (bufferSize > 0)
                CreateBufferedFileStream(out, p.GetString(), mode, 0);
            else
                CreateFileStream(out, p.GetString(), mode, 0);
        };
        open(m_shp, m_shpPath);
        open(m_shx, m_shxPath);
        // Leaves room for the 100-byte headers, which Close writes once the lengths and the box
        // are known.
        m_shp->Seek(100, CFile::begin);
        m_shx->Seek(100, CFile::begin);
    } catch (...) {
        if (m_shp) m_shp->Abort();
        if (m_shx) m_shx->Abort();
        m_shp.Reset();
        m_shx.Reset();
        // Tests the argument because m_removeOnFailure is not set until the files are open.
        if (!keepOnFailure) RemoveFiles();
        throw;
    }
    m_shapeType = shapeType;
    // Lengths are kept in 16-bit words, and the 100-byte header is the first 50 of them.
    m_shpLengthWords = 50;
    m_fileBox = ShapeBox();
    m_records = 0;
    m_inRecord = false;
    m_removeOnFailure = !keepOnFailure;
}

void CShapeFileWriter::BeginRecord(std::int32_t partCount) {
    // Shape types 3 and 5 are polyline and polygon, the two whose records have the layout of parts
    // and points written here.
    if (!m_shp || partCount <= 0 || partCount >= kMaxParts || (m_shapeType != 3 && m_shapeType != 5))
        AfxThrowNotSupportedException();
    m_recordBox = ShapeBox();
    m_recordParts = m_recordPoints = 0;
    m_announcedParts = partCount;
    m_partStarts.clear();
    m_recordStart = m_shp->Seek(0, CFile::current);
    // Skips what EndRecord fills in later: 8 bytes of record header, 44 of fixed content and 4 for
    // each part start, so 60 bytes for 2 parts. The points follow directly, which is why the part
    // count must be known now.
    m_shp->Seek(52 + 4 * LONGLONG{partCount}, CFile::current);
    m_inRecord = true;
}

// A continuation adds points to the part begun last, so a long part can arrive in pieces; it needs
// a part to continue. Points are x, y pairs, and a count of 0 is accepted.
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
        // A part starts at the number of points written before it, so parts of 5 and 4 points
        // start at 0 and 5.
        m_partStarts.push_back(m_recordPoints);
        ++m_recordParts;
    }
    m_recordPoints += count;
}

std::int32_t CShapeFileWriter::EndRecord() {
    // Fewer parts than announced would leave unused room between the starts and the points, so the
    // counts must agree exactly.
    if (!m_inRecord || m_recordParts != m_announcedParts) AfxThrowNotSupportedException();
    // The format numbers its records from 1.
    const std::int32_t number = ++m_records;
    // Leaves out the 8-byte record header: 2 parts with 9 points make (44 + 8 + 144) / 2 = 98
    // words.
    const std::int32_t contentWords = (44 + 4 * m_recordParts + 16 * m_recordPoints) / 2;
    // The end is remembered because the head is written back at the record's start; without the
    // seek back, the next record would overwrite these points.
    const LONGLONG end = m_shp->Seek(0, CFile::current);
    std::vector<BYTE> head(52 + 4 * static_cast<size_t>(m_recordParts));
    // The format mixes byte orders: record number and length are big-endian, the content after
    // them little-endian.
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
    // The index stores offsets in words too, so the first record, at byte 100, is listed as 50.
    // Headers and contents have even sizes, so halving loses nothing.
    decore::StoreInt32BE(index, static_cast<std::int32_t>(m_recordStart / 2));
    decore::StoreInt32BE(index + 4, contentWords);
    m_shx->Write(index, 8);
    // The 4 words are the record header, which contentWords does not count.
    m_shpLengthWords += 4 + contentWords;
    m_fileBox.Union(m_recordBox);
    m_inRecord = false;
    return number;
}

// Both files get the same header but for the length, which is in 16-bit words and includes the
// header. The array starts as zeros, so the fields not set here, the Z and M ranges among them,
// stay 0.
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
        // Each index entry takes 4 words, so 3 records give 50 + 12 = 62 words, or 124 bytes.
        WriteHeader(*m_shx, 50 + 4 * m_records);
        m_shp->Close();
        m_shx->Close();
        // The streams are reset only after both have closed, because Abort does nothing once m_shp
        // is null. After success both are null, so the destructor leaves the files in place.
        m_shp.Reset();
        m_shx.Reset();
    } catch (...) {
        Abort();
        throw;
    }
}

// May be called again or after Close without effect. As in the destructor, the streams are let go
// before the files are removed.
void CShapeFileWriter::Abort() noexcept {
    if (!m_shp) return;
    m_shp->Abort();
    if (m_shx) m_shx->Abort();
    m_shp.Reset();
    m_shx.Reset();
    if (m_removeOnFailure) RemoveFiles();
}

// ---- Writing through shapelib ----

namespace {

// A missing value reads as 0.0.
double Load(const BYTE* p) { return p ? decore::LoadDouble(p) : 0.0; }

}  // namespace

ShapeObject MakeShapeObject(int type, const decore::shp_t& s, const ShapeObjectForm& form) {
    const int n = s.GetPointCount();
    // With emptyIsNull an empty shape becomes a null record; otherwise it goes on as an object of
    // the asked type with no points.
    if (n <= 0 && form.emptyIsNull) return ShapeObject(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr));
    const int parts = s.GetPartCount();
    // All four arrays start as zeros, so a point without Z or M keeps 0 there.
    std::vector<double> x(static_cast<std::size_t>(n)), y(x), z(x), m(x);
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        x[i] = Load(s.GetPoint(k));
        y[i] = Load(s.GetPointY(k));
        if (s.GetZ(k)) z[i] = Load(s.GetZ(k));
        if (s.GetM(k)) m[i] = Load(s.GetM(k));
    }
    std::vector<int> starts(static_cast<std::size_t>(parts)), types;
    for (int k = 0; k < parts; ++k)
        if (const BYTE* p = s.GetPart(k)) starts[static_cast<std::size_t>(k)] = decore::LoadInt32(p);
    if (form.partTypes && s.GetPartTypes()) {
        types.resize(static_cast<std::size_t>(parts));
        for (int k = 0; k < parts; ++k) types[static_cast<std::size_t>(k)] = decore::LoadInt32(s.GetPartType(k));
    }
    // Measures are marked as used only when shapelib gets an M array, so null and an array of
    // zeros differ. zAndMAlways asks for the zeros.
    const bool withZ = n && (form.zAndMAlways || s.HasZ()), withM = n && (form.zAndMAlways || s.HasM());
    // The id -1 stands for a shape not yet in a file. shapelib copies the arrays, so the local
    // vectors may go out of scope.
    return ShapeObject(SHPCreateObject(type, -1, parts, parts ? starts.data() : nullptr, types.empty() ? nullptr : types.data(), n,
                                       n ? x.data() : nullptr, n ? y.data() : nullptr, withZ ? z.data() : nullptr,
                                       withM ? m.data() : nullptr));
}

std::string CutUtf8(const std::string& s, std::size_t limit) {
    if (s.size() <= limit) return s;
    // Steps back while the first byte cut off is a continuation byte, so no character is split.
    // For 61 C3 A9 with limit 2, byte 2 is A9, so n drops to 1 and only "a" remains.
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

namespace {

// The fault record of the innermost living CheckedFiles, or null. It is a global because the hooks
// get no context argument, and it is shared by all threads.
FileFault* g_fault = nullptr;

// shapelib's file handle, which it leaves to the hooks, is one of these.
struct OpenFile {
    std::FILE* f;
    std::string path;
};
OpenFile* Of(SAFile s) { return reinterpret_cast<OpenFile*>(s); }

// Keeps only the first fault, so later failures that follow from it do not hide the cause. EIO
// stands in when errno says nothing, because a cause of 0 means no fault.
void Note(const std::string& path) {
    if (g_fault && !g_fault->cause && g_fault->file.empty()) {
        g_fault->cause = errno ? errno : EIO;
        g_fault->file = path;
    }
}

SAFile HookOpen(const char* name, const char* access) {
    // Cleared so that Note cannot report an error left over from an earlier call.
    errno = 0;
    std::FILE* f = std::fopen(name, access);
    if (!f) {
        Note(name);
        return nullptr;
    }
    auto* file = new (std::nothrow) OpenFile{f, name};
    if (!file) {
        // Without its wrapper the stream would have no owner, so it is closed here, and the null
        // result tells shapelib that the open failed.
        std::fclose(f);
        errno = ENOMEM;
        Note(name);
    }
    return reinterpret_cast<SAFile>(file);
}
// A short read is not noted as a fault, since reaching the end of a file looks the same.
SAOffset HookRead(void* p, SAOffset size, SAOffset n, SAFile s) { return std::fread(p, size, n, Of(s)->f); }
SAOffset HookWrite(void* p, SAOffset size, SAOffset n, SAFile s) {
    errno = 0;
    const SAOffset wrote = std::fwrite(p, size, n, Of(s)->f);
    if (wrote != n) Note(Of(s)->path);
    return wrote;
}
SAOffset HookSeek(SAFile s, SAOffset offset, int whence) {
    errno = 0;
    const int r = ::fseeko(Of(s)->f, static_cast<off_t>(offset), whence);
    if (r != 0) Note(Of(s)->path);
    // Follows fseek, with 0 for success; the cast -1 is nonzero whether or not SAOffset is signed.
    return r == 0 ? 0 : static_cast<SAOffset>(-1);
}
SAOffset HookTell(SAFile s) { return static_cast<SAOffset>(::ftello(Of(s)->f)); }
int HookFlush(SAFile s) {
    errno = 0;
    const int r = std::fflush(Of(s)->f);
    if (r != 0) Note(Of(s)->path);
    return r;
}
// Buffered data may reach the disk only here, so a full disk can first show up at this point. The
// wrapper is deleted in either case because the stream cannot be used after fclose, but only after
// its path has been noted.
int HookClose(SAFile s) {
    errno = 0;
    const int r = std::fclose(Of(s)->f);
    if (r != 0) Note(Of(s)->path);
    delete Of(s);
    return r;
}
void HookError(const char* message) {
    if (g_fault && g_fault->message.empty()) g_fault->message = message;
}

}  // namespace

// Starts from shapelib's defaults so that hooks not replaced here still work. The previous fault
// pointer is saved, so these objects may nest but must end in reverse order.
CheckedFiles::CheckedFiles() : m_previous(g_fault) {
    SASetupDefaultHooks(&m_hooks);
    m_hooks.FOpen = HookOpen;
    m_hooks.FRead = HookRead;
    m_hooks.FWrite = HookWrite;
    m_hooks.FSeek = HookSeek;
    m_hooks.FTell = HookTell;
    m_hooks.FFlush = HookFlush;
    m_hooks.FClose = HookClose;
    m_hooks.Error = HookError;
    g_fault = &m_fault;
}

// Close the shapelib handles before this point; a fault in a later flush or close would no longer
// be noted in this object.
CheckedFiles::~CheckedFiles() { g_fault = m_previous; }

// Returns false only when the source does not exist. Faults on the target go through the hooks and
// are noted, not thrown, so the caller must look at the noted fault even after true.
bool CheckedFiles::Copy(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) {
        if (errno == ENOENT) return false;
        throw ShapefileError(from + ": " + std::strerror(errno));
    }
    SAFile out = HookOpen(to.c_str(), "wb");
    if (out) {
        char buffer[8192];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            if (HookWrite(buffer, 1, n, out) != n) break;
        HookClose(out);
    }
    const bool readFailed = std::ferror(in) != 0;
    const int cause = errno;
    std::fclose(in);
    if (readFailed) throw ShapefileError(from + ": " + std::strerror(cause));
    return true;
}

// Works in two passes: old files move into asideFolder, then new ones move from base to target.
// Renames do not cross file systems, so all three places must share one. After success the old
// files remain in asideFolder.
void PlaceShapefile(const std::string& base, const std::string& asideFolder, const std::string& target,
                    const std::vector<std::string>& extensions) {
    namespace fs = std::filesystem;
    const fs::path folder(asideFolder);
    std::vector<std::string> aside, placed;
    std::error_code ec;
    try {
        for (const std::string& ext : extensions) {
            const std::string old = target + ext;
            if (fs::is_directory(old, ec)) throw ShapefileError(old + ": " + std::strerror(EISDIR));
            // symlink_status looks at the link itself, so a link whose target is gone is moved
            // aside too.
            if (!fs::exists(fs::symlink_status(old, ec))) continue;
            fs::rename(old, folder / ("old" + ext), ec);
            if (ec) throw ShapefileError(old + ": " + ec.message());
            // Listed only after the rename succeeded, so the rollback touches nothing that was not
            // moved.
            aside.push_back(ext);
        }
        for (const std::string& ext : extensions) {
            if (!fs::exists(base + ext, ec)) continue;  // a stale companion is not kept: it would describe another table
            fs::rename(base + ext, target + ext, ec);
            if (ec) throw ShapefileError(target + ext + ": " + ec.message());
            placed.push_back(ext);
        }
    } catch (...) {
        // New files go first, to free the names for the old ones. They are removed, not returned
        // to base. Errors here are swallowed so that the first exception is the one that leaves.
        for (const std::string& ext : placed) fs::remove(target + ext, ec);
        for (const std::string& ext : aside) fs::rename(folder / ("old" + ext), target + ext, ec);
        throw;
    }
}

}  // namespace coordsys
