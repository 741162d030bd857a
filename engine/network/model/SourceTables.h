// Source tables: the reader of a compressed Kvo table with its field
// dictionary, block directory, record numbering and optional spatial index,
// and the factory through which every table of a data set is opened.
//
// Table file header: magic dword ("2OVK" in version 2, "2FDC" in version 9),
// version dword, 16-byte identity, the code-page id of names and texts, a
// 15-bit-group directory position; sections 20 (blocks), 21 and 22 (fields).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/coordsys/objects/PathResolver.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/core/text/WideString.h"
#include "engine/network/model/BlockDirectory.h"
#include "engine/network/model/FieldDictionary.h"
#include "engine/network/model/SpatialIndex.h"
#include "engine/network/model/TableBlocks.h"

// One field of a table: name, number and value kind.
class CFieldEntry {
public:
    CFieldEntry(const CWideString& name, int number, int kind) : m_name(name), m_number(number), m_kind(kind) {}
    const CWideString& Name() const { return m_name; }
    int Number() const { return m_number; }
    int Kind() const { return m_kind; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CFieldEntry> m_member{this, FALSE};
    CWideString m_name;
    int m_number;
    int m_kind;
};

// A field number fixed for an object with per-field operations.
class CBoundFieldView {
public:
    CBoundFieldView(int field, CMyUnkPtr<CPerFieldObject> object) : m_field(field), m_object(std::move(object)) {}
    bool GetFieldIndex(CMyUnkPtr<CSpatialFieldIndex>& out) { return m_object->GetFieldIndex(m_field, out); }
    bool GetFixedFactor(double* factor) { return m_object->GetFixedFactor(m_field, factor); }
    bool GetFixedScale(double* offset, double* factor) { return m_object->GetFixedScale(m_field, offset, factor); }
    int GetFixedRange(std::int32_t out[4]) { return m_object->GetFixedRange(m_field, out); }
    int Field() const { return m_field; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CBoundFieldView> m_member{this, FALSE};
    int m_field;
    CMyUnkPtr<CPerFieldObject> m_object;
};

// False (no view made) when the object does not have the field.
bool CreateBoundFieldView(int field, const CMyUnkPtr<CPerFieldObject>& object, CMyUnkPtr<CBoundFieldView>& out);

class CQueryEvaluator;
class CQueryCache;
class CAttributeIndexCatalog;
class CTableCursor;

// The table interface of the routing source tables, in slot order. The
// query, index-catalogue and cursor operations answer false (not
// supported) unless the table's maker provides them.
class CRoutingTableBase {
public:
    virtual ~CRoutingTableBase() = default;                                              // 21
    virtual bool GetIdentity(CMyUnkPtr<CTableIdentity>& out) = 0;                        // 1
    virtual bool GetRecordNumbers(CMyUnkPtr<CRecordNumberView>& out) = 0;                // 2
    virtual int GetFieldCount() = 0;                                                      // 3
    // False when index is not below GetFieldCount.
    virtual bool GetField(int index, CMyUnkPtr<CFieldEntry>& out) = 0;                    // 4
    // A bound view of a fixed-point (shape) field; false for other fields.
    virtual bool GetBoundField(int field, CMyUnkPtr<CBoundFieldView>& out) = 0;           // 5
    virtual bool GetQueryEvaluator(CMyUnkPtr<CQueryEvaluator>&) { return false; }        // 6
    virtual bool CreateQueryCache(CMyUnkPtr<CQueryCache>&) { return false; }             // 7
    virtual bool GetIndexCatalog(CMyUnkPtr<CAttributeIndexCatalog>&) { return false; }   // 8
    virtual bool CreateNumbering(CMyUnkPtr<CBlockRecordIndex>&) { return false; }        // 9
    // Every record selected.
    virtual bool CreateSelection(CMyUnkPtr<CBitSetSelection>& out) = 0;                  // 10
    virtual bool CreateCursor(std::uint32_t, CMyUnkPtr<CTableCursor>&) { return false; }  // 11
    virtual bool GetBlockRecords(std::uint32_t*, std::uint32_t) { return false; }        // 12
    // The field dictionary of an open Kvo table; null otherwise.
    virtual const CFieldDictionary* GetDictionary() { return nullptr; }                 // 13
    virtual std::uint32_t GetFormatVersion() = 0;                                        // 14
    virtual int GetDictionaryFieldCount() = 0;                                            // 17
    virtual bool GetFieldEntry(int number, CMyUnkPtr<CFieldEntry>& out) = 0;              // 18
    virtual bool MapFieldNumber(int number, int* out) = 0;                                // 19
    virtual void SetOption(std::uint32_t word) = 0;                                       // 20
    virtual std::uint32_t GetRecordCount() = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;                                          // 22
};

class CRoutingKvoTable final : public CRoutingTableBase {
public:
    CRoutingKvoTable() = default;

    // Reads the header, the section directory, the dictionary and the block
    // directory (steps 1 to 6 of the open); the fields' value sources come
    // from sources.
    void Read(CMyUnkPtr<CBitStream> stream, const WCHAR* name, const CFieldSourceMaker& sources);
    // Finishes the open with the option word and the spatial index stream
    // (may be empty).
    void Open(std::uint32_t option, CMyUnkPtr<CBitStream> spatialIndex, const WCHAR* descriptorPath, const WCHAR* path);

    bool GetIdentity(CMyUnkPtr<CTableIdentity>& out) override;
    bool GetRecordNumbers(CMyUnkPtr<CRecordNumberView>& out) override;
    int GetFieldCount() override { return m_opened ? static_cast<int>(m_fieldMap.size()) : 0; }
    bool GetField(int index, CMyUnkPtr<CFieldEntry>& out) override;
    bool GetBoundField(int field, CMyUnkPtr<CBoundFieldView>& out) override;
    bool CreateSelection(CMyUnkPtr<CBitSetSelection>& out) override;
    // A new record numbering over the table's blocks, with one reference.
    bool CreateNumbering(CMyUnkPtr<CBlockRecordIndex>& out) override;
    // A block cursor (engine/network/model/TableBlocks.h) keeping up to limit
    // blocks loaded; false without a block maker.
    bool CreateCursor(std::uint32_t limit, CMyUnkPtr<CTableCursor>& out) override;
    // The record count of a block; false past the last block.
    bool GetBlockRecords(std::uint32_t* count, std::uint32_t block) override;
    // An evaluator of filters on the table; false without a query maker.
    bool GetQueryEvaluator(CMyUnkPtr<CQueryEvaluator>& out) override;
    // A fresh cache of the descriptor's queries.
    bool CreateQueryCache(CMyUnkPtr<CQueryCache>& out) override;
    // The indexes of the table's descriptor, opened on the first call;
    // false when there is no descriptor or it cannot be read (IndexError).
    bool GetIndexCatalog(CMyUnkPtr<CAttributeIndexCatalog>& out) override;
    const CIMErrorInfo& IndexError() const { return m_indexError; }
    const CFieldDictionary* GetDictionary() override { return m_opened ? &m_dictionary : nullptr; }
    std::uint32_t GetFormatVersion() override { return 512; }
    int GetDictionaryFieldCount() override { return m_opened ? m_dictionary.GetLogicalFieldCount() : 0; }
    bool GetFieldEntry(int number, CMyUnkPtr<CFieldEntry>& out) override;
    bool MapFieldNumber(int number, int* out) override;
    void SetOption(std::uint32_t word) override { m_option = word; }
    std::uint32_t GetRecordCount() override { return m_records.GetTotal(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    const CFieldDictionary& Dictionary() const { return m_dictionary; }
    const CTableBlockDirectory& Blocks() const { return m_blocks; }
    CBlockRecordIndex& Records() { return m_records; }
    const CTableIdentity& Identity() const { return *m_identity; }
    bool HasSpatialIndex() const { return m_hasSpatialIndex; }
    const CSpatialIndexReader& SpatialIndex() const { return *m_spatial; }
    std::uint32_t Version() const { return m_version; }
    std::uint32_t CodePage() const { return m_codePage; }

private:
    CMyUnkMember<CRoutingKvoTable> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    CMyUnkPtr<CTableIdentity> m_identity;
    CFieldDictionary m_dictionary;
    CTableBlockDirectory m_blocks;
    CBlockRecordIndex m_records;
    CRecordNumberView m_numberView{&m_records, &m_member};
    CMyUnkPtr<CSpatialIndexReader> m_spatial;
    CSectionDirectory m_sections;
    std::vector<CMyUnkPtr<CFieldEntry>> m_fields;
    std::vector<int> m_fieldMap;
    CWideString m_path;
    bool m_opened = false;
    bool m_hasSpatialIndex = false;
    std::uint32_t m_option = 0;
    std::uint32_t m_version = 0;
    std::uint32_t m_codePage = 0;
    const CTableBlockMaker* m_blockMaker = nullptr;
    CMyUnkPtr<CTableBlockLayout> m_blockLayout;  // the maker's, made at the first cursor
    const CTableQueryMaker* m_queryMaker = nullptr;
    CWideString m_descriptorPath;
    CMyUnkPtr<CAttributeIndexCatalog> m_catalog;
    CIMErrorInfo m_indexError;
    bool m_catalogTried = false;
};

// One opened table file; its fields' value sources come from sources.
class CTableSource {
public:
    explicit CTableSource(const CFieldSourceMaker& sources) : m_sources(&sources) {}
    void ApplySettings(const CMyUnkPtr<CCountedCallback>& resolver, bool hasScale, double scale,
                       std::uint32_t identifier, std::uint32_t option);
    bool Open(const WCHAR* path, CIMErrorInfo* error);
    bool Build(CMyUnkPtr<CRoutingTableBase>& out, CIMErrorInfo* error);
    // A bit-coded table's count is known once it is built (done here on
    // the first call; 0 when that fails).
    std::uint32_t GetRecordCount();
    bool GetIdentity(BYTE out[16]) const;
    BOOL SetSpatialIndexPath(const WCHAR* path) { return SetText(m_spatialBase, path); }
    BOOL SetDescriptorPath(const WCHAR* path) { return SetText(m_descriptorBase, path); }
    BOOL SetName(const WCHAR* name) { return SetText(m_name, name); }
    bool IsOpen() const { return m_open; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    static BOOL SetText(CWideString& target, const WCHAR* text);
    // The resolver's full path of a path (at most 260 characters).
    CWideString Resolve(const WCHAR* path);
    CWideString Companion(const CWideString& base, const WCHAR* extension);

    CMyUnkMember<CTableSource> m_member{this, FALSE};
    const CFieldSourceMaker* m_sources;
    bool m_open = false;
    bool m_built = false;
    std::uint32_t m_identifier = 0;
    std::uint32_t m_option = 1;
    double m_scale = 0;
    bool m_hasScale = false;
    CMyUnkPtr<CCountedCallback> m_resolver;
    CWideString m_dataPath, m_spatialBase, m_descriptorBase, m_name;
    std::uint32_t m_headerWords[2] = {};
    BYTE m_identityValue[16] = {};
    bool m_hasIdentity = false;
    std::uint32_t m_recordCount = 0;
};

class CSourceTableFactory {
public:
    // The identifier that the data set's bit-coded tables carry first.
    static constexpr std::uint32_t kDefaultIdentifier = 0x4C425451;  // "QTBL"

    // The tables' fields get their value sources from sources, which must
    // outlive the factory and its tables.
    explicit CSourceTableFactory(const CFieldSourceMaker& sources) : m_sources(&sources) {}
    virtual ~CSourceTableFactory() = default;
    void SetIdentifier(std::uint32_t value) { m_identifier = value; }
    void SetOption(std::uint32_t value) { m_option = value; }
    void SetScale(double value) {
        m_scale = value;
        m_hasScale = true;
    }
    void SetPathResolver(const CMyUnkPtr<CCountedCallback>& resolver) { m_resolver = resolver; }
    // Opens the path and builds its table reader.
    bool OpenAndRun(const WCHAR* path, CMyUnkPtr<CRoutingTableBase>& out, CIMErrorInfo* error);
    bool Open(const WCHAR* path, CMyUnkPtr<CTableSource>& out, CIMErrorInfo* error);

private:
    const CFieldSourceMaker* m_sources;
    std::uint32_t m_identifier = kDefaultIdentifier;
    CMyUnkPtr<CCountedCallback> m_resolver;
    std::uint32_t m_option = 1;
    double m_scale = 0;
    bool m_hasScale = false;
};

// The counted form of the factory.
class CCountedSourceTableFactory final : public CSourceTableFactory {
public:
    using CSourceTableFactory::CSourceTableFactory;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CCountedSourceTableFactory> m_member{this, FALSE};
};

// A factory with its defaults and one reference; false on failure.
bool CreateSourceTableFactory(const CFieldSourceMaker& sources, CMyUnkPtr<CCountedSourceTableFactory>& out);
