// The public table reader (quillon::KvoTable): a table file's bytes. Every
// field, row and shape is read as a caller would; no call may throw, and a
// fault is a false answer with a message.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/quillon/KvoTable.h"
#include "fuzz/FuzzTarget.h"

QUILLON_FUZZ_TARGET(kvo_table) {
    const std::string path = fuzz::PutFile("t.kvo", data, size);
    std::string error;
    std::unique_ptr<quillon::KvoTable> table = quillon::KvoTable::Open(path, &error);
    if (!table) {
        if (error.empty()) std::abort();  // a refusal names its cause
        return 0;
    }
    const int fields = table->FieldCount();
    for (int f = 0; f < fields; ++f) table->FindField(table->Field(f).name);
    table->ShapeField();
    std::vector<quillon::Value> row;
    quillon::Value value;
    quillon::Shape shape;
    // Rows of the first blocks, and the last row.
    const int rows = table->RowCount();
    for (int r = 0; r < rows && r < 2048; r = r < 512 ? r + 1 : r * 2) {
        if (!table->ReadRow(r, &row, &error) && (error.empty() || !row.empty())) std::abort();
        if (!row.empty() && static_cast<int>(row.size()) != fields) std::abort();
        for (int f = 0; f < fields; ++f) {
            error.clear();
            if (!table->ReadValue(r, f, &value, &error) && error.empty()) std::abort();
            if (table->Field(f).type == quillon::FieldType::Shape) table->ReadShape(r, f, &shape, &error);
        }
    }
    if (rows > 0) table->ReadRow(rows - 1, &row, &error);
    table->ReadRow(rows, &row, &error);
    table->ReadValue(0, fields, &value, &error);
    return 0;
}
