// The engine's own writer of small compressed tables: fields declared
// first, then filled block by block and row by row, then written to the
// table file and, when the table has shape fields, the .kvi spatial index
// beside it (settled: S8, see design/geocoding.md: the table reader and the
// .kvi readers read these files as the extraction's).
//
// Field types: 1 polylines (line coder), 2 the straight lines from the first
// to the last point of polylines (line coder), 7 polylines (separated-line
// coder), 8 points (line coder); 3 texts (word coder, UTF-16LE); 4, 6 32-bit
// integers (integer coder); 5 doubles (fixed-point coder, the type-5
// parameter as decimals).
//
// Calling order: AddItem, RegisterItem for every field, then per block
// BeginRecord, AddToIndex per row and field, EndRecord; then Write once. A
// failed call leaves the writer unusable; Error() says why. A value a coder
// cannot code fails the block with message 252 naming field and row; nothing
// is truncated. Write puts both files under hidden names beside the target
// and renames them on success; a failure leaves neither.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/codecs/kvi/SectionFile.h"
#include "engine/codecs/object/RawFile.h"
#include "engine/coordsys/geometry/ShapeRecord.h"

namespace kvcodec {

// Receives the writer's messages (code 252: a value that cannot be coded).
class IKviMessageSink {
public:
    virtual ~IKviMessageSink() = default;
    virtual void Post(int code, const std::string& text) = 0;
};

struct SKviFieldDesc {
    std::u16string name;
    std::int32_t type = 0;
    std::uint32_t width = 0;  // texts: the longest value in characters (0: any)
    double resolution = 1.0 / 1100000, originX = 0, originY = 0;
    std::int32_t sourceSlot = 1;
    std::int32_t parameter = 0;  // type 5: decimals
    bool flag = false;
    std::int32_t second = 0;
    std::u16string sourceName;
};

// A row's value: none (null), text, integer, double or shape (not owned;
// it must live until EndRecord).
using KviValue = std::variant<std::monostate, std::u16string, std::int32_t, double, const coordsys::CShapeRecord*>;

class CKviColumn;
struct SBlockSummary;

class CKviWriter {
public:
    CKviWriter();
    ~CKviWriter();
    CKviWriter(const CKviWriter&) = delete;
    CKviWriter& operator=(const CKviWriter&) = delete;

    // n fields; texts in the writer's text encoding (GetTextEncodingKey,
    // UTF-16LE).
    bool AddItem(int n, IKviMessageSink* sink = nullptr);
    bool Init(int n, std::uint32_t encoding, IKviMessageSink* sink);
    bool RegisterItem(int i, const SKviFieldDesc& desc);
    bool BeginRecord(int rows);
    bool AddToIndex(int i, int row, const KviValue& value);
    // A number field (type 5) keeps the largest decimal scale it is given:
    // its values are coded with at least `scale` decimals from the block
    // that ends next. False for other fields.
    bool SetMaxScale(int i, std::int32_t scale);
    bool EndRecord();
    // Streams the blocks' data to a hidden temporary beside path as they
    // end, instead of keeping them until Write (which must then name the
    // same path). Call before the first block.
    bool SetTarget(const std::string& path);
    bool Write(const std::string& path);

    const std::string& Error() const { return m_error; }
    // The table's name in messages (the target's file name once Write runs).
    void SetTableName(std::string name) { m_tableName = std::move(name); }

private:
    bool Fail(std::string text);
    bool WriteFiles(const std::string& path);

    int m_count = -1;
    bool m_ready = false, m_inBlock = false, m_written = false;
    std::uint32_t m_encoding = 0x3FF;
    IKviMessageSink* m_sink = nullptr;
    std::string m_error, m_tableName = "table";
    std::vector<std::unique_ptr<CKviColumn>> m_columns;
    std::unique_ptr<CSectionFile> m_table;
    CBlockSection* m_blocks = nullptr;
    CPhysicalFieldSection* m_physical = nullptr;
    CLogicalFieldSection* m_logical = nullptr;
    CBlockRecord* m_block = nullptr;
    int m_blockRows = 0;
    int m_blockCount = 0;
    std::map<const CKviColumn*, std::vector<SBlockSummary>> m_summaries;
    std::string m_target;
    std::unique_ptr<class CKviTempFile> m_stream;
    std::unique_ptr<CRawFile> m_streamFile;
};

}  // namespace kvcodec
