// A dBASE table opened read-only and every field of every record read.
#include "engine/core/io/DbfTable.h"
#include "engine/core/runtime/Exceptions.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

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
        r = CMyUnkPtr<CDbfRecord>();
        t->Close();
    } catch (CException* e) {
        e->Delete();
    } catch (const char*) {
    } catch (const decore::Exception&) {
    }
    delete t;
    return 0;
}
