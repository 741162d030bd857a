// Packed record sets: an updatable file of N records whose named fields are
// stored column by column, in blocks of B records, as packed columns. The
// build keeps each level's edge attributes (.wt2) in one; later steps add
// fields, set one value per record and save the file as a whole.
//
// File layout (little-endian 32-bit words unless a size says otherwise):
//
//   0   tag 0x32494557 ("WEI2")          16  byte offset T of the block table
//   4   version 0x01000000 (00 00 00 01) 20  field count F
//   8   record count N                   24  F field descriptors
//   12  records per block B (never 0)        zero bytes up to T (a multiple of 4)
//   T   K + 1 offsets: each of the K = ceil(N / B) blocks, then the end
//
//   field descriptor: kind (1 byte), name length L (1 byte, 1..254), the
//   name in UTF-8, column type code (4), data type (1), E (1), E extra bytes
//   (carried as they are; fields added here get E = 8, a double scale, or
//   E = 1, the byte 2)
//
//   block of R records (R = B, the last block N - (K - 1) B): the offset of
//   its base column (always the block offset + 4 (F + 1)), the offsets of
//   its F field columns, then the base column and the field columns. Each
//   column is a whole number of words and ends where the next begins; the
//   last ends at the next block's offset.
//
// The base column belongs to the file (edge value, edge code, direction bit
// of each edge); it is copied word for word and never decoded. A new file's
// base column is a run-of-integers column of 32-bit zeros, a run-of-
// dictionary column of 8-bit zeros and one raw bit 1 per record, written in
// two passes, the second interleaving the three per record.
//
// Only fields of type codes 1, 3, 11 and 13 hold 32-bit values that can be
// added, decoded and set; other fields are carried through a save.
//
// While open, decoded blocks are held for the 100 blocks touched last; the
// others are parked, encoded, in a scratch file next to the set's file
// (64-bit positions, never limited). Saving writes the whole file to a
// temporary file in the same folder and renames it over the target in one
// step, so the old file stays whole until the new one is complete. The
// format's offsets are 32 bits: a file that would pass 4 GiB is refused,
// naming it, before anything beyond the limit is written.
//
// Failures: every operation answers true or false and reports nothing;
// LastError gives the text of the last failure, naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "platform/com/variant.h"
#include "platform/win32/types.h"

class CException;
class CFile;

namespace netbuild {

constexpr std::uint32_t kPackedSetTag = 0x32494557;      // "WEI2"
constexpr std::uint32_t kPackedSetVersion = 0x01000000;  // bytes 00 00 00 01
// The largest offset the format can hold; the end of a file may not pass it.
constexpr std::uint64_t kPackedSetLimit = 0xFFFFFFFFull;

struct CPackedFieldDef {
    BYTE kind = 0;
    std::u16string name;
    std::uint32_t code = 0;
    BYTE dataType = 0;
    std::vector<BYTE> extra;
    std::uint32_t width = 0;  // 4 for codes 1, 3, 11, 13; else 0
    std::int32_t defaultValue = 0;
    bool constant = false;
};

class CPackedRecordSet {
public:
    CPackedRecordSet();
    ~CPackedRecordSet();
    CPackedRecordSet(const CPackedRecordSet&) = delete;
    CPackedRecordSet& operator=(const CPackedRecordSet&) = delete;

    // A new file of `count` records, `perBlock` (at least 1) a block and no
    // fields, then opened. False when already open.
    bool Create(const std::u16string& path, std::uint32_t count, std::uint32_t perBlock);
    // False when already open, for a tag other than "WEI2", a version other
    // than 0x01000000, B = 0, a table or block that does not fit the file,
    // or a block whose base column has fewer bits than it has records.
    bool Open(const std::u16string& path);
    bool Reopen();
    bool Save();
    // Writes the whole set to path (see the top); afterwards the set is
    // open on path. On failure the file at path is as it was before and
    // no temporary file is left; the set stays open on its old file with
    // its values when it was not closed for the rename, else it is
    // reopened on its own path.
    bool SaveAs(const std::u16string& path);
    // Releases everything and deletes the scratch file; values not saved
    // are gone. False when closing a file failed.
    bool Close();

    bool IsOpen() const noexcept { return m_open; }
    std::uint32_t GetRecordCount() const noexcept { return m_count; }
    std::uint32_t GetRecordsPerBlock() const noexcept { return m_perBlock; }
    int GetFieldCount() const noexcept { return static_cast<int>(m_fields.size()); }
    const CPackedFieldDef& GetField(int index) const { return m_fields[static_cast<std::size_t>(index)]; }
    const std::u16string& GetPath() const noexcept { return m_path; }
    const std::u16string& LastError() const noexcept { return m_error; }

    // A field appended to every block (each block gets its column of the
    // default value the first time it is touched, at the latest on save).
    // Refused: not open, a name already present (case ignored), a code
    // other than 1, 3, 11, 13, a default value that is not VT_I4 or VT_I2;
    // `flag` makes the extra bytes the single byte 2 and needs a data type
    // other than 1. The index out is the field's position.
    bool AddField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType, bool flag, bool constant,
                  const VARIANT& defaultValue, int* index);
    // The same with a double scale as the 8 extra bytes (data type 1 only;
    // with `flag` always refused).
    bool AddScaledField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType, bool flag,
                        bool constant, const VARIANT& defaultValue, double scale, int* index);
    // The same two for a step that may run again over its own output: a
    // field of that name and definition already present gets every record
    // set to the default value instead of being added. One of that name
    // with another kind, code, data type or extra bytes is refused.
    bool AddOrResetField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType, bool flag,
                         bool constant, const VARIANT& defaultValue, int* index);
    bool AddOrResetScaledField(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType, bool flag,
                               bool constant, const VARIANT& defaultValue, double scale, int* index);
    // Value (VT_I4, or VT_I2 sign-extended) of field `field` of `record`.
    // Refused: not open, record not below N, a field that holds no 32-bit
    // values. A refusal changes nothing stored before.
    bool SetValue(int field, std::uint32_t record, const VARIANT& value);

    // Blocks parked in the scratch file since the set was opened.
    std::uint32_t ParkedBlocks() const noexcept { return m_parked; }

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct SBlock;
    struct SColumn;

    bool Fail(const std::u16string& text);
    void OpenFile(const std::u16string& path);
    void ReadLayout();
    void ReleaseAll() noexcept;
    SBlock& Touch(std::uint32_t block);
    void Park(std::uint32_t block);
    void CompleteColumns(SBlock& block);
    void Decode(SBlock& block, std::size_t field);
    void Encode(SColumn& column, const CPackedFieldDef& def, std::uint32_t records);
    std::vector<std::uint32_t> StoredWords(const SColumn& column);
    void WriteSet(const std::u16string& target, const std::u16string& temp);
    bool MakeFieldDef(BYTE kind, const std::u16string& name, std::uint32_t code, BYTE dataType, bool flag,
                      bool constant, const double* scale, CPackedFieldDef* def);
    bool AddFieldDef(CPackedFieldDef def, const VARIANT& defaultValue, int* index, bool reset = false);

    CMyUnkMember<CPackedRecordSet> m_member{this, FALSE};
    bool m_open = false;
    std::u16string m_path;
    std::unique_ptr<CFile> m_file;
    std::uint64_t m_fileLength = 0;
    std::uint32_t m_count = 0, m_perBlock = 1, m_tableOffset = 0;
    std::vector<CPackedFieldDef> m_fields;
    std::vector<SBlock> m_blocks;
    std::u16string m_scratchPath;
    std::unique_ptr<CFile> m_scratch;
    std::uint64_t m_scratchEnd = 0;
    std::vector<std::int64_t> m_ring;  // block numbers, -1 free
    std::size_t m_ringPos = 0;
    std::uint32_t m_parked = 0;
    std::u16string m_error;
};

// A new closed set into out; false (out untouched) when it cannot be made.
bool CreatePackedRecordSet(CMyUnkPtr<CPackedRecordSet>& out);

// A new empty file "tmpXXXX.tmp" in the folder of path (created by the
// system, never an existing one); CIMExceptionEx -16 naming the folder on
// failure.
std::u16string MakeTempFileName(const std::u16string& path);

// A base column of the values, 8-bit codes and direction bits of a block's
// records (all three the same length), the bits in the second pass.
std::vector<std::uint32_t> EncodeBaseColumn(const std::vector<std::int32_t>& values, const std::vector<BYTE>& codes,
                                            const std::vector<BYTE>& bits);

// UTF-8 of a field name; the not-supported exception when it does not
// convert.
std::string FieldNameUtf8(const std::u16string& text);
// The text of an exception (an engine error's first text, else its
// message).
std::u16string ExceptionText(CException* e);

}  // namespace netbuild
