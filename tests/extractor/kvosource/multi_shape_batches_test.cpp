/*
 * Runs the batch reader over fake feature classes whose object ids are 0 to n - 1. Next works
 * through the Rows object, which hands out base features, performs the reads by id and records
 * their sizes, and may refuse a base feature or a further shape from lists the test fills. Next
 * gives one finished feature at a time and null at the end, so the tests compare the ids that come
 * out, and the recorded batch sizes, with what should be left.
 */
#include "extractor/kvosource/MultiShapeBatches.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "extractor/dda/DDAObject.h"
#include "extractor/kvo/Rows.h"
#include "platform/com/unknown.h"

namespace {

class Feature final : public com::Object<IHostFeature> {
public:
    explicit Feature(LONG oid) : m_oid(oid) {}
    HRESULT GetFields(IHostFields**) override { return E_NOTIMPL; }
    HRESULT GetValue(LONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetOID(LONG* oid) override { return *oid = m_oid, S_OK; }
    HRESULT GetShape(IHostGeometry**) override { return E_NOTIMPL; }

private:
    LONG m_oid;
};

class Cursor final : public com::Object<IHostFeatureCursor> {
public:
    explicit Cursor(std::vector<LONG> ids) : m_ids(std::move(ids)) {}
    HRESULT NextFeature(IHostFeature** f) override {
        *f = m_pos < m_ids.size() ? new Feature(m_ids[m_pos++]) : nullptr;
        // At the end the pointer is null and the result still S_OK, so the reader must go by the
        // pointer.
        return S_OK;
    }

private:
    std::vector<LONG> m_ids;
    std::size_t m_pos = 0;
};

// Features with object ids 0 .. n - 1; the search ignores its filter.
class FeatureClass final : public com::Object<IHostFeatureClass> {
public:
    explicit FeatureClass(LONG n) : m_n(n) {}
    HRESULT GetFields(IHostFields**) override { return E_NOTIMPL; }
    HRESULT FindField(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT GetOIDFieldName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetShapeFieldName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetShapeType(LONG*) override { return E_NOTIMPL; }
    HRESULT FeatureCount(IHostQueryFilter*, LONG* n) override { return *n = m_n, S_OK; }
    HRESULT Search(IHostQueryFilter*, VARIANT_BOOL, IHostFeatureCursor** c) override {
        // Each search lists every id from 0, so a search meant for ids 255 to 509 still yields 0
        // to 254 first.
        std::vector<LONG> ids;
        for (LONG i = 0; i < m_n; ++i) ids.push_back(i);
        *c = new Cursor(std::move(ids));
        return S_OK;
    }

private:
    LONG m_n;
};

_com_ptr_t<IHostFeatureClass> NewClass(LONG n) {
    _com_ptr_t<IHostFeatureClass> c;
    c.Attach(new FeatureClass(n));
    return c;
}

// The base search over the first class; drops what the test lists.
class Rows final : public QO::MultiShapeRows {
public:
    explicit Rows(IHostFeatureClass* base) { com::Check(base->Search(nullptr, VARIANT_TRUE, &m_search)); }
    IHostFeature* NextBaseFeature() override {
        IHostFeature* f = nullptr;
        com::Check(m_search->NextFeature(&f));
        return f;
    }
    IHostFeatureCursor* FeaturesByIds(IHostFeatureClass* c, const std::vector<LONG>& ids) override {
        batches.push_back(ids.size());
        return MultiShapeRows::FeaturesByIds(c, ids);
    }
    dda::IDDAFeature* MakeFeature(IHostFeature* f) override {
        LONG oid = 0;
        f->GetOID(&oid);
        // Null drops the feature; AddFurtherShape below does the same by returning false.
        if (dropBase.count(oid)) return nullptr;
        dda::DDAFeatureBase* feature = dda::NewDDA<dda::DDAFeatureBase>();
        feature->SetOID(oid);
        return feature;
    }
    bool AddFurtherShape(dda::IDDAFeature* feature, int i, IHostFeature* g) override {
        LONG oid = 0;
        g->GetOID(&oid);
        // The id set in MakeFeature has to match the further row's id, or a shape from another
        // feature would be joined on.
        EXPECT_EQ(oid, feature->GetOID()) << "counterparts out of step in class " << i;
        return !dropFurther.count({i, oid});
    }

    std::vector<std::size_t> batches;  // ids per by-id read, every class
    std::set<LONG> dropBase;
    std::set<std::pair<int, LONG>> dropFurther;

private:
    _com_ptr_t<IHostFeatureCursor> m_search;
};

std::vector<int> ReadAll(QO::MultiShapeBatches& batches, Rows& rows) {
    std::vector<int> oids;
    while (dda::IDDAFeature* f = batches.Next(rows)) {
        oids.push_back(f->GetOID());
        f->Release();
    }
    return oids;
}

std::vector<int> Range(int from, int to, const std::set<int>& without = {}) {
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        if (!without.count(i)) v.push_back(i);
    return v;
}

TEST(MultiShapeBatches, ReadsTheBaseInBatchesOf255) {
    struct Case {
        LONG features;
        int classes;
        std::vector<std::size_t> batches;  // per class, in order
    };
    // 600 is 255 + 255 + 90. Every class has one read by id for a batch, the base class included,
    // so two classes double each entry. 510 divides evenly and must cause no read with an empty id
    // list.
    const Case cases[] = {
        {600, 1, {255, 255, 90}},
        {600, 2, {255, 255, 255, 255, 90, 90}},
        {510, 1, {255, 255}},  // the third load finds the end at once
        {0, 2, {}},
    };
    for (const Case& c : cases) {
        std::vector<_com_ptr_t<IHostFeatureClass>> classes;
        for (int i = 0; i < c.classes; ++i) classes.push_back(NewClass(c.features));
        Rows rows(classes[0]);
        QO::MultiShapeBatches batches(classes);
        EXPECT_EQ(ReadAll(batches, rows), Range(0, c.features)) << c.features;
        EXPECT_EQ(rows.batches, c.batches) << c.features;
        EXPECT_EQ(batches.Next(rows), nullptr);
    }
}

// A feature dropped as the last of its batch, by its base row or by a
// further shape, does not end the cursor: the later batches follow.
TEST(MultiShapeBatches, ADroppedLastFeatureOfABatchKeepsTheLaterBatches) {
    std::vector<_com_ptr_t<IHostFeatureClass>> classes{NewClass(600), NewClass(600), NewClass(600)};
    {
        Rows rows(classes[0]);
        // The first batch is ids 0 to 254 and the second 255 to 509, so these drop the last two of
        // one and the last of the other.
        rows.dropBase = {253, 254, 509};
        QO::MultiShapeBatches batches(classes);
        EXPECT_EQ(ReadAll(batches, rows), Range(0, 600, {253, 254, 509}));
    }
    {
        Rows rows(classes[0]);
        // Pairs of class index and id: 254 ends the first batch and 599 the last, while 10 and 11
        // are lost in the middle through different classes.
        rows.dropFurther = {{1, 254}, {2, 10}, {1, 11}, {2, 599}};
        QO::MultiShapeBatches batches(classes);
        EXPECT_EQ(ReadAll(batches, rows), Range(0, 600, {10, 11, 254, 599}));
    }
    {
        // A batch dropped whole.
        Rows rows(classes[0]);
        // Nothing of the first batch is left, so Next has to load the second before it can return
        // a feature.
        for (LONG i = 0; i < 255; ++i) rows.dropBase.insert(i);
        QO::MultiShapeBatches batches(classes);
        EXPECT_EQ(ReadAll(batches, rows), Range(255, 600));
    }
}

TEST(MultiShapeBatches, NoClassesRaisesEPointer) {
    QO::MultiShapeBatches batches({});
    std::vector<_com_ptr_t<IHostFeatureClass>> one{NewClass(1)};
    Rows rows(one[0]);
    try {
        // The constructor has already accepted the empty list; the error comes from the first
        // Next.
        batches.Next(rows);
        FAIL() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
}

}  // namespace
