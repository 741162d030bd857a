// What the side-table extractors of a network rebuild share: the tracker's
// progress in twenty steps, the tracker's text from a message code, values
// of a table row as numbers and texts, and rows of the dBASE tables they
// write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"
#include "engine/core/io/DbfTable.h"
#include "engine/extensions/dda/DDA.h"

namespace routingext {

// The tracker part of a run (a progress dialog, also a tracker and a
// message map); every part may be missing.
class CExtractProgress {
public:
    explicit CExtractProgress(dda::IDDAProgressDialog* dialog);
    ~CExtractProgress();
    CExtractProgress(const CExtractProgress&) = delete;
    CExtractProgress& operator=(const CExtractProgress&) = delete;

    // step = total / 20; the bar is reset to 0..20.
    void Begin(std::int64_t total);
    // One item done: the bar advances once every step items. The tracker's
    // answer (true without a tracker).
    bool Next();
    bool Continue() const;
    // The dialog's text becomes the host's text of the engine code (when
    // there is a dialog and a text).
    void SetText(int code) const;
    dda::IDDAProgressDialog* Dialog() const { return m_dialog; }
    dda::IDDATrackCancel* Tracker() const { return m_tracker; }
    dda::IDDAProgressBar* Bar() const { return m_bar; }

private:
    dda::IDDAProgressDialog* m_dialog;
    dda::IDDATrackCancel* m_tracker;
    dda::IDDAProgressBar* m_bar = nullptr;
    std::int64_t m_step = 0, m_done = 0;
};

// The value as an integer (texts parsed, doubles truncated toward 0); false
// for an empty value and a text that is no number.
bool ValueAsInteger(const decore::gis_variant_t& value, std::int64_t* out);
// The value as a double; false as above.
bool ValueAsDouble(const decore::gis_variant_t& value, double* out);
// The value as text (numbers in decimal); empty for an empty value.
std::u16string ValueAsText(const decore::gis_variant_t& value);

// Appends one record with the texts in field order.
void AppendDbfRecord(CDbfTable& table, const std::vector<std::u16string>& texts);
// The number of records of the dBASE table at path; -1 when it does not
// open.
long CountDbfRecords(const std::u16string& path);

// The object id of the extracted table's row as the build matches it: the
// row's value of the table's object-id field (ids: that value of every row,
// as text), or the row number itself when ids is empty (a table without
// such a field). False for a row outside the table.
bool ExtractedObjectId(const std::vector<std::u16string>& ids, int row, std::u16string* id);

// Deletes the file; true when it is gone (or was never there).
bool DeleteTableFile(const std::u16string& path);

// The service's folder joined with a table text (a rooted text or one with
// a drive stays as it is).
std::u16string ServiceRelative(const std::u16string& service, const std::u16string& text);

}  // namespace routingext
