// Stand-ins of the survey product's data objects for the editor's tests:
// a class over an in-memory table of (id, attribute) rows with its schema,
// dataset, IDSets, id enumerators, filters, object cursors and objects. Each
// records what is asked of it: the where clauses the filters carried into a
// fill or a search, and the number of searches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/Tessaly.h"

namespace survey::fakes {

// Answers the editor's queries from rows in memory, or from a backend function the test supplies.
// A class takes the where clause out of the filter, logs it and has the matching ids selected; a
// search wraps those ids in objects behind a cursor, while a fill adds them to an IDSet.
// Enumerators walk a snapshot of the set's ids. Code that creates filters by class id needs
// RegisterFilterClasses to have run first. Counters and lists are public so that a test can both
// set up and inspect the state.
inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::u16string TextOf(BSTR s) { return BstrText(s); }
inline BSTR NewText(const std::u16string& s) { return NewBstr(s); }

struct Row {
    LONG id;
    int64_t attr;
};

// What one class has been asked.
struct Calls {
    std::vector<std::string> fillClauses;    // filters given to IIDSet::AddFromClass ("" for none)
    std::vector<std::string> searchClauses;  // filters given to ISurveyClass::Search
    int searches = 0;
    int getObject = 0;
};

// The table and the names of its two columns.
struct Table {
    std::string key = "OBJECTID";
    std::string attr = "CLASS";
    std::vector<Row> rows;
};

// Evaluates the clauses the editor builds over a table: "" (every row),
// "(W) AND (C)", and C of the forms "K IN (..)", "K NOT IN (..)", "K = -1",
// "N op v" (op one of = <> < > <= >=, N the key or the attribute column).
class ClauseEvaluator {
public:
    // ok false when the text is none of those forms.
    ClauseEvaluator(const Table& t, const std::string& clause) : t_(t) {
        // No parts are compiled for an empty clause, and Matches then accepts every row because
        // nothing can reject it.
        if (clause.empty()) return;
        if (clause.front() == '(') {
            const std::size_t mid = clause.find(") AND (");
            if (mid == std::string::npos || clause.back() != ')') {
                ok = false;
                return;
            }
            // In "(CLASS = 2) AND (OBJECTID > 5)" mid is 10, so the first part is the 9 characters
            // from 1. The second starts at 17, past the 7-character separator, and its length of
            // 30 - 10 - 8 = 12 leaves out the last parenthesis.
            parts_.push_back(Compile(clause.substr(1, mid - 1)));
            parts_.push_back(Compile(clause.substr(mid + 7, clause.size() - mid - 8)));
        } else {
            parts_.push_back(Compile(clause));
        }
    }
    // The parts are joined by AND, so the first one that fails decides. The result means something
    // only while ok is true.
    bool Matches(const Row& row) const {
        for (const Part& p : parts_) {
            const int64_t v = p.key ? row.id : row.attr;
            bool m = false;
            switch (p.op) {
                case Op::kIn: m = p.list.count(v) != 0; break;
                case Op::kNotIn: m = p.list.count(v) == 0; break;
                case Op::kEq: m = v == p.value; break;
                case Op::kNe: m = v != p.value; break;
                case Op::kLt: m = v < p.value; break;
                case Op::kGt: m = v > p.value; break;
                case Op::kLe: m = v <= p.value; break;
                case Op::kGe: m = v >= p.value; break;
            }
            if (!m) return false;
        }
        return true;
    }
    bool ok = true;

private:
    enum class Op { kIn, kNotIn, kEq, kNe, kLt, kGt, kLe, kGe };
    struct Part {
        bool key = true;
        Op op = Op::kEq;
        int64_t value = 0;
        std::set<int64_t> list;
    };
    // An unknown column or operator clears ok and compiling goes on, so callers must look at ok
    // afterwards. Text that is no number where one is expected makes std::stoll throw instead.
    Part Compile(const std::string& c) {
        Part p;
        auto column = [&](const std::string& name) {
            if (name == t_.key) p.key = true;
            else if (name == t_.attr) p.key = false;
            else ok = false;
        };
        // The longer form must be tried first: " IN (" also occurs inside " NOT IN (", and would
        // leave "K NOT" as the column name.
        for (const char* in : {" NOT IN (", " IN ("}) {
            const std::size_t at = c.find(in);
            if (at == std::string::npos) continue;
            column(c.substr(0, at));
            const std::size_t len = std::string(in).size();
            if (c.back() != ')') ok = false;
            // For "CLASS IN (1,2)" at is 5 and len is 5, so the list is the 3 characters from 10,
            // "1,2".
            const std::string list = c.substr(at + len, c.size() - at - len - 1);
            std::size_t q = 0;
            // At the last number q becomes the list's size, so the next s lies one past it and the
            // loop ends. For "1,2" s runs 0, 2, 4.
            for (std::size_t s = 0; s <= list.size(); s = q + 1) {
                q = list.find(',', s);
                if (q == std::string::npos) q = list.size();
                p.list.insert(std::stoll(list.substr(s, q - s)));
            }
            p.op = in[1] == 'N' ? Op::kNotIn : Op::kIn;
            return p;
        }
        // The blanks around each operator keep " < " from matching inside " <= " or " <> ".
        static const std::pair<const char*, Op> ops[] = {{" <= ", Op::kLe}, {" >= ", Op::kGe}, {" <> ", Op::kNe},
                                                         {" = ", Op::kEq},  {" < ", Op::kLt},  {" > ", Op::kGt}};
        for (const auto& [op, kind] : ops) {
            const std::size_t at = c.find(op);
            if (at == std::string::npos) continue;
            column(c.substr(0, at));
            p.op = kind;
            p.value = std::stoll(c.substr(at + std::string(op).size()));
            return p;
        }
        ok = false;
        return p;
    }
    // Held by reference, so the table must outlive the evaluator.
    const Table& t_;
    std::vector<Part> parts_;
};

class FakeEnum final : public com::Object<IEnumIDs> {
public:
    explicit FakeEnum(std::shared_ptr<const std::vector<LONG>> ids) : ids_(std::move(ids)) {}
    HRESULT Next(LONG* id) override {
        // The end is reported by S_FALSE together with an id of -1, and again on each further
        // call, as the position no longer moves.
        if (at_ >= ids_->size()) {
            *id = -1;
            return S_FALSE;
        }
        *id = (*ids_)[at_++];
        return S_OK;
    }

private:
    std::shared_ptr<const std::vector<LONG>> ids_;
    std::size_t at_ = 0;
};

class FakeFilter final : public com::Object<ISOFilter, IGOFilter> {
public:
    explicit FakeFilter(bool spatial) : spatial_(spatial) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // One type plays both filter kinds; a filter that is not spatial has to refuse the
        // interface here, before the base would grant it.
        if (riid == IID_IGOFilter && !spatial_) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT put_WhereClause(BSTR clause) override {
        where_ = TextOf(clause);
        return S_OK;
    }
    HRESULT get_WhereClause(BSTR* clause) override {
        *clause = NewText(where_);
        return S_OK;
    }
    // Reads the other filter through its interface, so it need not be a FakeFilter. Only the
    // clause is taken over; whether this filter is spatial does not change.
    HRESULT CopyFrom(ISOFilter* other) override {
        BSTR w = nullptr;
        other->get_WhereClause(&w);
        where_ = TextOf(w);
        SysFreeString(w);
        ++copies;
        return S_OK;
    }
    std::string Where() const { return Narrow(where_); }
    int copies = 0;

private:
    bool spatial_;
    std::u16string where_;
};

// A null filter and a filter with an empty clause both give "", so the logged clauses do not tell
// them apart.
inline std::string WhereOf(ISOFilter* f) {
    if (!f) return std::string();
    BSTR w = nullptr;
    f->get_WhereClause(&w);
    const std::string s = Narrow(TextOf(w));
    SysFreeString(w);
    return s;
}

// Registers the two filter classes in the process's class table.
inline void RegisterFilterClasses() {
    // The static initialiser runs once per process. Later calls do nothing, even if a class has
    // been unregistered in between.
    static const bool done = [] {
        com::RegisterClass(CLSID_SOFilter, u"", [](IUnknown** out) {
            *out = (new FakeFilter(false))->Identity();
            return S_OK;
        });
        com::RegisterClass(CLSID_GOFilter, u"", [](IUnknown** out) {
            *out = (new FakeFilter(true))->Identity();
            return S_OK;
        });
        return true;
    }();
    (void)done;
}

class FakeClass;

class FakeIDSet final : public com::Object<IIDSet> {
public:
    HRESULT SetOption(LONG option) override {
        options.push_back(option);
        return S_OK;
    }
    // The ids that fit whole into maxChars characters, as the product's set gives them.
    HRESULT get_IDText(LONG maxChars, BSTR* text) override {
        std::string s;
        for (LONG id : ids) {
            std::string next = (s.empty() ? "" : ",") + std::to_string(id);
            // Stops at the first id that does not fit, so the text holds a leading run of the ids.
            // For 12, 345, 6 a limit of 6 gives "12,345"; a limit of 5 gives "12", although "12,6"
            // would fit.
            if (static_cast<LONG>(s.size() + next.size()) > maxChars) break;
            s += next;
        }
        *text = NewText(Wide(s));
        return S_OK;
    }
    HRESULT get_Enumerator(IEnumIDs** out) override {
        ++enumerators;
        // Success with a null enumerator is a separate case from failure, and callers have to
        // check the pointer as well as the result.
        if (noEnumerator) {
            *out = nullptr;
            return S_OK;
        }
        // One copy per change of the set, shared by its enumerators.
        if (!snapshot_ || *snapshot_ != ids) snapshot_ = std::make_shared<const std::vector<LONG>>(ids);
        *out = new FakeEnum(snapshot_);
        return S_OK;
    }
    HRESULT get_Count(LONG* count) override {
        *count = static_cast<LONG>(ids.size());
        return S_OK;
    }
    HRESULT AddID(LONG id, LONG* result) override {
        if (held_.size() != ids.size()) held_ = std::set<LONG>(ids.begin(), ids.end());  // ids changed outside
        // A duplicate is dropped but still reported as S_OK; ids keeps the order in which ids
        // first arrived.
        if (held_.insert(id).second) ids.push_back(id);
        if (result) *result = 0;
        return S_OK;
    }
    // Defined after FakeClass, because the body needs that type to be complete.
    HRESULT AddFromClass(ISurveyClass* cls, ISOFilter* filter) override;

    std::vector<LONG> ids;
    std::vector<LONG> options;
    int enumerators = 0;
    bool noEnumerator = false;

private:
    // Replaced, never edited, when the ids change, so an enumerator handed out earlier goes on
    // over the ids it started with.
    std::shared_ptr<const std::vector<LONG>> snapshot_;
    // The same ids as a sorted set, for finding duplicates without scanning the vector.
    std::set<LONG> held_;
};

class FakeDataset final : public com::Object<ISurveyDataset> {
public:
    HRESULT get_Workspace(IUnknown** out) override {
        *out = _com_ptr_t<IUnknown>(workspace).Detach();
        return S_OK;
    }
    _com_ptr_t<IUnknown> workspace;
    HRESULT CreateIDSet(IIDSet** set) override {
        ++created;
        *set = new FakeIDSet();
        return S_OK;
    }
    int created = 0;
};

class FakeField final : public com::Object<ISurveyField> {
public:
    explicit FakeField(std::string name) : name_(std::move(name)) {}
    HRESULT get_Name(BSTR* name) override {
        *name = NewText(Wide(name_));
        return S_OK;
    }

private:
    std::string name_;
};

class FakeFields final : public com::Object<ISurveyFields> {
public:
    explicit FakeFields(std::vector<std::string> names) : names_(std::move(names)) {}
    HRESULT get_Field(LONG index, ISurveyField** field) override {
        if (index < 0 || static_cast<std::size_t>(index) >= names_.size()) return E_INVALIDARG;
        *field = new FakeField(names_[static_cast<std::size_t>(index)]);
        return S_OK;
    }

private:
    std::vector<std::string> names_;
};

class FakeObject final : public com::Object<ISurveyObject> {
public:
    FakeObject(ISurveyClass* cls, LONG id) : cls_(cls), id_(id) {}
    HRESULT get_Class(ISurveyClass** cls) override {
        *cls = cls_;
        if (cls_) cls_->AddRef();
        return S_OK;
    }
    HRESULT get_ID(LONG* id) override {
        *id = id_;
        return S_OK;
    }
    HRESULT get_IsNew(VARIANT_BOOL* v) override {
        *v = isNew ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_IsDeleted(VARIANT_BOOL* v) override {
        *v = isDeleted ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Survey(IUnknown** s) override {
        *s = _com_ptr_t<IUnknown>(survey).Detach();
        return S_OK;
    }
    // The flag is written even when readOnlyAnswer is a failure, so a test can combine either flag
    // with any result.
    HRESULT get_IsReadOnly(VARIANT_BOOL* v) override {
        *v = readOnly ? VARIANT_TRUE : VARIANT_FALSE;
        return readOnlyAnswer;
    }
    bool isNew = false;
    bool isDeleted = false;
    bool readOnly = false;
    HRESULT readOnlyAnswer = S_OK;
    _com_ptr_t<IUnknown> survey;

private:
    _com_ptr_t<ISurveyClass> cls_;
    LONG id_;
};

class FakeCursor final : public com::Object<ISurveyObjects> {
public:
    explicit FakeCursor(std::vector<_com_ptr_t<ISurveyObject>> objects) : objects_(std::move(objects)) {}
    // Each object goes out with a reference of its own, while the cursor keeps its reference until
    // it is destroyed. The end is null with S_FALSE.
    HRESULT Next(ISurveyObject** object) override {
        if (at_ >= objects_.size()) {
            *object = nullptr;
            return S_FALSE;
        }
        *object = _com_ptr_t<ISurveyObject>(objects_[at_++]).Detach();
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<ISurveyObject>> objects_;
    std::size_t at_ = 0;
};

class FakeClass final : public com::Object<ISurveyClass, ISurveyClassSchema> {
public:
    // Attach takes over the new dataset's first reference; plain assignment would add one that
    // nobody releases.
    explicit FakeClass(Table table) : table(std::move(table)) { dataset_.Attach(new FakeDataset()); }
    HRESULT get_Name(BSTR* text) override {
        *text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        return S_OK;
    }
    std::u16string name;
    HRESULT get_Dataset(ISurveyDataset** dataset) override {
        *dataset = _com_ptr_t<ISurveyDataset>(dataset_).Detach();
        return S_OK;
    }
    HRESULT get_ObjectClassID(LONG* id) override {
        *id = classId;
        return S_OK;
    }
    // An id that is not found gives null with S_OK, so callers must test the pointer. When exists
    // is set it decides alone and the table is not looked at.
    HRESULT GetObjectByID(LONG id, ISurveyObject** object) override {
        ++calls.getObject;
        *object = nullptr;
        if (exists) {
            if (exists(id)) *object = MakeObject(id);
            return S_OK;
        }
        for (const Row& r : table.rows)
            if (r.id == id) *object = MakeObject(id);
        return S_OK;
    }
    HRESULT Search(ISOFilter* filter, VARIANT_BOOL, ISurveyObjects** cursor) override {
        ++calls.searches;
        const std::string where = WhereOf(filter);
        calls.searchClauses.push_back(where);
        std::vector<_com_ptr_t<ISurveyObject>> found;
        for (LONG id : Select(where)) {
            _com_ptr_t<ISurveyObject> o;
            // Takes over the object's first reference. The vector's copy adds another, and o
            // releases the first at the end of the pass, leaving the vector as owner.
            o.Attach(MakeObject(id));
            found.push_back(o);
        }
        *cursor = new FakeCursor(std::move(found));
        return S_OK;
    }
    // The attribute column is field 0 and the key is field 1. get_KeyFieldIndex answers 1 to
    // match, so the two have to change together.
    HRESULT get_Fields(ISurveyFields** fields) override {
        *fields = new FakeFields({table.attr, table.key});
        return S_OK;
    }
    HRESULT get_KeyFieldIndex(LONG, LONG* index) override {
        *index = 1;
        return S_OK;
    }
    // The ids of the rows a clause selects, in table order; a clause of
    // another form fails the test run loudly.
    std::vector<LONG> Select(const std::string& where) const {
        // A backend receives the clause text as it is. The evaluator is bypassed, so nothing is
        // added to malformed in this case.
        if (backend) return backend(where);
        ClauseEvaluator ev(table, where);
        std::vector<LONG> ids;
        if (!ev.ok) {
            malformed.push_back(where);
            return ids;
        }
        for (const Row& r : table.rows)
            if (ev.Matches(r)) ids.push_back(r.id);
        return ids;
    }

    Table table;
    Calls calls;
    LONG classId = 0;
    // Set: the rows live elsewhere (a database): the ids a clause selects,
    // and whether an id is there.
    std::function<std::vector<LONG>(const std::string& where)> backend;
    std::function<bool(LONG id)> exists;
    // Select returns no ids for a clause listed here, just as for one that matches no row; this
    // list tells the two apart. It is mutable because Select is const.
    mutable std::vector<std::string> malformed;
    // The objects that answer read-only, and what objects made from now on
    // answer when asked.
    std::set<LONG> readOnlyIds;
    HRESULT readOnlyAnswer = S_OK;
    // The survey of the objects made from now on.
    _com_ptr_t<IUnknown> survey;
    // The cast holds because the constructor puts a FakeDataset there and nothing replaces it. The
    // pointer is borrowed: it carries no reference for the caller.
    FakeDataset* Dataset() const { return static_cast<FakeDataset*>(dataset_.GetInterfacePtr()); }

private:
    // The settings are copied into the object now, so later changes to readOnlyIds or survey do
    // not reach it. The object holds a reference to this class and keeps it alive.
    FakeObject* MakeObject(LONG id) {
        auto* o = new FakeObject(this, id);
        o->readOnly = readOnlyIds.count(id) != 0;
        o->readOnlyAnswer = readOnlyAnswer;
        o->survey = survey;
        return o;
    }
    _com_ptr_t<ISurveyDataset> dataset_;
};

inline HRESULT FakeIDSet::AddFromClass(ISurveyClass* cls, ISOFilter* filter) {
    // The class passed in must be a FakeClass, since the cast is not checked at run time.
    auto* fake = static_cast<FakeClass*>(cls);
    const std::string where = WhereOf(filter);
    fake->calls.fillClauses.push_back(where);
    // Going through AddID skips ids the set already holds, so several fills form a union.
    for (LONG id : fake->Select(where)) AddID(id, nullptr);
    return S_OK;
}

inline _com_ptr_t<IIDSet> MakeIDSet(const std::vector<LONG>& ids) {
    auto* set = new FakeIDSet();
    // Written directly, with order and duplicates kept as given, and without the set's own
    // duplicate check.
    set->ids = ids;
    _com_ptr_t<IIDSet> p;
    p.Attach(set);
    return p;
}

inline _com_ptr_t<ISOFilter> MakeFilter(const std::string& where, bool spatial = false) {
    auto* f = new FakeFilter(spatial);
    BSTR w = NewText(Wide(where));
    f->put_WhereClause(w);
    // The filter keeps its own copy of the text, so the BSTR is freed here.
    SysFreeString(w);
    _com_ptr_t<ISOFilter> p;
    p.Attach(f);
    return p;
}

// Works only on a FakeIDSet, and returns a copy that later changes to the set do not affect.
inline std::vector<LONG> IDsOf(IIDSet* set) { return static_cast<FakeIDSet*>(set)->ids; }

}  // namespace survey::fakes
