/*
 * Copies the signposts that touch extracted streets into two dBASE tables, translating street ids
 * from the source network to the extracted table. Run guards Write, which first indexes the
 * segment rows in m_segments by signpost and sequence, then walks the signposts by row position
 * and looks their segments up there. A signpost's text rows are written only after at least one of
 * its segment rows, under the same id. The first pass also settles m_fromOne, which tells the
 * second where to start counting, so the passes cannot be swapped.
 */
#include "engine/extensions/routing/SignpostsExtractor.h"

#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/KvoTableReader.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

namespace {

const ext::DbfField kSignFields[] = {{u"ID", u'N', 19, 0},  {u"SEQ_NUM", u'N', 5, 0}, {u"TYPE", u'N', 5, 0},
                                     {u"TEXT", u'C', 60, 0}, {u"LNG", u'C', 2, 0},     {u"DIR", u'C', 2, 0},
                                     {u"TOWARD_TYP", u'N', 5, 0}};
const ext::DbfField kSegmentFields[] = {{u"ID", u'N', 19, 0}, {u"SEQ_NUM", u'N', 5, 0}, {u"SEG_ID", u'N', 19, 0}};

std::u16string Numbered(const char16_t* stem, int n, const char16_t* tail) {
    return stem + ext::DecimalText(n) + tail;
}

// A segment value that does not convert to an integer throws and so ends the whole extraction; the
// row is not skipped.
std::int64_t Integer(const decore::gis_variant_t& v) {
    std::int64_t out = 0;
    if (!ValueAsInteger(v, &out)) AfxThrowArchiveException(5);
    return out;
}

}  // namespace

bool CSignpostsExtractor::Run(const std::u16string& t, const std::u16string& q, const std::u16string& s,
                              const std::u16string& g, dda::IDDAProgressDialog* dialog) {
    CExtractProgress progress(dialog);
    bool cancelled = false;
    const bool ok = ext::Guarded([&] {
        const bool done = Write(t, q, s, g, progress);
        // Write returns true at each of its exits and reports failures by throwing, so a throw
        // leaves cancelled false and is not mistaken for a stop.
        cancelled = !progress.Continue();
        return done;
    });
    return ok || cancelled;
}

bool CSignpostsExtractor::Write(const std::u16string& t, const std::u16string& q, const std::u16string& s,
                                const std::u16string& g, CExtractProgress& progress) {
    CExKVOReader signs, segments;
    if (!signs.Open(t, {})) AfxThrowArchiveException(5, t.c_str());
    // The order of these names is the order of the cells that pass 1 reads as row[0] to row[3].
    if (!segments.Open(q, {u"SignpostID", u"Sequence", u"EdgeFCID", u"EdgeFID"}))
        AfxThrowArchiveException(5, q.c_str());
    CMyUnkPtr<CDbfTable> signsOut, segmentsOut;
    if (!ext::CreateDbfTable(s, kSignFields, 7, signsOut) || !ext::CreateDbfTable(g, kSegmentFields, 3, segmentsOut))
        AfxThrowNotSupportedException();

    std::vector<decore::gis_variant_t> row;
    // The total for the bar comes from reading both tables through once; both readers must then be
    // rewound, or the passes below would find no rows.
    if (progress.Bar()) {
        std::int64_t rows = 0;
        while (segments.ReadNext(row)) ++rows;
        while (signs.ReadNext(row)) ++rows;
        segments.Reset();
        signs.Reset();
        progress.Begin(rows);
    }

    // Pass 1: the segments of the network source (feature class 0).
    m_segments.clear();
    m_fromOne = true;
    while (segments.ReadNext(row)) {
        if (!progress.Next()) return true;
        // Rows of other feature classes are dropped before their sequence is looked at, so they
        // neither clear m_fromOne nor enter the map, and they leave a gap at their number.
        if (Integer(row[2]) != 0) continue;
        const std::int64_t id = Integer(row[0]), sequence = Integer(row[1]);
        if (sequence == 0) m_fromOne = false;
        // Signpost row in the high half, sequence in the low: row 3, sequence 2 gives 3 *
        // 4294967296 + 2 = 12884901890. The lookup in pass 2 must build the key the same way. A
        // repeated pair keeps the street of the last row.
        const std::uint64_t key = (static_cast<std::uint64_t>(id) << 32) + static_cast<std::uint32_t>(sequence);
        m_segments[key] = static_cast<std::int32_t>(Integer(row[3]));
    }

    // Columns of T: numbered triples up to the first missing number.
    auto column = [&](const std::u16string& name) {
        int i = -1;
        return signs.FindColumn(name, &i) ? i : -1;
    };
    auto triples = [&](const char16_t* stem, const char16_t* second, const char16_t* third,
                       std::vector<STriple>& out) {
        out.clear();
        for (int n = 1;; ++n) {
            const int text = column(Numbered(stem, n, u""));
            // With Branch1, Branch2 and Branch4 present, n = 3 ends the loop and two triples
            // result.
            if (text < 0) break;
            STriple triple{text, column(Numbered(stem, n, second)), column(Numbered(stem, n, third))};
            if (triple.language < 0 || triple.third < 0) AfxThrowArchiveException(5, t.c_str());
            out.push_back(triple);
        }
    };
    triples(u"Branch", u"Lng", u"Dir", m_branches);
    m_exitName = column(u"ExitName");
    if (m_exitName < 0) AfxThrowNotSupportedException();
    triples(u"Toward", u"Lng", u"Typ", m_towards);

    // Pass 2: the signposts that keep at least one extracted segment.
    for (std::int64_t r = 0; signs.ReadNext(row); ++r) {
        if (!progress.Next()) return true;
        const std::u16string id = ext::DecimalText(r);
        bool any = false;
        for (std::int64_t sequence = m_fromOne ? 1 : 0;; ++sequence) {
            const auto found =
                m_segments.find((static_cast<std::uint64_t>(r) << 32) + static_cast<std::uint32_t>(sequence));
            if (found == m_segments.end()) break;
            int extracted = -1;
            std::u16string objectId;
            // A street outside the extract is passed over without ending the walk: if only
            // sequence 2 of 1, 2, 3 is outside, 1 and 3 are written with their own numbers.
            if (!m_map || !m_map->MapOID(found->second, &extracted) ||
                !ExtractedObjectId(m_objectIds, extracted, &objectId))
                continue;
            AppendDbfRecord(*segmentsOut, {id, ext::DecimalText(sequence), objectId});
            any = true;
        }
        if (!any) continue;
        // Numbers the text rows of this signpost and hides the path parameter q. An exit name
        // takes 1, so with two branches and one toward the rows run from 1 to 4; without an exit
        // name the first branch gets 1.
        int q = 1;
        const std::u16string exit = ValueAsText(row[static_cast<std::size_t>(m_exitName)]);
        if (!exit.empty()) AppendDbfRecord(*signsOut, {id, u"1", u"0", exit, u"", u"", u"0"}), q = 2;
        for (const STriple& b : m_branches) {
            const std::u16string text = ValueAsText(row[static_cast<std::size_t>(b.text)]);
            if (text.empty()) break;
            AppendDbfRecord(*signsOut, {id, ext::DecimalText(q++), u"1", text,
                                        ValueAsText(row[static_cast<std::size_t>(b.language)]),
                                        ValueAsText(row[static_cast<std::size_t>(b.third)]), u"0"});
        }
        for (const STriple& w : m_towards) {
            const std::u16string text = ValueAsText(row[static_cast<std::size_t>(w.text)]);
            if (text.empty()) break;
            std::int64_t type = 0;
            // The text alone decides whether the row is written; a type that does not convert is
            // no error here, unlike the segment values.
            ValueAsInteger(row[static_cast<std::size_t>(w.third)], &type);
            AppendDbfRecord(*signsOut, {id, ext::DecimalText(q++), u"2", text,
                                        ValueAsText(row[static_cast<std::size_t>(w.language)]), u"",
                                        ext::DecimalText(type)});
        }
    }
    signsOut->Close();
    segmentsOut->Close();
    return true;
}

}  // namespace routingext
