// Self-contained rows of the extraction: a feature of typed values with
// null flags, object id, shape field and symbol, and the row buffer the
// table writer reads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"
#include "extractor/dda/DDAObject.h"

namespace dda {

class DDAFeatureBase : public IDDAFeature {
public:
    IDDAFields* GetFields() override { return m_fields.AddRefGet(); }
    bool IsNull(int index) override;
    // Null for an index outside the field list.
    decore::gis_variant_t* GetValue(int index) override;
    int GetOID() override { return m_oid; }
    IDDASymbol* GetSymbol() override { return m_symbol.AddRefGet(); }
    int GetShapeFieldIndex() override { return m_shapeField; }

    // Holds the list and sizes flags and values to its field count (new
    // flags clear, new values empty).
    void SetFields(IDDAFields* fields);
    void SetNull(int index, bool isNull);
    void SetValue(int index, const decore::gis_variant_t& value);
    void SetOID(int oid) { m_oid = oid; }
    void SetShapeFieldIndex(int index) { m_shapeField = index; }
    void SetSymbol(IDDASymbol* symbol) { m_symbol = symbol; }
    // Starts a new row over fields: flags clear, no object id, shape field
    // or symbol. The value slots stay: the caller sets or empties each one.
    void Restart(IDDAFields* fields);
    // Lets go of the byte blocks and of the shapes whose block is shared,
    // attached or larger than kKeptShapeBytes; the slots stay, and so do
    // texts, plain values and the other shapes. Texts are counted
    // atomically and stay for the next row to write over (AssignText keeps
    // a buffer no one else holds); shapes share their blocks by counts that
    // are not atomic, so a shape is kept only when this feature alone holds
    // its block.
    void DropBlocks();
    // The largest shape block a released feature keeps for its next row.
    static constexpr std::uint32_t kKeptShapeBytes = 1024;

private:
    bool InRange(int index) const { return index >= 0 && static_cast<std::size_t>(index) < m_values.size(); }

    DDAPtr<IDDAFields> m_fields;
    std::vector<bool> m_nulls;
    std::vector<decore::gis_variant_t> m_values;
    DDAPtr<IDDASymbol> m_symbol;
    int m_oid = -1;
    int m_shapeField = -1;
};

// Features handed out again once their last reference goes, so that a
// row's value slots and the text buffers they hold serve the next rows:
// a text a consumer still holds a copy of is left to it and a new one made.
// Held by its user and by every feature out; Take and the features'
// releases may run on any threads.
class FeaturePool : public std::enable_shared_from_this<FeaturePool> {
public:
    FeaturePool() = default;
    FeaturePool(const FeaturePool&) = delete;
    FeaturePool& operator=(const FeaturePool&) = delete;
    ~FeaturePool();

    // A feature with one reference, Restart over fields.
    DDAFeatureBase* Take(IDDAFields* fields);
    // n such features into out, the pool locked once.
    void Take(IDDAFields* fields, std::size_t n, DDAFeatureBase** out);

private:
    class Pooled;
    void Give(Pooled* feature);

    std::mutex m_lock;
    std::vector<Pooled*> m_free;
};

// Ordered buffer of rows, each held with one reference.
class RowCursorEdit {
public:
    RowCursorEdit() = default;
    RowCursorEdit(const RowCursorEdit&) = delete;
    RowCursorEdit& operator=(const RowCursorEdit&) = delete;
    virtual ~RowCursorEdit() = default;

    void Add(IDDARow* row) { m_rows.emplace_back(row); }
    void Reset() { m_pos = 0; }
    // Empties the buffer, releasing every row.
    void Clear() {
        m_rows.clear();
        m_pos = 0;
    }
    std::size_t Count() const { return m_rows.size(); }
    // The row at the read position with a reference for the caller, then
    // one further; null at the end.
    virtual IDDARow* Next();

private:
    std::vector<DDAPtr<IDDARow>> m_rows;
    std::size_t m_pos = 0;
};

}  // namespace dda
