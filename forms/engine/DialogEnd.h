// The end of a dialog: where its output is saved, the save itself, and the
// one EndDialog a host gets per dialog however the dialog was closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/model/Settings.h"
#include "platform/xmldom/dom.h"

namespace forms {

inline constexpr std::int32_t kStatusSaveFailed = 700;

// Where a save writes, double quotes removed: the explicit destination,
// else OutputXml when set, else the file the input came from; empty when
// there is none (the input came as text and no OutputXml is set).
std::u16string SaveDestination(const std::u16string& destination, const std::u16string& outputXml,
                               const std::u16string& inputFile);

// Saves the document to the path (a temporary file beside it moved over
// it, so a failed save leaves the old file). False with status 700 and
// "Error saving XML file!" (shown only when popups are allowed) when the
// path is empty or the file cannot be written.
bool WriteXmlFile(clssGlobals_& settings, IXMLDOMDocument* document, const std::u16string& path);

// The result of one dialog, raised to the host once: the window's close
// and the frame's close may both report the end.
class DialogEnding {
public:
    // Writes the values (and saves them when the host asked for it);
    // true when the values were written.
    std::function<bool()> dialogResult;
    // The host's EndDialog with -1 (values written) or 0.
    std::function<void(std::int16_t)> endDialog;

    // The first call takes the result and raises EndDialog; later calls
    // do nothing.
    void Finish();
    bool Finished() const { return finished_; }
    std::int16_t Result() const { return result_; }
    // A new dialog may end again.
    void Reset() { finished_ = false, result_ = 0; }

private:
    bool finished_ = false;
    std::int16_t result_ = 0;
};

}  // namespace forms
