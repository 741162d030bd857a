// CRoutingIndexRebuilder: the task that the routing extension adds to the
// project. Run after the extraction tasks, it rebuilds the network of every
// routing service from the extracted copy of the service's network source
// (the ".kvo" beside the ".rs"), with the object-id map of that extraction.
// Services whose extracted table is missing are named in one warning.
//
// Every service lies in one folder (the first one added). Paths are kept to
// 260 characters: a longer one is refused with the path named.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/extensions/Messages.h"
#include "engine/extensions/TaskBase.h"
#include "engine/extensions/TaskBreaker.h"
#include "engine/extensions/dda/DDA.h"
#include "engine/extensions/routing/ExtractedOIDsMap.h"

namespace routingext {

// Engine message codes of the routing rebuild (host identifiers in
// engine/extensions/MessageCodeTable.inc).
inline constexpr int kCodeTablesNotExtracted = 259;  // "%s": extracted tables missing
inline constexpr int kCodeRebuildFailed = 269;
inline constexpr int kCodeNoBuildParameters = 2021;
inline constexpr int kCodeRoutingTaskName = 3039;    // "Routing Index Extractor"

// The rebuild of one service: map, extracted table, service, tracker part;
// non-zero when the network was built.
using NetworkRebuildFn = std::function<int(const CMyUnkPtr<CDDAExtractedOIDsMap>& map, const std::u16string& extracted,
                                           const std::u16string& service, dda::IDDAProgressDialog* dialog)>;

class CRoutingIndexRebuilder final : public ext::CTaskBase {
public:
    static constexpr const WCHAR* kTypeName = u"RSXExtractor";
    static constexpr int kPriority = -20;
    static constexpr std::size_t kMaxPath = 260;

    // The display name is the lookup's text of code 3039 when it has one.
    explicit CRoutingIndexRebuilder(const CMyUnkPtr<ext::CGetCodeRtImpl>& lookup);
    ~CRoutingIndexRebuilder() override;
    CRoutingIndexRebuilder(const CRoutingIndexRebuilder&) = delete;
    CRoutingIndexRebuilder& operator=(const CRoutingIndexRebuilder&) = delete;

    const WCHAR* GetTypeName() override { return kTypeName; }
    // Status 3 built, 2 built with warnings (tables not extracted), 1 failed
    // (always with a message when the task has a message lookup).
    void Run(dda::IDDATrackCancel* tracker) override;

    // Holds the project's property set (one reference; null allowed).
    void SetProperties(dda::IDDAPropertySet* properties);
    // Appends the service ("/" turned into "\") and its network source
    // unless present (ignoring case). False for a service in another folder
    // than the first, or a path over 260 characters; *cause says why.
    bool AddRoutingService(const std::u16string& service, std::u16string* cause = nullptr);
    // False when the index is not below the number of network sources.
    bool SetOIDsMap(int index, const CMyUnkPtr<CDDAExtractedOIDsMap>& map);
    bool SetOutput(const std::u16string& folder, const std::u16string& prefix, const std::u16string& suffix);
    int GetServiceCount() const { return static_cast<int>(m_services.size()); }
    int GetSourceCount() const { return static_cast<int>(m_sources.size()); }
    const WCHAR* GetServicePath(int i) const;
    const WCHAR* GetSourcePath(int i) const;
    // The path with its extension replaced by ".kvo"; false when the result
    // passes 260 characters.
    static bool MakeNetworkSourcePath(const std::u16string& path, std::u16string& out);
    // The map of the first network source equal to path (ignoring case).
    bool FindOIDsMap(const std::u16string& path, CMyUnkPtr<CDDAExtractedOIDsMap>& out) const;
    // The rebuild of one service (the network rebuild run by default).
    void SetNetworkRebuild(NetworkRebuildFn run) { m_run = std::move(run); }

private:
    bool Rebuild(dda::IDDAProgressDialog* dialog);
    // The network of s built beside the table its extraction staged under
    // stagedBase, then the table and network installed over the older ones
    // at x together; false (the older ones as they were) otherwise.
    bool RebuildStaged(const CMyUnkPtr<CDDAExtractedOIDsMap>& map, const std::u16string& stagedBase,
                       const std::u16string& x, const std::u16string& s, dda::IDDAProgressDialog* dialog);
    void PostMessage(int level, int code, const std::u16string* argument = nullptr);
    void PostNote(int level, const std::u16string& text);
    std::u16string CodeText(int code) const;

    std::vector<std::u16string> m_sources, m_services;
    std::vector<CMyUnkPtr<CDDAExtractedOIDsMap>> m_maps;
    std::u16string m_serviceFolder;
    std::u16string m_outputFolder, m_prefix, m_suffix;
    dda::IDDAPropertySet* m_properties = nullptr;
    CMyUnkPtr<ext::CGetCodeRtImpl> m_lookup;
    ext::CTaskBreaker m_breaker;
    NetworkRebuildFn m_run;
};

// The run each service gets unless the task is given another: the network
// rebuild run (NetworkRebuildRun.h).
int RunNetworkRebuild(const CMyUnkPtr<CDDAExtractedOIDsMap>& map, const std::u16string& extracted,
                      const std::u16string& service, dda::IDDAProgressDialog* dialog);

}  // namespace routingext
