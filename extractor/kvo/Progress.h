// The progress objects a cancel tracker may also be: message sink, progress
// dialog and its bar. Texts are set only with both a dialog and a sink, bar
// operations only with a bar.
#pragma once

#include "extractor/dda/DDAObject.h"
#include "extractor/dda/Messages.h"

namespace dda {

struct ExtractionProgress {
    IDDAMessanger* sink = nullptr;
    IDDAProgressDialog* dialog = nullptr;
    DDAPtr<IDDAProgressBar> bar;

    explicit ExtractionProgress(IDDATrackCancel* cancel)
        : sink(dynamic_cast<IDDAMessanger*>(cancel)), dialog(dynamic_cast<IDDAProgressDialog*>(cancel)) {
        if (dialog) bar = DDAPtr<IDDAProgressBar>::Attach(dialog->GetProgressBar());
    }
    void Text(int id, int n) {
        if (!dialog || !sink) return;
        dialog->SetText(MessageText(sink, id, {FormatInteger(n).w_str()}).w_str());
    }
    void Text(int id) {
        if (dialog && sink) dialog->SetText(MessageText(sink, id).w_str());
    }
    void Show(bool show) {
        if (bar) bar->Show(show);
    }
    void Done() {
        if (!bar) return;
        bar->Show(false);
        bar->SetRange(0, 1);
        bar->SetPosition(1);
    }
};

}  // namespace dda
