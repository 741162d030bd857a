// Arbitrary bytes as a turn table file (".tur"): the header and indexes
// are read, then blocks of every table and turn sequences are decoded,
// edges looked up and the level queries' cursors walked. The same bytes are
// read as the build control file (".rds") beside a build's output.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/network/build/turntable/TurnTableWriter.h"
#include "engine/network/config/parameters/BuildParameterKeys.h"
#include "engine/network/weights/turns/TurnData.h"
#include "engine/network/weights/turns/TurnFile.h"
#include "engine/network/weights/turns/TurnQueries.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace {

using netbuild::SLevelTurn;

// Gives one input to two readers, first as a control file, then as a turn table. The table is read
// twice: directly through CTurnFile, block by block and by lookup, and then by Query, which loads
// it through CTurnData and drives the cursors that the level queries return. Both passes stop at
// four levels, and the files they use share the base name fuzz in the scratch folder. Results are
// not compared, and a CException from the table counts as a refusal. Built makes table seeds by
// running levels through the real writer and reading the file back.
std::vector<std::uint8_t> Built(std::vector<std::vector<SLevelTurn>> levels) {
    const std::string path = fuzz::ScratchFolder() + "/seed.tur";
    netbuild::CTurnTableWriter writer(std::move(levels), [](std::int32_t e) { return static_cast<std::uint32_t>(e) / 8; });
    writer.Write(win32::FromHostPath(path));
    return fuzz::FileBytes(path);
}

}  // namespace

QUILLON_FUZZ_SEEDS(turn_file) {
    try {
        // One level without a single turn, the smallest table the seeds hold.
        w.Put("turn_file", Built(std::vector<std::vector<SLevelTurn>>(1)));
        // One level of six turns. A turn marked true lists the edges of its partner in opposite
        // order, as 5, 6, 7 and 7, 6, 5 do, with the same number after the flag.
        w.Put("turn_file", Built({{{{{10}, {20}}, false, 0}, {{{20}, {10}}, true, 0}, {{{30}, {30}}, false, 1},
                                   {{{40}, {-1}}, false, 2}, {{{5}, {6}, {7}}, false, 3}, {{{7}, {6}, {5}}, true, 3}}}));
        // Four levels. Above the first, each edge carries two more numbers, and the turn marked
        // true swaps them as well: 110 with 0 and 100 becomes 110 with 100 and 0.
        w.Put("turn_file", Built({{{{{10}, {20}}, false, 0}, {{{20}, {10}}, true, 0}},
                                  {{{{110, 0, 100}, {120, 0, 40}}, false, 0, 0}, {{{120, 40, 0}, {110, 100, 0}}, true, 0, 1}},
                                  {{{{210, 0, 50}, {-1}}, false, 0, 0}},
                                  {{{{310, 10, 20}, {-1}}, false, 0, 0}}}));
        // Text for the control file reader, which gets the same input as the table reader; the
        // next seed ends without a newline and has one setting only.
        w.PutText("turn_file", "StartStep 3\nRemoveTempDir 0\n");
        w.PutText("turn_file", "StartStep 2");
    } catch (CException* e) {
        // MFC exceptions are thrown by pointer, so the handler has to free them through Delete.
        e->Delete();
    }
}

namespace {

// Every query of every level with a few probes; cursors walked a few edges.
void Query(const std::u16string& network, std::uint32_t levels) {
    CMyUnkPtr<netturns::CTurnData> turns;
    CreateCounted<netturns::CTurnData>(turns);
    if (!turns->Load(network, levels)) return;
    for (std::uint32_t l = 0; l < levels; ++l) {
        CMyUnkPtr<netturns::CLevelTurnData> level;
        if (!turns->GetLevelTurnData(l, level)) continue;
        netturns::CLevelTurnQueries q(level);
        std::vector<CMyUnkPtr<netturns::CTurnSequenceI>> walked;
        // Most probes are edge numbers from the seeds, so the queries can find something there.
        // The last one turns into edge -1 after the cast below.
        for (std::uint32_t probe : {0u, 5u, 6u, 10u, 20u, 110u, 120u, 0xFFFFFFFFu}) {
            const auto edge = static_cast<std::int32_t>(probe);
            for (int direction = 0; direction < 2; ++direction) {
                bool found = false;
                CMyUnkPtr<netturns::CTurnStartList> starts;
                q.FindTurnStarts(probe, direction, &found, starts);
                if (found) {
                    for (const auto& e : starts->Entries()) {
                        int kind = 0;
                        CMyUnkPtr<netturns::CTurnSequenceI> c;
                        starts->Lookup(e.second, &kind, c);
                        // Lookup may leave the cursor null, and the walk below dereferences each
                        // entry without a check.
                        if (c) walked.push_back(c);
                    }
                }
                int state = 0;
                netturns::TurnSequenceList list;
                q.GetSequencesAtPosition(edge, 50, direction, &state, list);
                walked.insert(walked.end(), list.begin(), list.end());
                q.GetSequencesFromEdge(edge, direction, &found, list);
                walked.insert(walked.end(), list.begin(), list.end());
            }
            netturns::TurnSequenceList list;
            bool found = false;
            q.GetSequencesOfElement(probe, &found, list);
            walked.insert(walked.end(), list.begin(), list.end());
        }
        // Sixteen cursors a level bound the work when the queries return many.
        for (std::size_t i = 0; i < walked.size() && i < 16; ++i) {
            netturns::CTurnSequenceI& c = *walked[i].Object();
            int state = 0, moved = 0;
            std::int32_t edge = 0;
            std::uint32_t item = 0;
            std::vector<std::int32_t> ends;
            // From 5, the edges 6 and 7 complete the seed turn 5, 6, 7. state is not looked at
            // between steps, so a cursor is also advanced after a mismatch or past its end.
            for (std::int32_t e : {6, 7, 20, 120, 110}) c.Advance(e, &state);
            c.MatchPosition(40, &state);
            c.GetCurrentEdge(&edge);
            c.GetItemWhenDone(&item);
            c.NextItem(&moved);
            c.Start(10, 1, &state);
            c.GetEdgeSet(ends);
        }
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(turn_file) {
    {
        int start = 0, remove = 0;
        const std::string rds = fuzz::PutFile("fuzz.rds", data, size);
        // The reader is given the name of the build's output, not of the control file, so fuzz.kvo
        // and fuzz.rds must keep the same base name.
        netcfg::ReadBuildControlFile(win32::FromHostPath(fuzz::ScratchFolder() + "/fuzz.kvo"), &start, &remove);
    }
    const std::string path = fuzz::PutFile("fuzz.tur", data, size);
    try {
        netturns::CTurnFile file;
        file.Open(win32::FromHostPath(path));
        // The level count comes from the input, hence the limit of four here and on the blocks of
        // each index.
        for (std::uint32_t l = 0; l < file.GetLevelCount() && l < 4; ++l) {
            for (std::uint32_t k = 0; k < file.Index(l, 0).size() && k < 4; ++k) file.ReadStartBlock(l, k);
            // Tables 1 and 2 share one block reader and take the table number; tables 0 and 3 have
            // readers of their own.
            for (int t = 1; t <= 2; ++t)
                for (std::uint32_t k = 0; k < file.Index(l, t).size() && k < 4; ++k) file.ReadPositionBlock(l, t, k);
            std::vector<std::uint32_t> list;
            for (std::uint32_t k = 0; k < file.Index(l, 3).size() && k < 4; ++k) file.ReadListBlock(l, k, &list);
            for (std::uint32_t probe : {0u, 5u, 10u, 20u, 120u, 0xFFFFFFFFu}) {
                file.FindStarts(l, probe);
                file.FindPositions(l, 1, probe);
                file.FindList(l, probe);
            }
            netturns::SSequence s;
            const std::uint32_t items = file.GetItemCount(l);
            // Six items give the numbers 0, 1, 3 and 5. With no items, items - 1 wraps to
            // 0xFFFFFFFF, so numbers out of range are asked for as well.
            for (std::uint32_t b : {0u, 1u, items / 2, items - 1}) file.GetSequence(l, b, s);
        }
        Query(win32::FromHostPath(fuzz::ScratchFolder() + "/fuzz.tpc"), std::min(file.GetLevelCount(), 4u));
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
