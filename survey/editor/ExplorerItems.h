// Explorer items: the entries of the navigation history. A SingleObjectItem
// holds one survey object; a MultiObjectItem evaluates a multi-object
// definition into groups of ids and serves windows of objects, fetched a
// chunk at a time with id-list queries.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "survey/editor/ResultSets.h"
#include "survey/editor/Tessaly.h"

namespace survey {

// One record of ExplorerItem::GetObjects.
struct ObjectData {
    _com_ptr_t<ISurveyClass> cls;
    LONG id = -1;
    _com_ptr_t<ISurveyObject> object;
    std::u16string name;
};

// The longest id list one query of a chunk carries, in characters.
inline constexpr std::size_t kChunkQueryChars = 2200;

class ExplorerItem {
public:
    ExplorerItem();
    virtual ~ExplorerItem() = default;
    ExplorerItem(const ExplorerItem&) = delete;
    ExplorerItem& operator=(const ExplorerItem&) = delete;

    virtual LONG GetKind() = 0;
    virtual HRESULT Init(const std::u16string& name, IResultSetDef* definition, LONG viewKind) = 0;
    virtual HRESULT CreateResultSetDef(IResultSetDef** out) = 0;
    virtual int IsProvisional() = 0;
    virtual HRESULT Load() = 0;
    virtual HRESULT Unload() = 0;
    virtual HRESULT Reload() = 0;
    virtual int IsAtFirst() = 0;
    virtual int IsAtLast() = 0;
    virtual HRESULT SetCurrentIndex(LONG index) = 0;
    virtual LONG GetCount() = 0;
    virtual HRESULT GetCurrentObject(ISurveyObject** out) = 0;
    virtual HRESULT GetCurrentGroupName(BSTR* out) = 0;
    // records holds *count elements; *count becomes the number filled.
    virtual HRESULT GetObjects(LONG first, LONG* count, ObjectData* records) = 0;
    virtual LONG GetGroupCount() = 0;
    virtual HRESULT GetGroup(LONG index, BSTR* name, ISurveyClass** cls, IIDSet** ids) = 0;

    LONG GetViewKind() const { return viewKind_; }
    LONG GetCurrentIndex() const { return current_; }
    LONG GetId() const { return id_; }
    bool IsLoaded() const { return loaded_; }
    // A copy of the name; null when the item has none.
    HRESULT GetName(BSTR* out) const;

protected:
    bool loaded_ = false;
    LONG current_ = -1;
    std::u16string name_;
    LONG viewKind_ = 1;
    LONG id_;
};

class SingleObjectItem final : public ExplorerItem {
public:
    LONG GetKind() override { return 0; }
    HRESULT Init(const std::u16string& name, IResultSetDef* definition, LONG viewKind) override;
    HRESULT CreateResultSetDef(IResultSetDef** out) override;
    int IsProvisional() override;
    HRESULT Load() override;
    HRESULT Unload() override;
    HRESULT Reload() override;
    int IsAtFirst() override { return 1; }
    int IsAtLast() override { return 1; }
    HRESULT SetCurrentIndex(LONG) override { return loaded_ ? S_OK : E_FAIL; }
    LONG GetCount() override { return loaded_ && object_ ? 1 : 0; }
    HRESULT GetCurrentObject(ISurveyObject** out) override;
    HRESULT GetCurrentGroupName(BSTR* out) override;
    HRESULT GetObjects(LONG first, LONG* count, ObjectData* records) override;
    LONG GetGroupCount() override;
    HRESULT GetGroup(LONG index, BSTR* name, ISurveyClass** cls, IIDSet** ids) override;

private:
    std::u16string definitionName_;
    LONG objectId_ = -1;
    _com_ptr_t<ISurveyObject> object_;
    _com_ptr_t<ISurveyClass> cls_;
};

class MultiObjectItem final : public ExplorerItem {
public:
    struct IDSetInfo {
        std::u16string name;
        _com_ptr_t<ISurveyClass> cls;
        _com_ptr_t<IIDSet> ids;
        LONG count = 0;
    };
    struct ObjectChunk {
        std::map<LONG, _com_ptr_t<ISurveyObject>> objects;
        bool loaded = false;
        std::u16string name;
        _com_ptr_t<ISurveyClass> cls;
    };

    LONG GetKind() override { return 1; }
    HRESULT Init(const std::u16string& name, IResultSetDef* definition, LONG viewKind) override;
    HRESULT CreateResultSetDef(IResultSetDef** out) override;
    int IsProvisional() override { return 0; }
    HRESULT Load() override;
    HRESULT Unload() override;
    HRESULT Reload() override;
    int IsAtFirst() override { return current_ <= 0; }
    int IsAtLast() override { return current_ >= total_ - 1; }
    HRESULT SetCurrentIndex(LONG index) override;
    LONG GetCount() override { return loaded_ ? total_ : 0; }
    HRESULT GetCurrentObject(ISurveyObject** out) override;
    HRESULT GetCurrentGroupName(BSTR* out) override;
    HRESULT GetObjects(LONG first, LONG* count, ObjectData* records) override;
    LONG GetGroupCount() override;
    HRESULT GetGroup(LONG index, BSTR* name, ISurveyClass** cls, IIDSet** ids) override;
    LONG GetGroupObjectCount(LONG index);

    // The filter that selects an entry's objects: null (every object), the
    // entry's own filter, or a new one whose where clause adds the key's
    // IN list of the IDSet's ids (every id, as the set enumerates them).
    static HRESULT BuildObjectFilter(ISurveyClass* cls, ISOFilter* filter, IIDSet* ids, VARIANT_BOOL exclude,
                                     ISOFilter** out);
    // The where clause of that filter for the given parts.
    static std::u16string BuildWhereClause(const std::u16string& where, const std::u16string& key,
                                           const std::vector<LONG>& ids, bool exclude);
    static HRESULT GetKeyFieldName(ISurveyClass* cls, std::u16string& key);
    // The id lists of one chunk's queries: ascending ids, each list short
    // enough for one query.
    static std::vector<std::u16string> ChunkIdLists(const std::map<LONG, _com_ptr_t<ISurveyObject>>& objects);

    LONG WindowStart() const { return windowStart_; }
    LONG WindowSize() const { return windowSize_; }
    LONG GetWindowCount() const;

private:
    std::vector<IDSetInfo*> Groups();
    void ClearGroups();
    HRESULT LoadChunk(ObjectChunk& chunk);
    HRESULT FindGroupOf(LONG index, IDSetInfo** group, LONG* k);

    VARIANT_BOOL merge_ = VARIANT_TRUE;
    std::vector<ResultSetDefEntry> entries_;
    std::map<ISurveyClass*, IDSetInfo> byClass_;
    std::vector<IDSetInfo> inOrder_;
    LONG windowStart_ = 0;
    LONG windowSize_ = 200;
    std::vector<ObjectChunk> chunks_;
    LONG total_ = 0;
    _com_ptr_t<ISurveyObject> currentObject_;
    _com_ptr_t<ISurveyClass> rememberedClass_;
    LONG rememberedId_ = -1;
};

}  // namespace survey
