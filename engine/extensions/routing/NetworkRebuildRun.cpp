/*
 * Runs one rebuild from the loaded service settings to the finished build and clears up its
 * temporary tables whatever the outcome. Run loads the build and directions settings, reads the
 * extracted table's object ids, then lets four extraction steps write side tables and register
 * their paths in those settings, which the build task reads last. The ids have to be read first
 * because the turn, signpost and one-way steps draw on m_objectIds. Failures travel as exceptions
 * up to Run, which turns them into the result 0. The steps merely pass a cancel on; Run itself
 * stops before the build.
 */
#include "engine/extensions/routing/NetworkRebuildRun.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/Messages.h"
#include "engine/extensions/routing/KvoTableReader.h"
#include "engine/extensions/routing/OneWayTimeDomainsExtractor.h"
#include "engine/extensions/routing/ProgressObjects.h"
#include "engine/extensions/routing/RebuildLog.h"
#include "engine/extensions/routing/RoutingIndexRebuilder.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/extensions/routing/SignpostsExtractor.h"
#include "engine/extensions/routing/TimeZonesExtractor.h"
#include "engine/extensions/routing/TurnFileSource.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/task/NetworkBuildTask.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

namespace {

// A null dialog, or one that is no IDDATrackCancel, gives a null tracker and nothing happens. The
// call does not end the caller's step: what was extracted so far can still be registered, and Run
// asks Continue again before the build.
void PassOnCancel(dda::IDDAProgressDialog* dialog) {
    auto* tracker = dynamic_cast<dda::IDDATrackCancel*>(dialog);
    if (tracker && !tracker->Continue()) tracker->OnCancel();
}

// Returns the first match or null. The pointer goes into the vector passed in, so the callers keep
// their copy of the domains in a local that outlives it.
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
    context.objectIds = m_objectIds;
    // Finds the index of the level with the smallest order; -1 marks that there is no candidate
    // yet. Orders 3, 1, 2 give index 1, equal orders keep the earlier index, and a service without
    // levels leaves context.level0 unset.
    int lowest = -1;
    for (int l = 0; l < descriptor.GetLevelCount(); ++l)
        if (lowest < 0 || descriptor.GetLevelOrder(l) < descriptor.GetLevelOrder(lowest)) lowest = l;
    LPCWSTR level = nullptr;
    if (lowest >= 0 && descriptor.GetLevelName(lowest, &level) && level) context.level0 = level;
    const std::vector<netcfg::STimeDomainDef> domains = settings.GetTimeDomains();
    // The href has to be set before the turn-file test below, which reads it: with a
    // TurnRestriction domain the turn file stays unused.
    if (const netcfg::STimeDomainDef* d = FindTimeDomain(domains, u"TurnRestriction")) context.timeDomainHref = d->path;
    // A source without turn features (a Kvo table): the turns the service's
    // network holds only in its turn file. Their periods are not kept
    // there, so a service with turn periods goes without them rather than
    // have a timed turn banned at all times.
    CTurnFileSource turnFile;
    if (!context.turnFeatures && context.timeDomainHref.empty()) {
        turnFile.Load(service);
        context.turnFeatures = &turnFile;
    }
    // The extractor hands its tables back through context, so turnTable and timeDomainTable are
    // looked at only after Run. turnFile is declared outside the if because context may point to
    // it all this time.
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
        // GetProgressBar hands out a counted pointer, hence the Release after use.
        if (dda::IDDAProgressBar* bar = dialog->GetProgressBar()) {
            bar->Show(true);
            bar->Release();
        }
    }
    const std::u16string href = directions.SignpostsHref();
    if (href.empty()) return;
    const std::u16string t = ServiceRelative(service, href);
    // The build names the segment table with a lower-case "q": the file
    // system may tell the two apart.
    std::u16string q = ext::FolderPart(t) + ext::FileTitle(t) + u"Q" + ext::FileExtension(t);
    // For signposts.dbf the first choice is signpostsQ.dbf; signpostsq.dbf is taken only when that
    // is absent and the lower-case file exists. With neither present q keeps the upper-case name.
    if (const std::u16string lower = ext::FolderPart(t) + ext::FileTitle(t) + u"q" + ext::FileExtension(t);
        !ext::FileExists(q) && ext::FileExists(lower))
        q = lower;
    // The step ends quietly only when both tables are absent; one alone still goes to the
    // extractor.
    if (!ext::FileExists(t) && !ext::FileExists(q)) return;
    const std::u16string s = m_temp.NewPath(u"signposts", u".dbf"), g = m_temp.NewPath(u"segments", u".dbf");
    if (s.empty() || g.empty()) AfxThrowNotSupportedException();
    CSignpostsExtractor extractor(m_map, m_objectIds);
    // Neither path is registered yet, so both files are deleted here before the exception leaves.
    // Once SetSignposts has taken them, DeleteTemporaryFiles finds them through the settings.
    if (!extractor.Run(t, q, s, g, dialog)) {
        DeleteTableFile(s);
        DeleteTableFile(g);
        ThrowIMException(-16, t.c_str(), u"the signposts do not read");
    }
    PassOnCancel(dialog);
    // The sign table decides for both: with 0 records the two files go and the directions settings
    // stay as they were, with 1 or more both are registered.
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
    // The build matches SEG_ID against this field of the streets.
    signposts.objectIdField = m_objectIdField;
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
    // Without an object-id field the rows are the ids, under the "ID" key.
    if (!m_objectIds.empty()) context.keyField = m_objectIdField;
    context.objectIds = m_objectIds;
    // The order in values is what counts, as the extractor uses a row's value as the index: code 1
    // yields the to-from text, code 5 the from-to text.
    const std::u16string& opened = settings.Text(netcfg::kOneWayOpened);
    const std::u16string& tf = settings.Text(netcfg::kOneWayToFrom);
    const std::u16string& ft = settings.Text(netcfg::kOneWayFromTo);
    const std::u16string& closed = settings.Text(netcfg::kOneWayClosed);
    // The codes of the build's edge periods: 0 closed, 3 opened, 1 and 2
    // the two directions (4 to 7 the same on a stored-reversed edge).
    context.values = {closed, tf, ft, opened, closed, ft, tf, opened};
    OneWaysTD::COneWaysTimeDomainsExtractor extractor(context);
    if (!extractor.Run()) ThrowIMException(-16, service.c_str(), u"the one-way time domains do not read");
    PassOnCancel(dialog);
    // The output stays empty when no record was written, and then nothing is registered. The key
    // column is listed under the same keyField that the extractor gave its dBASE field, so the two
    // names agree.
    if (!context.output.empty() &&
        !settings.SetOneWayTimeDomain(context.output, {context.keyField, u"SEQN", u"TDOMAIN", u"VALUE"}))
        AfxThrowNotSupportedException();
}

void CNetworkRebuildRun::ExtractTimeZones(const std::u16string& service, netcfg::CRoutingBuildSettings& settings,
                                          dda::IDDAProgressDialog* dialog) {
    netcfg::CNetworkDescriptor descriptor;
    descriptor.Load(service.c_str());
    std::u16string z;
    for (int i = 0; i < descriptor.GetTableCount(); ++i) {
        // Both pointers start as null in each round, so an entry that leaves either unset is
        // passed over and cannot reuse the previous one's text. The first usable timezones entry
        // wins.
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
    // For a service data\city.rs this names data\city.kvo, the table beside the service and not
    // the extracted copy.
    context.networkSource = ext::FolderPart(service) + ext::FileTitle(service) + u".kvo";
    context.temp = &m_temp;
    CTimeZonesExtractor extractor(context);
    if (!extractor.Run()) ThrowIMException(-16, z.c_str(), u"the time zones do not read");
    PassOnCancel(dialog);
    // The edge and zone tables are registered as a pair or not at all.
    if (context.edgeZoneTable.empty() || context.zoneTable.empty()) return;
    const std::u16string href = settings.Text(netcfg::kZoneTable);
    if (!settings.SetStringTriple(context.edgeZoneTable, context.zoneTable, href)) ThrowIMException(-16);
}

std::u16string CNetworkRebuildRun::ReadObjectIds(const std::u16string& x) {
    // Starts from the fallback, no ids and the name ObjectID, so an early return leaves nothing of
    // a table read before.
    m_objectIds.clear();
    m_objectIdField = u"ObjectID";
    std::u16string field;
    {
        // Opening without names takes every column, which is enough because only the name of the
        // object-id field is wanted. The inner block ends this reader before the second one opens
        // the same table.
        CExKVOReader table;
        if (table.Open(x, {})) field = table.OidField();
    }
    if (field.empty()) return m_objectIdField;
    // The values as the build reads them: it matches the turns' streets by
    // this field's text.
    netbuild::CSourceTableReader table;
    table.OpenAttributes(x);
    const int f = table.FindField(field);
    if (f < 0) ThrowIMException(-16, x.c_str(), u"the object-id field does not read");
    m_objectIds.reserve(table.GetCount());
    std::u16string text;
    // Entry r belongs to row r, so ids can be looked up by row number. One unreadable value ends
    // the reading, since leaving it out would shift the later ids: without row 2, the id of row 3
    // would sit at index 2.
    for (std::uint32_t r = 0; r < table.GetCount(); ++r) {
        table.Seek(r);
        if (!table.GetValueText(f, text)) ThrowIMException(-16, x.c_str(), u"an object id does not read");
        m_objectIds.push_back(text);
    }
    // The name changes only once every value is in, so an exception above leaves ObjectID in
    // place.
    m_objectIdField = field;
    return field;
}

// Reads the paths back from the settings, so it serves a run that stopped at any step. A null
// argument skips its tables, and the folder is removed in either case.
bool CNetworkRebuildRun::DeleteTemporaryFiles(const netcfg::CRoutingBuildSettings* settings,
                                              const netcfg::CDrivingDirectionsSettings* directions) {
    bool all = true;
    // Only tables of the run's own folder: a registration never names an
    // input.
    const std::u16string folder = m_temp.Folder();
    auto remove = [&](const std::u16string& path) {
        // The test for an empty folder matters: an empty prefix matches every path and would let
        // an input table be deleted. The prefix is compared character by character, with case.
        if (path.empty() || folder.empty() || path.compare(0, folder.size(), folder) != 0) return;
        // The delete stands left of the &&, so an earlier failure does not keep this file from
        // being deleted.
        all = DeleteTableFile(path) && all;
        // A table streets.kvo takes streets.kvi with it; the result of that second delete does not
        // count towards all.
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
        // An exception only spoils the result; the folder removal below still takes place.
        all = false;
    }
    // Whatever was written and not registered goes with the folder.
    return m_temp.Remove() && all;
}

}  // namespace routingext

namespace routingext {

namespace {

// Compared with >, so a path of exactly 260 units passes and one of 261 is refused.
constexpr std::size_t kMaxPath = 260;

// The build's progress over the tracker part: a titled range opens an
// indicator of the progress collection, positions are percentages, the
// break query answers the cancel.
class CRebuildPacket final : public netbuild::INetworkBuildPacket {
public:
    // The progress object and the break query are held by reference and the dialog as a plain
    // pointer, so they must outlive the packet; Run declares them before it.
    CRebuildPacket(dda::IDDAProgressDialog* dialog, CRTProgressSimpleImpl& progress, CRTBrkSimpleImpl& breakQuery)
        : m_dialog(dialog), m_progress(progress), m_break(breakQuery) {}
    // Positions that arrive before the first range has opened are dropped, while texts then go
    // straight to the dialog.
    void SetPosition(int percent) override {
        if (m_indicator) m_indicator->SetPosition(percent);
    }
    void SetText(const std::u16string& text) override {
        if (m_indicator) m_indicator->SetText(text.c_str());
        else if (m_dialog) m_dialog->SetText(text.c_str());
    }
    bool CancelRequested() override { return m_break.IsBreak(); }
    bool OpenRange(const std::u16string& title, int low, int high, int step) override {
        return m_progress.CreateIndicator(title.c_str(), low, high, step, &m_indicator);
    }

private:
    dda::IDDAProgressDialog* m_dialog;
    CRTProgressSimpleImpl& m_progress;
    CRTBrkSimpleImpl& m_break;
    // Owned by m_progress, which deletes it when the next range opens; null until the first
    // successful OpenRange.
    IM::CProgressIndI* m_indicator = nullptr;
};

void PostError(ext::CIBMessanger& messenger, const std::u16string& text) {
    messenger.PostText(dda::kError, 0, text.c_str());
}

}  // namespace

int CNetworkRebuildRun::Run(const std::u16string& x, const std::u16string& s, dda::IDDAProgressDialog* dialog) {
    auto* tracker = dynamic_cast<dda::IDDATrackCancel*>(dialog);
    CMyUnkPtr<ext::CIBMessanger> messenger;
    if (!ext::CreateIBMessanger(tracker, messenger)) return 0;
    CRTLogFileImpl log(&*messenger);
    // Declared outside the try so that the cleanup at the end can see which tables were
    // registered. Both are still empty when the service does not load.
    CMyUnkPtr<netcfg::CRoutingBuildSettings> settings;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> directions;
    int result = 0;
    try {
        CRoutingServiceReader reader;
        if (!reader.Load(s.c_str())) {
            const CRoutingServiceReader::SError& e = reader.Error();
            PostError(*messenger, e.text1 + (e.text2.empty() ? u"" : u": " + e.text2));
            AfxThrowArchiveException(5, s.c_str());
        }
        if (!reader.GetSettings(settings, directions)) AfxThrowNotSupportedException();
        const std::u16string shape = settings->Text(netcfg::kGeometryField);
        if (!settings->SetStringPair(x, shape)) AfxThrowNotSupportedException();
        // For data\streets.kvo this is data\streets.rsx; the folder name set before the build is
        // its last part with a backslash, streets.rsx\.
        const std::u16string o = ext::FolderPart(x) + ext::FileTitle(x) + u".rsx";
        if (x.size() > kMaxPath || o.size() > kMaxPath) {
            PostError(*messenger, u"The network output path " + o + u" is longer than 260 characters");
            AfxThrowNotSupportedException();
        }
        if (dialog) {
            if (dda::IDDAProgressBar* bar = dialog->GetProgressBar()) {
                bar->Show(false);
                bar->Release();
            }
            PassOnCancel(dialog);
        }
        if (!settings->SetObjectIdField(ReadObjectIds(x))) AfxThrowNotSupportedException();
        ExtractTurns(s, *settings, dialog);
        ExtractSignposts(s, *directions, dialog);
        ExtractOneWayTimeDomains(s, *settings, dialog);
        ExtractTimeZones(s, *settings, dialog);
        if (!settings->SetNetworkFolderName(ext::FileNamePart(o) + u"\\")) AfxThrowNotSupportedException();
        // A cancel seen by now ends the run before the build starts.
        if (tracker && !tracker->Continue()) AfxThrowUserException();

        CRTProgressSimpleImpl progress;
        progress.SetDialog(dialog);
        CRTBrkSimpleImpl breakQuery;
        breakQuery.SetTracker(tracker);
        CRebuildPacket packet(dialog, progress, breakQuery);
        CMyUnkPtr<ext::CGetCodeRtImpl> lookup;
        CreateCounted<ext::CGetCodeRtImpl>(lookup, dynamic_cast<dda::IDDAMessageMap*>(dialog));
        // The lambda holds lookup by reference, so it is valid only within this block, where the
        // task runs too. GetText is offered 255 of the 256 zeroed units, which keeps a zero behind
        // the longest text; an unknown code gives an empty text and false.
        const netbuild::MessageTextLookup messages = [&lookup](std::int32_t code, std::u16string& text) {
            WCHAR buffer[256] = {};
            const bool found = lookup->GetText(static_cast<std::uint32_t>(code), 255, buffer);
            text = found ? buffer : u"";
            return found;
        };
        CMyUnkPtr<netbuild::CNetworkBuildTask> task;
        if (!netbuild::CreateNetworkBuildTask(task)) AfxThrowNotSupportedException();
        result = task->Run(*settings, *directions, messages, &log, &packet);
    } catch (CException* e) {
        // The class library throws its exceptions by pointer, so the handler has to release them
        // with Delete.
        e->Delete();
        result = 0;
    } catch (...) {
        result = 0;
    }
    // Stands after the handlers so that success, failure and cancel all pass through it. Its
    // result is not used: a leftover file does not turn a finished build into a failed one.
    DeleteTemporaryFiles(settings.IsEmpty() ? nullptr : &*settings, directions.IsEmpty() ? nullptr : &*directions);
    return result;
}

int RunNetworkRebuild(const CMyUnkPtr<CDDAExtractedOIDsMap>& map, const std::u16string& extracted,
                      const std::u16string& service, dda::IDDAProgressDialog* dialog) {
    // The run object, and with it the temporary folder, belongs to this one call.
    CNetworkRebuildRun run(map);
    return run.Run(extracted, service, dialog);
}

}  // namespace routingext
