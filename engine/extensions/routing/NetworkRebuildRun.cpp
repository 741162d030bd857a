#include "engine/extensions/routing/NetworkRebuildRun.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/OneWayTimeDomainsExtractor.h"
#include "engine/extensions/routing/SignpostsExtractor.h"
#include "engine/extensions/routing/TimeZonesExtractor.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

namespace {

void PassOnCancel(dda::IDDAProgressDialog* dialog) {
    auto* tracker = dynamic_cast<dda::IDDATrackCancel*>(dialog);
    if (tracker && !tracker->Continue()) tracker->OnCancel();
}

const netcfg::STimeDomainDef* FindTimeDomain(const std::vector<netcfg::STimeDomainDef>& domains,
                                             const char16_t* attribute) {
    for (const netcfg::STimeDomainDef& d : domains)
        if (netcfg::EqualsNoCase(d.attribute, attribute)) return &d;
    return nullptr;
}

}  // namespace

void CNetworkRebuildRun::ExtractTurns(const std::u16string& service, netcfg::CRoutingBuildSettings& settings,
                                      dda::IDDAProgressDialog* dialog) {
    netcfg::CNetworkDescriptor descriptor;
    descriptor.Load(service.c_str());
    STurnsContext context;
    context.map = m_map;
    context.dialog = dialog;
    context.service = service;
    context.temp = &m_temp;
    context.turnFeatures = m_turnFeatures;
    int lowest = -1;
    for (int l = 0; l < descriptor.GetLevelCount(); ++l)
        if (lowest < 0 || descriptor.GetLevelOrder(l) < descriptor.GetLevelOrder(lowest)) lowest = l;
    LPCWSTR level = nullptr;
    if (lowest >= 0 && descriptor.GetLevelName(lowest, &level) && level) context.level0 = level;
    const std::vector<netcfg::STimeDomainDef> domains = settings.GetTimeDomains();
    if (const netcfg::STimeDomainDef* d = FindTimeDomain(domains, u"TurnRestriction")) context.timeDomainHref = d->path;
    CTurnsExtractor extractor(context);
    if (!extractor.Run()) AfxThrowNotSupportedException();
    PassOnCancel(dialog);
    if (context.turnTable.empty()) return;
    if (!settings.SetTurnsTable(context.turnTable, {u"ID", u"SEQN", u"STREETID", u"DIR"})) AfxThrowNotSupportedException();
    if (!context.timeDomainTable.empty() &&
        !settings.SetTurnTimeDomain(context.timeDomainTable, {u"ID", u"SEQN", u"TDOMAIN", u"VALUE"}))
        AfxThrowNotSupportedException();
}

void CNetworkRebuildRun::ExtractSignposts(const std::u16string& service, netcfg::CDrivingDirectionsSettings& directions,
                                          dda::IDDAProgressDialog* dialog) {
    if (dialog) {
        CExtractProgress(dialog).SetText(1221);
        if (dda::IDDAProgressBar* bar = dialog->GetProgressBar()) {
            bar->Show(true);
            bar->Release();
        }
    }
    const std::u16string href = directions.SignpostsHref();
    if (href.empty()) return;
    const std::u16string t = ServiceRelative(service, href);
    const std::u16string q = ext::FolderPart(t) + ext::FileTitle(t) + u"Q" + ext::FileExtension(t);
    if (!ext::FileExists(t) && !ext::FileExists(q)) return;
    const std::u16string s = m_temp.NewPath(u"signposts", u".dbf"), g = m_temp.NewPath(u"segments", u".dbf");
    if (s.empty() || g.empty()) AfxThrowNotSupportedException();
    CSignpostsExtractor extractor(m_map);
    if (!extractor.Run(t, q, s, g, dialog)) {
        DeleteTableFile(s);
        DeleteTableFile(g);
        ThrowIMException(-16, t.c_str(), u"the signposts do not read");
    }
    PassOnCancel(dialog);
    if (CountDbfRecords(s) < 1) {
        DeleteTableFile(s);
        DeleteTableFile(g);
        return;
    }
    netcfg::SSignpostSettings signposts;
    signposts.signsTable = s;
    signposts.signsFields = {u"ID", u"SEQ_NUM", u"TYPE", u"TEXT", u"LNG", u"DIR", u"TOWARD_TYP"};
    signposts.segmentsTable = g;
    signposts.segmentsFields = {u"ID", u"SEQ_NUM", u"SEG_ID"};
    signposts.objectIdField = u"ObjectID";
    if (!directions.SetSignposts(signposts)) AfxThrowNotSupportedException();
}

void CNetworkRebuildRun::ExtractOneWayTimeDomains(const std::u16string& service,
                                                  netcfg::CRoutingBuildSettings& settings,
                                                  dda::IDDAProgressDialog* dialog) {
    const std::vector<netcfg::STimeDomainDef> domains = settings.GetTimeDomains();
    const netcfg::STimeDomainDef* domain = FindTimeDomain(domains, u"oneway");
    if (!domain) return;
    OneWaysTD::SContext context;
    context.map = m_map;
    context.href = domain->path;
    context.dialog = dialog;
    context.service = service;
    context.temp = &m_temp;
    const std::u16string& opened = settings.Text(netcfg::kOneWayOpened);
    const std::u16string& tf = settings.Text(netcfg::kOneWayToFrom);
    const std::u16string& ft = settings.Text(netcfg::kOneWayFromTo);
    const std::u16string& closed = settings.Text(netcfg::kOneWayClosed);
    context.values = {opened, tf, ft, closed, opened, ft, tf, closed};
    OneWaysTD::COneWaysTimeDomainsExtractor extractor(context);
    if (!extractor.Run()) ThrowIMException(-16, service.c_str(), u"the one-way time domains do not read");
    PassOnCancel(dialog);
    if (!context.output.empty() &&
        !settings.SetOneWayTimeDomain(context.output, {u"ID", u"SEQN", u"TDOMAIN", u"VALUE"}))
        AfxThrowNotSupportedException();
}

void CNetworkRebuildRun::ExtractTimeZones(const std::u16string& service, netcfg::CRoutingBuildSettings& settings,
                                          dda::IDDAProgressDialog* dialog) {
    netcfg::CNetworkDescriptor descriptor;
    descriptor.Load(service.c_str());
    std::u16string z;
    for (int i = 0; i < descriptor.GetTableCount(); ++i) {
        LPCWSTR id = nullptr, path = nullptr;
        descriptor.GetTable(i, &id, &path);
        if (id && path && netcfg::EqualsNoCase(id, u"timezones")) {
            z = ServiceRelative(service, path);
            break;
        }
    }
    if (z.empty() || !ext::FileExists(z)) return;
    STimeZonesContext context;
    context.map = m_map;
    context.dialog = dialog;
    context.service = service;
    context.timeZoneTable = z;
    context.networkSource = ext::FolderPart(service) + ext::FileTitle(service) + u".kvo";
    context.temp = &m_temp;
    CTimeZonesExtractor extractor(context);
    if (!extractor.Run()) ThrowIMException(-16, z.c_str(), u"the time zones do not read");
    PassOnCancel(dialog);
    if (context.edgeZoneTable.empty() || context.zoneTable.empty()) return;
    const std::u16string href = settings.Text(netcfg::kZoneTable);
    if (!settings.SetStringTriple(context.edgeZoneTable, context.zoneTable, href)) ThrowIMException(-16);
}

bool CNetworkRebuildRun::DeleteTemporaryFiles(const netcfg::CRoutingBuildSettings* settings,
                                              const netcfg::CDrivingDirectionsSettings* directions) {
    bool all = true;
    // Only tables of the run's own folder: a registration never names an
    // input.
    const std::u16string folder = m_temp.Folder();
    auto remove = [&](const std::u16string& path) {
        if (path.empty() || folder.empty() || path.compare(0, folder.size(), folder) != 0) return;
        all = DeleteTableFile(path) && all;
        if (ext::SameText(ext::FileExtension(path), u".kvo"))
            DeleteTableFile(ext::FolderPart(path) + ext::FileTitle(path) + u".kvi");
    };
    try {
        if (settings) remove(settings->Text(netcfg::kTurnsTable));
        netcfg::SSignpostSettings signposts;
        if (directions && directions->GetSignposts(signposts)) {
            remove(signposts.signsTable);
            remove(signposts.segmentsTable);
        }
        if (settings) {
            remove(settings->Text(netcfg::kTurnTimeTable));
            remove(settings->Text(netcfg::kOneWayTimeTable));
            remove(settings->Text(netcfg::kZoneFile1));
            remove(settings->Text(netcfg::kZoneFile2));
        }
    } catch (...) {
        all = false;
    }
    // Whatever was written and not registered goes with the folder.
    return m_temp.Remove() && all;
}

}  // namespace routingext
