/*
 * Builds a routing table's attribute index catalog, query cache and filter evaluator behind one
 * shared maker that holds no state. The catalog comes before the query cache, which takes its
 * queries from it; the evaluator needs only the table. Each builder fills a local object and hands
 * it out on full success, so a false result leaves the caller's pointer as it was.
 */
#include "engine/network/weights/index/TableQueries.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/index/QueryEvaluator.h"

namespace {

class CNetworkTableQueryMaker final : public CTableQueryMaker {
public:
    bool LoadIndexes(CRoutingTableBase& table, const WCHAR* descriptorPath, CMyUnkPtr<CAttributeIndexCatalog>& out,
                     CIMErrorInfo* error) const override {
        CMyUnkPtr<CTableIdentity> identity;
        if (!table.GetIdentity(identity)) return false;
        // The code page is taken from a CRoutingKvoTable only; a table of another type loads its
        // catalog with 0.
        const auto* kvo = dynamic_cast<const CRoutingKvoTable*>(&table);
        const std::uint32_t codePage = kvo != nullptr ? kvo->CodePage() : 0;
        return Guarded(
            [&] {
                CMyUnkPtr<CAttributeIndexCatalog> catalog;
                CreateCounted<CAttributeIndexCatalog>(catalog);
                CTableFieldsView fields(table);
                if (!catalog->Load(descriptorPath, *identity, fields, codePage, kTableIndexCacheCapacity, error))
                    return false;
                out = catalog;
                return true;
            },
            [&](CException* e) {
                CIMExceptionEx::ReportTo(e, error);
                return false;
            });
    }

    bool CreateQueryCache(const CMyUnkPtr<CAttributeIndexCatalog>& catalog, CMyUnkPtr<CQueryCache>& out) const override {
        return Guarded(
            [&] {
                CMyUnkPtr<CQueryCache> cache;
                CreateCounted<CQueryCache>(cache);
                // An empty catalog is no failure: the caller then gets a cache without registered
                // queries.
                if (!catalog.IsEmpty() && !catalog->RegisterQueries(*cache)) return false;
                out = cache;
                return true;
            },
            [](CException*) { return false; });
    }

    bool CreateEvaluator(const CMyUnkPtr<CRoutingTableBase>& table, CMyUnkPtr<CQueryEvaluator>& out) const override {
        return Guarded(
            [&] {
                CMyUnkPtr<CQueryEvaluator> evaluator;
                CreateCounted<CQueryEvaluator>(evaluator);
                if (!evaluator->Attach(table)) return false;
                out = evaluator;
                return true;
            },
            [](CException*) { return false; });
    }
};

}  // namespace

const CTableQueryMaker& NetworkTableQueryMaker() {
    static const CNetworkTableQueryMaker maker;
    return maker;
}
