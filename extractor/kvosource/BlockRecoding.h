// Decoding of the stored columns of a source Kvo table and re-coding of the
// kept elements of one block into the mini-block of a new block.
//
// The block run wires these in as follows: its decoding of a stored column
// is DecodeColumn (then FormatColumn for a shape field, which stands for
// turning the column into shapes); the values of the kept features of a
// field are added with AddValue, one call per kept element in order, into
// the run's accessor (simple_variant_acc, or reproject_variant_acc when
// reprojecting); Encode gives the bytes that the container writer takes as
// the (output block, output field) mini-block. RecodeColumn does all of it
// for one field with every value as stored.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvo/KvoFieldMap.h"
#include "extractor/kvo/ValueAccessors.h"

namespace QO {

constexpr int kMsgInvalidSourceKvo = 12200;  // "Invalid source KVO"

// The message exception {12200, source path} of a Kvo source that cannot
// be read.
struct InvalidSourceKvo {
    int id = kMsgInvalidSourceKvo;
    decore::str_t path;
};

// Opens the source table at path and builds its field map (layout only);
// a table that does not open or has no geometry field throws
// InvalidSourceKvo.
kvodb_utils::CTableDriver* OpenSourceTable(const WCHAR* path, dda::KvoFieldMap& map);

class BlockRecoder {
public:
    // Holds a reference on the open table; map is the table's field map and
    // must outlive the recoder.
    BlockRecoder(kvodb_utils::CTableDriver* table, const dda::KvoFieldMap& map);

    // The stored column of physical field p in block b, decoded. A shape
    // field's column is preset to its shape kind (50 lines, 51 polygons,
    // 52 points, 53 multipoints). Faults of the bytes raise the
    // decompressor's exception.
    void DecodeColumn(int p, int b, kvodb_utils::CDecodedBlock* out);
    // The decoded column in the form of p's logical field (shapes for a
    // shape field).
    void FormatColumn(int p, kvodb_utils::CDecodedBlock* decoded, kvodb_utils::CDecodedBlock* out);
    // Adds element i of a formatted column of p to acc: the empty value for
    // a null element, else the element as its field type's value.
    void AddValue(int p, const kvodb_utils::CDecodedBlock& formatted, int i, dda::direct_variant_acc* acc);
    // Adds element i of a decoded text column (kind 7) of p to acc: its
    // stored bytes less the closing character as a binary value, the empty
    // value when nothing is left.
    void AddTextElement(int p, const kvodb_utils::CDecodedBlock& decoded, int i, dda::direct_variant_acc* acc);
    // The mini-block of acc's values coded with p's compressor (empty when
    // it codes nothing).
    std::vector<BYTE> Encode(int p, dda::direct_variant_acc* acc);
    // DecodeColumn, then AddTextElement (text columns) or FormatColumn and
    // AddValue for each kept element, then Encode.
    std::vector<BYTE> RecodeColumn(int p, int b, const std::vector<int>& kept);
    // The same for a shape field with its shapes projected from source to
    // output (fallback shape type 0); extent receives their extent.
    std::vector<BYTE> RecodeColumn(int p, int b, const std::vector<int>& kept, dda::IDDASpatialReference* source,
                                   dda::IDDASpatialReference* output, CDoubleBox8* extent);

    // The stored bytes of p in block b.
    std::vector<BYTE> StoredBytes(int p, int b);

private:
    std::vector<BYTE> Recode(int p, int b, const std::vector<int>& kept, dda::direct_variant_acc* acc);

    dda::Ref<kvodb_utils::CTableDriver> m_table;
    const dda::KvoFieldMap& m_map;
    kvodb_utils::CIndexParamSet m_info;
    bool m_newFormat = false;
};

}  // namespace QO
