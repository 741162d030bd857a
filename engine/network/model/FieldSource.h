// What the field dictionary reads through a logical field's value source:
// the field's identifier and name, the parameters of its record, and for a
// fixed-point field its scale and box. The value sources above this folder
// (engine/network/weights) implement it; whoever opens a table hands the
// dictionary their maker.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/BitStream.h"
#include "platform/win32/types.h"

class CFieldSource {
public:
    virtual ~CFieldSource() = default;
    // Reads the parameters (version: the table's version word); returns the
    // bytes consumed.
    virtual std::uint32_t ReadParams(CBitStream& stream, std::uint32_t version) = 0;
    // The physical field the parameters name.
    virtual void GetParamsId(GUID* out) const = 0;
    // Fixed-point fields: four doubles (the factor at 1, the x and y origin
    // at 2 and 3) and four words (x-min, y-min, x-max, y-max); null for the
    // other kinds.
    virtual const double* FixedDoubles() const { return nullptr; }
    virtual const std::int32_t* FixedWords() const { return nullptr; }
    // What a bit-coded table's dictionary keeps of its sources: the value
    // width (maximum text length for texts), whether a text is stored as
    // a 32-bit integer, a fixed-point field's code and its scale double.
    virtual std::uint32_t ValueWidth() const { return 0; }
    virtual bool IsIntegerBacked() const { return false; }
    virtual bool GetCode(std::uint32_t*) const { return false; }
    virtual double ScaleParameter() const { return 0; }
    // A stored value (size bytes at raw) as a typed value; false when the
    // source's kind has no such form or the bytes are not a value.
    virtual bool GetText(const void*, int, CStringFieldValue&) { return false; }
    virtual bool GetDouble(const void*, int, CDoubleFieldValue&) { return false; }
    virtual bool GetInt(const void*, int, CIntFieldValue&) { return false; }
};

// The identifier and name that open a logical field's record.
struct CFieldLink {
    GUID id{};
    CWideString name;
    bool hasName = false;
};

class CTableBlockMaker;
class CRoutingTableBase;
class CQueryEvaluator;
class CQueryCache;
class CAttributeIndexCatalog;
class CIMErrorInfo;

// The attribute indexes and queries of a table, made above this folder
// (engine/network/weights/index).
class CTableQueryMaker {
public:
    virtual ~CTableQueryMaker() = default;
    // The indexes the descriptor lists, opened for the table; false,
    // reported, when the descriptor cannot be read.
    virtual bool LoadIndexes(CRoutingTableBase& table, const WCHAR* descriptorPath,
                             CMyUnkPtr<CAttributeIndexCatalog>& out, CIMErrorInfo* error) const = 0;
    // A cache of the catalogue's queries (empty without a catalogue).
    virtual bool CreateQueryCache(const CMyUnkPtr<CAttributeIndexCatalog>& catalog,
                                  CMyUnkPtr<CQueryCache>& out) const = 0;
    // An evaluator attached to the table.
    virtual bool CreateEvaluator(const CMyUnkPtr<CRoutingTableBase>& table, CMyUnkPtr<CQueryEvaluator>& out) const = 0;
};

class CFieldSourceMaker {
public:
    virtual ~CFieldSourceMaker() = default;
    // The source of a value kind (kValueKind*), its texts in codePage.
    virtual std::unique_ptr<CFieldSource> Create(int kind, std::uint32_t codePage) const = 0;
    // The source of a bit-coded table's field kind (0, 1, 2, 3, 4, 7); null
    // when the maker has none.
    virtual std::unique_ptr<CFieldSource> CreateSecond(int) const { return nullptr; }
    // The link at the stream's position; names in codePage.
    virtual void ReadFieldLink(std::uint32_t codePage, CBitStream& stream, CFieldLink* link) const = 0;
    virtual void SkipFieldLink(CBitStream& stream) const = 0;
    // The decoder of the table's blocks; null: the table has no cursors.
    virtual const CTableBlockMaker* GetBlockMaker() const { return nullptr; }
    // The maker of the tables' indexes and queries; null: the tables answer
    // no queries.
    virtual const CTableQueryMaker* GetQueryMaker() const { return nullptr; }
};
