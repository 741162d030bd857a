// A dBASE table opened read-only and every field of every record read,
// then the same file as a source table and a speed-class table.
#include "engine/core/io/DbfTable.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/core/runtime/Exceptions.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

// Puts one file through two readers in turn: first the plain table, record by record, then the
// source table, block by block, with a speed-class table loaded on top of it. The first part ends
// by deleting its table even after a handled exception, so the second opens the file anew. Caps on
// records and blocks keep a header with huge counts from stretching the run.
QUILLON_FUZZ_TARGET(dbf) {
    const std::string path = fuzz::PutFile("t.dbf", data, size);
    CDbfTable* t = new CDbfTable(false, 0);
    try {
        t->Open(win32::FromHostPath(path).c_str(), CDbfTable::kOpenRead);
        CMyUnkPtr<CDbfRecord> r;
        const LONG n = t->GetRecordCount() < 256 ? t->GetRecordCount() : 256;
        for (LONG i = 0; i < n; ++i) {
            t->GetRecord(r, i, CDbfFieldSelection::All());
            for (int f = 0; f < t->GetFieldCount(); ++f) r->GetFieldText(f);
        }
        // Lets go of the last record before the table it came from is closed.
        r = CMyUnkPtr<CDbfRecord>();
        t->Close();
    } catch (CException* e) {
        e->Delete();
    } catch (const char*) {
    } catch (const decore::Exception&) {
    }
    delete t;
    try {
        CMyUnkPtr<CDbfSourceTable> source;
        if (CreateCounted<CDbfSourceTable>(source)->Open(win32::FromHostPath(path).c_str(), 7)) {
            std::vector<int> fields;
            for (int f = 0; f < source->GetFieldCount(); ++f) fields.push_back(f);
            // Asks for field 0 a second time, which also keeps the list from being empty. Three
            // fields give 0, 1, 2, 0.
            fields.push_back(0);
            for (std::uint32_t b = 0; b < source->GetBlockCount() && b < 40; ++b) {
                CMyUnkPtr<CSourceBlock> block;
                source->ReadBlock(b, fields.data(), static_cast<int>(fields.size()), block);
            }
            CMyUnkPtr<ISourceTable> wrapped;
            wrapped.AssignFrom(source);
            CMyUnkPtr<CSpeedClassTable> speeds;
            // The record count is tested first, so a table of 300 records or more is never loaded
            // as speeds.
            if (source->GetRecordCount() < 300 && CreateCounted<CSpeedClassTable>(speeds)->Load(wrapped, u"speeds")) {
                if (speeds->GetCount() > 0) speeds->SetSpeed(0, 1);
                CMyUnkPtr<CSourceBlock> block;
                // One less than the list holds, which leaves out the repeated field 0. The block
                // is read after SetSpeed, so it is asked for from a changed table.
                speeds->ReadBlock(0, fields.data(), static_cast<int>(fields.size()) - 1, block);
            }
        }
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
