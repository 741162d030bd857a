#include "extractor/kvo/Rows.h"

#include <algorithm>
#include <new>

#include "engine/core/geometry/shp.h"

namespace dda {

bool DDAFeatureBase::IsNull(int index) { return InRange(index) && m_nulls[static_cast<std::size_t>(index)]; }

decore::gis_variant_t* DDAFeatureBase::GetValue(int index) {
    return InRange(index) ? &m_values[static_cast<std::size_t>(index)] : nullptr;
}

void DDAFeatureBase::SetFields(IDDAFields* fields) {
    m_fields = fields;
    const int count = fields ? fields->GetFieldCount() : 0;
    const std::size_t n = static_cast<std::size_t>(count > 0 ? count : 0);
    m_nulls.resize(n, false);
    m_values.resize(n);
}

void DDAFeatureBase::SetNull(int index, bool isNull) {
    if (InRange(index)) m_nulls[static_cast<std::size_t>(index)] = isNull;
}

void DDAFeatureBase::SetValue(int index, const decore::gis_variant_t& value) {
    if (InRange(index)) m_values[static_cast<std::size_t>(index)] = value;
}

void DDAFeatureBase::DropBlocks() {
    // Plain values hold nothing: they stay, for the next row to write over.
    // So does a small shape whose block no one else holds: the next row's
    // shape is written into it without an allocation.
    for (decore::gis_variant_t& v : m_values) {
        if (v.Kind() == decore::ValueKind::Shape) {
            const decore::shp_t& shape = *std::launder(reinterpret_cast<const decore::shp_t*>(v.Payload()));
            if (shape.IsAttached() || shape.IsShared() || shape.GetCapacity() > kKeptShapeBytes) v = decore::gis_variant_t();
        } else if (v.Kind() == decore::ValueKind::Bytes) {
            v = decore::gis_variant_t();
        }
    }
}

void DDAFeatureBase::Restart(IDDAFields* fields) {
    SetFields(fields);
    std::fill(m_nulls.begin(), m_nulls.end(), false);
    m_symbol.reset();
    m_oid = -1;
    m_shapeField = -1;
}

namespace {
// Free features a pool keeps; beyond, a released one is deleted.
constexpr std::size_t kPoolKept = 4096;
}  // namespace

class FeaturePool::Pooled final : public DDAFeatureBase {
public:
    void AddRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() override {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        // Shapes share their blocks by counts that are not atomic: a block
        // a copy still holds goes now, while the last holder runs (the
        // column coders keep no copy past the block they code). Its texts
        // and its own small shapes stay: their storage serves the next row
        // made on the cursor's thread instead of being freed here and
        // allocated there anew.
        DropBlocks();
        // The pool lives at least until this feature is in its list.
        std::shared_ptr<FeaturePool> pool = std::move(m_pool);
        pool->Give(this);
    }
    ~Pooled() override = default;

    std::atomic<int> m_refs{0};
    std::shared_ptr<FeaturePool> m_pool;
};

FeaturePool::~FeaturePool() {
    for (Pooled* f : m_free) delete f;
}

DDAFeatureBase* FeaturePool::Take(IDDAFields* fields) {
    DDAFeatureBase* f = nullptr;
    Take(fields, 1, &f);
    return f;
}

void FeaturePool::Take(IDDAFields* fields, std::size_t n, DDAFeatureBase** out) {
    // The free ones first, into out; new ones after them.
    std::size_t free = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (; free < n && !m_free.empty(); ++free) {
            out[free] = m_free.back();
            m_free.pop_back();
        }
    }
    std::size_t i = 0;
    try {
        for (; i < n; ++i) {
            if (i >= free) {
                out[i] = nullptr;
                out[i] = new Pooled;
            }
            auto* f = static_cast<Pooled*>(out[i]);
            f->m_pool = shared_from_this();
            f->m_refs.store(1, std::memory_order_relaxed);
            f->Restart(fields);
        }
    } catch (...) {
        // Those handed out so far, and the one that failed, go back as a
        // released feature goes; those not reached return to the list.
        for (std::size_t j = 0; j < i; ++j) out[j]->Release();
        if (out[i]) out[i]->Release();
        std::lock_guard<std::mutex> hold(m_lock);
        for (std::size_t j = i + 1; j < free; ++j) m_free.push_back(static_cast<Pooled*>(out[j]));
        throw;
    }
}

void FeaturePool::Give(Pooled* feature) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_free.size() < kPoolKept) {
            m_free.push_back(feature);
            return;
        }
    }
    delete feature;
}

IDDARow* RowCursorEdit::Next() {
    if (m_pos >= m_rows.size()) return nullptr;
    return m_rows[m_pos++].AddRefGet();
}

}  // namespace dda
