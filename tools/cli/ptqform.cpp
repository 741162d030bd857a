// ptqform: the form engine's definitions expanded, the input completed, the
// default output XML and the instance models, without a window.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "forms/engine/Completion.h"
#include "forms/engine/DefaultXml.h"
#include "forms/engine/Definitions.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "forms/engine/Instances.h"
#include "forms/engine/XFDef.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/pump.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/win32/handles.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

namespace fs = std::filesystem;
using forms::clssGlobals_;

// The exit statuses listed here are kept by Refuse, Unreadable, Validate and Show, and the same
// number differs in meaning between commands, so text and code have to change together.
void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: ptqform [--help] [--version] expand|complete|default-xml|models|validate|show\n"
                 "               [--xad FILE] [--xfd FILE] [--input FILE] [--definitions DIR] [--report]\n"
                 "               [--at XPATH] [--out FILE] [--input-script S.uis] [--events LOG]\n"
                 "               [--png P] [--tree T] [--modeless] [--embedded]\n"
                 "\n"
                 "expand       the attribute definition with its X_DEF includes expanded\n"
                 "complete     the input completed from the form definition, or without one\n"
                 "             from the required elements of the attribute definition\n"
                 "             (with --report: those it lacks, one line each, the input unchanged)\n"
                 "default-xml  the default output XML of the attribute definition\n"
                 "models       one line per model, value record and group path\n"
                 "validate     the input's values (below --at) against the attribute definition:\n"
                 "             one line per refused value (status, path, value, reason)\n"
                 "show         the dialog of the form definition over the input, shown as a host\n"
                 "             shows it (modal unless --modeless; --embedded: in a host window,\n"
                 "             which is window #1 of the input script) and run without a\n"
                 "             display: drawn and dumped once shown, then driven by the input\n"
                 "             script (without one, OK is pressed); the updated XML goes to\n"
                 "             --out (default: standard output), never into the input\n"
                 "\n"
                 "A definition not given is looked for as the input's companion (its name up to\n"
                 "the first \".\" followed by XADef or XFDef) in the input's folder and the\n"
                 "definition folder. Includes are read from the definition folder, the folders\n"
                 "its XAD.LOC or Ptq.LOC lists name and the folders of the files given.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 done, 1 the documents are refused (status and text printed),\n"
                 "2 bad usage; validate: 0 valid, 1 values refused, 2 bad usage, 3 a document\n"
                 "unreadable (named); show: 0 the dialog's values written, 1 cancelled,\n"
                 "2 bad usage, 3 the definitions refused (status printed).\n",
                 options.Help(20).c_str());
}

// The engine works in UTF-16; output files and the terminal get UTF-8 through this.
std::string Utf8(const std::u16string& text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}

// Gives an absolute, normalised path in the engine's form. main depends on this when it cuts
// folders off at the last backslash.
std::u16string Windows(const std::string& host) {
    std::error_code ec;
    return win32::FromHostPath(fs::absolute(host, ec).lexically_normal().string());
}

std::string Decimal(long n) { return std::to_string(n); }

// A refusal: the status and its text.
struct Refusal {
    // Status 0 means that nothing was refused, which is how Show tells after its session whether
    // the definitions were accepted.
    std::int32_t status = 0;
    std::u16string text;
};

_com_ptr_t<IXMLDOMDocument> LoadFile(const std::u16string& path, Refusal& refusal) {
    _com_ptr_t<IXMLDOMDocument> doc = forms::dom::NewDocument();
    if (forms::dom::LoadFile(doc, path)) return doc;
    _com_ptr_t<IXMLDOMParseError> error;
    LONG code = 0, line = 0, column = 0;
    BSTR reason = nullptr;
    if (SUCCEEDED(doc->get_parseError(&error)) && error) {
        error->get_errorCode(&code);
        error->get_line(&line);
        error->get_linepos(&column);
        error->get_reason(&reason);
    }
    // The parser's reason may end in line breaks, which are cut off to keep the message on one
    // line.
    std::u16string why = forms::dom::Take(reason);
    while (!why.empty() && (why.back() == u'\n' || why.back() == u'\r')) why.pop_back();
    // A missing file gets a status of its own; other parse failures count as a refused definition.
    refusal.status = code == XMLDOM_E_NOTFOUND ? forms::kStatusDefinitionNotFound : forms::kStatusDefinitionRefused;
    refusal.text = path;
    if (line > 0) refusal.text += u":" + win32::Utf16FromUtf8(Decimal(line)) + u":" + win32::Utf16FromUtf8(Decimal(column));
    refusal.text += u": " + why;
    return nullptr;
}

// Prints the refusal and gives exit status 1, for the commands where 1 means refused documents;
// see Unreadable for the others.
int Refuse(const Refusal& r) {
    cli::Error("status " + std::to_string(r.status) + ": " + Utf8(r.text));
    return cli::kFailed;
}

// The companion of the input: its name up to the first "." and the kind.
bool FindCompanion(const forms::DefinitionPlaces& places, const std::u16string& input, const std::u16string& kind,
                   std::u16string& found, Refusal& refusal) {
    // For input "Order.v2.xml" and kind "XADef" the first dot is at 5, so the first six characters
    // "Order." are kept and the name is "Order.XADef". A name without a dot gets one added.
    const std::u16string file = forms::FileNameOfPath(input);
    const std::size_t dot = file.find(u'.');
    const std::u16string name = (dot == std::u16string::npos ? file + u"." : file.substr(0, dot + 1)) + kind;
    forms::DefinitionSearch search;
    // The input's own folder is searched first, so a definition beside the input wins over one in
    // the definition folder.
    if (!places.inputFolder.empty() &&
        forms::SearchDefinitionFile(places, places.inputFolder, name, kind, search)) {
        found = search.found;
        return true;
    }
    // The second search starts with the list of places the first one tried, so one refusal can
    // account for both.
    std::vector<std::u16string> tried = search.tried;
    forms::DefinitionSearch inRoot;
    inRoot.tried = tried;
    if (forms::SearchDefinitionFile(places, places.root, name, kind, inRoot)) {
        found = inRoot.found;
        return true;
    }
    // On failure found stays as it was. Callers for whom the companion is optional pass a
    // throwaway refusal and go on with an empty path.
    refusal.status = inRoot.status;
    refusal.text = inRoot.message;
    return false;
}

// Writes one header line, then an indented line for each value and each attribute. Key and true
// parent appear only when they are not empty.
void DumpModel(std::string& out, const std::string& document, const std::string& where, const forms::xmlInstance& m) {
    out += "model " + document + " " + where + " flags=" + std::to_string(m.nFlags) +
           (m.szKey.empty() ? "" : " key=" + Utf8(m.szKey)) + " values=" + std::to_string(m.nChild) +
           " attributes=" + std::to_string(m.nAttribs) + "\n";
    for (const auto& n : m.cNodes_) {
        // Line breaks inside a value become blanks, so a value record stays on one line.
        std::u16string value = forms::WithLf(n->szValue);
        for (char16_t& c : value)
            if (c == u'\n') c = u' ';
        out += "  value " + Utf8(n->szName) + " " + Utf8(n->szParents) +
               (n->szTrueParent.empty() ? "" : " (" + Utf8(n->szTrueParent) + ")") + " = " + Utf8(value) + "\n";
    }
    for (const auto& a : m.aNodes_)
        out += "  attribute " + Utf8(a->szNode_) + "@" + Utf8(a->szAttribute) + " " + Utf8(a->szParents) + " = " +
               Utf8(forms::WithLf(a->szValue)) + "\n";
}

// Writes a line for each group path, followed by its models numbered from 0, so the first model of
// a path is marked with "[0]" after it.
void DumpRegistry(std::string& out, const std::string& document, forms::clsGrpNames& registry) {
    for (const std::u16string& path : registry.getColxPaths()) {
        std::shared_ptr<forms::clsColNames> group;
        registry.getColGrp(path, group);
        out += "group " + document + " " + Utf8(path) + " entries=" + std::to_string(group->getColxmlInst().size()) + "\n";
        std::size_t index = 0;
        for (const auto& m : group->getColxmlInst()) DumpModel(out, document, Utf8(path) + "[" + std::to_string(index++) + "]", *m);
    }
}

// Writes the file whole through a temporary file beside it.
bool WriteWhole(const std::string& file, const std::string& text) {
    // The process id keeps two runs apart that write the same file. The temporary file lies in the
    // target's folder, so the rename stays within one file system.
    const std::string temp = file + ".ptqform-" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing brings out errors of the buffered write too. On failure the temporary file is
        // removed and an older target stays as it was.
        if (!out.flush()) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    // On POSIX systems the rename replaces the target in one step, so a reader finds either the
    // old content or the whole new one.
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// Same message as Refuse but exit status 3, because for validate and show status 1 already means
// refused values or a cancelled dialog.
int Unreadable(const Refusal& r) {
    Refuse(r);
    return 3;
}

// The input's values against the attribute definition: exit 0 valid, 1
// values refused, 3 a document unreadable.
int Validate(const forms::DefinitionPlaces& places, clssGlobals_& loaded, const std::u16string& xad,
             const std::u16string& xfd, const std::u16string& at, const std::string& outFile) {
    // The definition is loaded and expanded first, then all documents go to an XFDef object as
    // text, and ValidateAll collects the refusals that become the output lines.
    Refusal refusal;
    _com_ptr_t<IXMLDOMDocument> definition = LoadFile(xad, refusal), form;
    if (!definition) return Unreadable(refusal);
    if (!xfd.empty() && !(form = LoadFile(xfd, refusal))) return Unreadable(refusal);
    // A separate globals object takes the status and text of the expansion; from loaded only the
    // input document is read.
    clssGlobals_ settings;
    settings.colJmpID = std::make_shared<forms::TextCollection>();
    forms::XDefExpander expander(settings, places, xad);
    std::int16_t level = 0;
    // The same document is passed twice, so the expanded definition is the one turned into text
    // below.
    if (!expander.ExpandXDefIncludes(definition, definition, level))
        return Unreadable({settings.gnStatusCode, settings.gszStatusString});
    forms::XFDef x;
    x.SetDefinitionPlaces(places);
    // Given as text, the documents bring no companions.
    if (form) x.SetXFDef(forms::dom::XmlOf(form));
    x.SetXADef(forms::dom::XmlOf(definition));
    x.SetInputXml(forms::dom::XmlOf(loaded.xml));
    // One check after the setters covers all of them, since a refusal stays in the object's
    // status.
    if (x.StatusId() != 0) return Unreadable({x.StatusId(), x.StatusString()});
    if (!at.empty()) {
        // The path is read back after setting it: if it does not come back unchanged, it selected
        // nothing, and that counts as bad usage with exit status 2.
        x.SetXMLXPath(at);
        if (x.XMLXPath() != at) return *cli::BadUsage("--at selects nothing in the input: " + Utf8(at));
    }
    std::vector<forms::ValueRefusal> refused;
    const bool valid = x.ValidateAll(refused);
    std::string out;
    // If validation fails without naming a value, the object's own status and text become the
    // single line, so an invalid input does not end with empty output.
    if (!valid && refused.empty()) refused.push_back({x.StatusId(), {}, {}, x.StatusString()});
    for (const forms::ValueRefusal& r : refused) {
        // Final line breaks are cut and inner ones become blanks, because each refusal has to stay
        // one line of four columns separated by tabs.
        std::u16string text = forms::WithLf(r.text);
        while (!text.empty() && text.back() == u'\n') text.pop_back();
        for (char16_t& c : text)
            if (c == u'\n') c = u' ';
        const std::u16string_view document = u"/#document";
        // Drops the document node from the path: "/#document/a/b" is printed as "/a/b".
        const std::u16string path = r.path.starts_with(document) ? r.path.substr(document.size()) : r.path;
        out += std::to_string(r.status) + "\t" + Utf8(path) + "\t" + Utf8(r.value) + "\t" + Utf8(text) + "\n";
    }
    // The flush shows write errors, such as a full disk, that buffered output would hide until
    // exit.
    if (outFile.empty()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (std::fflush(stdout) != 0) return cli::kFailed;
    } else if (!WriteWhole(outFile, out)) {
        cli::Error("cannot write " + outFile);
        return cli::kFailed;
    }
    return valid ? cli::kOk : cli::kFailed;
}

// An empty string means that the option was not given. The out member is filled by main from the
// general --out option.
struct ShowArgs {
    std::string script, events, png, tree, out;
    bool modeless = false, embedded = false;
};

// Binary mode keeps the bytes as they are. An empty file counts as read, with empty text.
bool ReadWhole(const std::string& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// A plain window: the host of an embedded dialog, and the one that runs the
// "once shown" step inside a modal dialog's loop.
constexpr char16_t kToolWindowClass[] = u"PtqformHost";
// WM_APP starts the range that Windows leaves to an application's own messages, so this number
// does not clash with system ones.
constexpr UINT kShownMessage = WM_APP + 1;
// Points at a local of Show while a message for it is pending. It is null at other times, and the
// window procedure then treats the message like any other.
std::function<void()>* shownStep = nullptr;

LRESULT ToolWindowProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The step is moved out and the pointer cleared before the call, because the step runs
    // messages itself and must not be started a second time from within.
    if (m == kShownMessage && shownStep) {
        const std::function<void()> step = std::move(*shownStep);
        shownStep = nullptr;
        step();
        return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

// Serves both the visible host and the hidden runner. When both are made, the second registration
// fails because the class already exists, and its result is not needed.
HWND NewToolWindow(bool visible) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ToolWindowProc;
    wc.lpszClassName = kToolWindowClass;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, kToolWindowClass, u"Host", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 640, 480,
                           nullptr, nullptr, nullptr, nullptr);
}

// The dialog over the input, shown by the engine as a host shows it
// (modal unless --modeless, inside a host window with --embedded) and run
// headless: drawn and dumped once shown, then driven by the script. Exit 0
// when it ended with its values written, 1 cancelled, 3 refused.
int Show(const forms::DefinitionPlaces& places, const std::u16string& xad, const std::u16string& form,
         const std::u16string& input, const ShowArgs& a) {
    std::string script;
    // The script is read before a window exists, so an unreadable one ends as bad usage without
    // side effects.
    if (!a.script.empty() && !ReadWhole(a.script, script)) return *cli::BadUsage("cannot read " + a.script);
    gdi::SetFontMode(gdi::FontMode::Test);
    // These stand outside the session's block because the callbacks hold them by reference and
    // they are read after the session has ended.
    std::vector<std::string> log, failures;
    ui::test::SetFailureReporter([&](const std::string& f) { failures.push_back(f); });
    int code = cli::kOk;
    bool ended = false;
    std::u16string updated;
    Refusal refused;
    {
        // The session and all windows live in this block; reports and the output file follow once
        // it is closed.
        ui::test::Session session;
        HWND host = a.embedded ? NewToolWindow(true) : nullptr;
        HWND runner = nullptr;
        forms::XFDef x;
        x.SetDefinitionPlaces(places);
        // An empty text means that there is no such definition, and the setter is then not called.
        if (!xad.empty()) x.SetXADef(xad);
        if (!form.empty()) x.SetXFDef(form);
        // The input as text: no save of the dialog can reach its file.
        x.SetInputXml(input);
        x.SetSaveOnOK(false);
        if (!a.out.empty()) x.SetOutputXml(Windows(a.out));
        if (a.modeless) x.SetModeless(true);
        if (host) x.SetParent(static_cast<forms::WindowHandle>(win32::HandleValue(host)));
        // The flag decides later whether the window still needs closing and whether a status
        // without a dialog counts as a refusal.
        x.dialogEvents.EndDialog = [&](std::int16_t r) {
            ended = true;
            log.push_back("EndDialog " + std::to_string(r));
        };
        x.dialogEvents.Apply = [&] { log.push_back("Apply"); };
        // The once-shown step: the render, the dump and the input.
        std::function<void()> shown = [&] {
            // Pending messages run first, so that the dump and the picture show the dialog once it
            // has settled.
            session.RunUntilIdle();
            if (forms::FormDialog* dialog = x.Dialog())
                for (const std::u16string& note : dialog->Notes()) cli::Warning(Utf8(note));
            // Taken before the script runs, so tree and picture show the dialog as it opened, not
            // as the input left it.
            const std::string tree = session.Dump();
            if (!a.tree.empty() && !WriteWhole(a.tree, tree)) {
                cli::Error("cannot write " + a.tree);
                code = cli::kFailed;
            }
            if (!a.png.empty() && x.FrameWrapper()) {
                const HWND frame = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(x.FrameWrapper()->hWnd()));
                // An embedded dialog is drawn through its host window, otherwise the dialog's own
                // frame is drawn.
                HBITMAP pixels = ui::Render(host ? host : frame);
                std::string why;
                if (!pixels || !gdi::WritePng(pixels, a.png, why)) {
                    cli::Error("cannot draw the dialog into " + a.png + (why.empty() ? "" : ": " + why));
                    code = cli::kFailed;
                } else {
                    std::printf("ptqform: render written to %s\n", a.png.c_str());
                }
                // The bitmap belongs to this code after rendering and is released whether or not
                // the file could be written.
                if (pixels) DeleteObject(pixels);
            }
            std::vector<std::string> errors;
            // An empty script file counts as no script, so OK is pressed in that case too.
            if (!script.empty()) {
                if (!session.RunScript(script, errors))
                    for (const std::string& e : errors) cli::Error(a.script + ": " + e);
            } else if (x.Dialog()) {
                x.Dialog()->Command(u"OK");
            }
            // Lets everything that the script or OK set off run to its end, so that the test below
            // sees whether the dialog has already ended.
            session.RunUntilIdle();
            // What is still open the user closes.
            if (!ended && x.FrameWrapper())
                PostMessageW(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(x.FrameWrapper()->hWnd())), WM_CLOSE,
                             0, 0);
        };
        // The definition's scripts run; each call is logged, with its
        // status and result once a procedure ran. The start-up queues the
        // once-shown step, which a modal dialog's loop runs.
        x.dialogEvents.doScript = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                      std::int32_t& status, std::int32_t& result) {
            // The engine's own handling runs first, so that the log line shows the status and
            // result it set.
            x.doScriptEvent(proc, value, args, status, result);
            log.push_back("doScript " + Utf8(proc) +
                          (status != 0 ? " " + std::to_string(status) + " " + std::to_string(result) : ""));
            // The message is posted, not sent, so it waits until a message loop runs: the modal
            // dialog's own loop, or the session's run after show for a modeless one. The runner
            // test limits this to the first initialisation.
            if (proc == u"Ptq_Initialize" && !runner) {
                runner = NewToolWindow(false);
                shownStep = &shown;
                PostMessageW(runner, kShownMessage, 0, 0);
            }
        };
        x.hostEvents.Notify = [&](forms::Control*, forms::EventInfo& e) {
            log.push_back("Notify " + Utf8(e.Id) + " " + Utf8(e.Name) + " [" + Utf8(e.szUserData0) + "]");
        };
        // A modal dialog is driven and closed inside this call. A modeless one returns at once,
        // and its step runs in the RunUntilIdle below.
        if (x.StatusId() == 0) x.show();
        // A status counts as a refusal only if no dialog exists and none has ended. It is copied
        // because x does not outlive the block.
        if (x.StatusId() != 0 && !x.Dialog() && !ended) refused = {x.StatusId(), x.StatusString()};
        session.RunUntilIdle();
        // Cleared before the local step goes out of scope, so a late message cannot reach it.
        shownStep = nullptr;
        x.DisposeDialog();
        session.RunUntilIdle();
        // Read while x still exists. Empty text is taken below as a cancelled dialog.
        updated = x.UpdatedXml();
        if (runner) DestroyWindow(runner);
        if (host) DestroyWindow(host);
        // Windows does not remove a class that still has windows, so both tool windows are
        // destroyed first.
        UnregisterClassW(kToolWindowClass, nullptr);
    }
    // The reporter holds the local list by reference and has to be taken out before Show returns.
    ui::test::SetFailureReporter(nullptr);
    if (refused.status != 0) return Unreadable(refused);
    for (const std::string& f : failures) cli::Error(f);
    std::string events;
    for (const std::string& line : log) events += line + "\n";
    // Written for a cancelled dialog as well, since its events are then of interest too.
    if (!a.events.empty() && !WriteWhole(a.events, events)) {
        cli::Error("cannot write " + a.events);
        code = cli::kFailed;
    }
    // A dialog that wrote nothing (cancelled) leaves the older output or
    // none.
    const bool written = !updated.empty();
    const std::string text = Utf8(updated) + "\n";
    if (!written) {
        cli::Warning("the dialog was cancelled; no output written");
    } else if (a.out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (!WriteWhole(a.out, text)) {
        cli::Error("cannot write " + a.out);
        code = cli::kFailed;
    } else {
        std::printf("ptqform: output written to %s\n", a.out.c_str());
    }
    if (std::fflush(stdout) != 0) code = cli::kFailed;
    if (code != cli::kOk) return code;
    return written ? cli::kOk : cli::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "ptqform";
    std::string command, xadFile, xfdFile, inputFile, outFile, definitions, at;
    bool report = false;
    ShowArgs show;
    std::vector<std::string> operands;
    cli::Options options;
    options.dashes = cli::Dashes::NotAlone;
    // Makes a handler that stores an option's argument in the given variable, which therefore has
    // to outlive Parse. A repeated option overwrites the earlier value, and the empty outcome lets
    // parsing go on.
    auto value = [](std::string& to) {
        return [&to](const std::string& v) {
            to = v;
            return cli::Outcome();
        };
    };
    options.rows = {
        cli::HelpOption([&] { Usage(stdout, options); }),
        cli::VersionOption(),
        {{"--xad"}, cli::Takes::Next, "FILE", "the attribute definition", value(xadFile)},
        {{"--xfd"}, cli::Takes::Next, "FILE", "the form definition", value(xfdFile)},
        {{"--input"}, cli::Takes::Next, "FILE", "the input XML", value(inputFile)},
        {{"--definitions"}, cli::Takes::Next, "DIR", "the definition folder (default: the install's\nshare/quillon/forms)",
         value(definitions)},
        {{"--report"}, cli::Takes::Nothing, "", "complete: list the required elements the input lacks\n(from the attribute definition) and change nothing",
         cli::Set(report)},
        {{"--at"}, cli::Takes::Next, "XPATH", "validate: the node of the input whose values are checked", value(at)},
        {{"--out"}, cli::Takes::Next, "FILE", "write the result there (default: standard output)", value(outFile)},
        {{"--input-script"}, cli::Takes::Next, "S.uis", "show: the input that drives the dialog", value(show.script)},
        {{"--events"}, cli::Takes::Next, "LOG", "show: write the host's events there, one a line", value(show.events)},
        {{"--png"}, cli::Takes::Next, "P", "show: draw the shown dialog into this PNG", value(show.png)},
        {{"--tree"}, cli::Takes::Next, "T", "show: write the window tree of the shown dialog there", value(show.tree)},
        {{"--modeless"}, cli::Takes::Nothing, "", "show: a modeless dialog", cli::Set(show.modeless)},
        {{"--embedded"}, cli::Takes::Nothing, "", "show: the frame of a dialog inside a host window",
         cli::Set(show.embedded)},
    };
    options.operand = cli::Collect(operands);
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (operands.size() != 1 ||
        (operands[0] != "expand" && operands[0] != "complete" && operands[0] != "default-xml" && operands[0] != "models" &&
         operands[0] != "validate" && operands[0] != "show")) {
        Usage(stderr, options);
        return cli::kUsage;
    }
    // From here on the command is one of the six known words, so the last branch at the end can
    // stand for models without a test.
    command = operands[0];
    if (!outFile.empty()) {
        std::error_code ec;
        // Asks whether both paths lead to the same existing file, so another spelling or a link is
        // noticed as well. An output that does not exist yet has nothing to overwrite and passes.
        for (const std::string* in : {&xadFile, &xfdFile, &inputFile})
            if (!in->empty() && fs::equivalent(*in, outFile, ec))
                return *cli::BadUsage("--out names an input file: " + outFile);
    }
    if (command == "show" && inputFile.empty()) return *cli::BadUsage("show needs --input");
    // Refusing these options elsewhere keeps a mistyped command from silently ignoring them.
    if (command != "show" && (!show.script.empty() || !show.events.empty() || !show.png.empty() ||
                              !show.tree.empty() || show.modeless || show.embedded))
        return *cli::BadUsage("--input-script, --events, --png, --tree, --modeless and --embedded go with show");
    if (command == "show") {
        std::error_code ec;
        // The same test for all the files show can write, with the script counted among the
        // inputs.
        for (const std::string* written : {&show.events, &show.png, &show.tree, &outFile})
            for (const std::string* in : {&xadFile, &xfdFile, &inputFile, &show.script})
                if (!written->empty() && !in->empty() && fs::equivalent(*in, *written, ec))
                    return *cli::BadUsage("an output names an input file: " + *written);
    }
    if (command == "validate" && (xadFile.empty() || inputFile.empty()))
        return *cli::BadUsage("validate needs --xad and --input");
    if (!at.empty() && command != "validate") return *cli::BadUsage("--at goes with validate");
    if ((command == "complete" || command == "models") && inputFile.empty())
        return *cli::BadUsage(command + " needs --input");
    if ((command == "expand" || command == "default-xml") && xadFile.empty() && inputFile.empty())
        return *cli::BadUsage(command + " needs --xad or --input");

    forms::DefinitionPlaces places;
    if (definitions.empty()) {
        std::error_code ec;
        // On Linux this link leads to the running program. For "/opt/x/bin/ptqform" the two parent
        // steps give "/opt/x", under which the definition folder is looked for.
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        definitions = (exe.parent_path().parent_path() / "share" / "quillon" / "forms").string();
    }
    places.root = Windows(definitions);
    const std::u16string input = inputFile.empty() ? u"" : Windows(inputFile);
    // Cuts the file name off at the last backslash: "C:\in\a.xml" gives "C:\in". The path is
    // absolute, so there is one to find.
    if (!input.empty()) places.inputFolder = input.substr(0, input.find_last_of(u'\\'));
    std::u16string xad = xadFile.empty() ? u"" : Windows(xadFile), xfd = xfdFile.empty() ? u"" : Windows(xfdFile);
    // The folders of definitions named on the command line also become places to look for
    // includes.
    for (const std::u16string* given : {&xad, &xfd})
        if (!given->empty()) places.hostFolders.push_back(given->substr(0, given->find_last_of(u'\\')));

    Refusal refusal;
    // The state shared by the expander, the completion and the instance builder, which also leave
    // their status and text in it. Each of the three documents has its own group registry.
    clssGlobals_ g;
    g.colGrps_xad = std::make_shared<forms::clsGrpNames>();
    g.colGrps_xml = std::make_shared<forms::clsGrpNames>();
    g.colGrps_xfd = std::make_shared<forms::clsGrpNames>();
    g.colNodes_ = std::make_shared<forms::InstanceCollection>();
    if (!input.empty()) {
        // Loaded before any definition, so an unreadable input is reported first. Without --input,
        // as expand and default-xml allow, the pointer stays null.
        g.xml = LoadFile(input, refusal);
        // validate and show tell an unreadable document by their own status.
        if (!g.xml) return command == "validate" || command == "show" ? Unreadable(refusal) : Refuse(refusal);
    }
    if (command == "validate") return Validate(places, g, xad, xfd, win32::Utf16FromUtf8(at), outFile);
    if (report && command != "complete") return *cli::BadUsage("--report goes with complete");
    // The report works from the attribute definition alone, so a given form definition is dropped
    // here and not searched for below.
    if (report) xfd.clear();
    if (command == "show") {
        if (xfd.empty()) {
            // A missing form definition is no error for show, so this refusal is thrown away and
            // xfd stays empty.
            Refusal none;
            FindCompanion(places, input, u"XFDef", xfd, none);
        }
        _com_ptr_t<IXMLDOMDocument> shownForm;
        if (!xfd.empty() && !(shownForm = LoadFile(xfd, refusal))) return Unreadable(refusal);
        if (xad.empty()) {
            Refusal none;
            FindCompanion(places, input, u"XADef", xad, none);
        }
        if (!xad.empty()) {
            // Loaded and expanded here, so a refused definition ends with status 3 before a window
            // is made; Show then gets the expanded text.
            if (!(g.xad_ = LoadFile(xad, refusal))) return Unreadable(refusal);
            forms::XDefExpander expander(g, places, xad);
            std::int16_t level = 0;
            if (!expander.ExpandXDefIncludes(g.xad_, g.xad_, level))
                return Unreadable({g.gnStatusCode, g.gszStatusString});
        }
        show.out = outFile;
        return Show(places, g.xad_ ? forms::dom::XmlOf(g.xad_) : u"",
                    shownForm ? forms::dom::XmlOf(shownForm) : u"", forms::dom::XmlOf(g.xml), show);
    }
    // Completing from a form needs no attribute definition. Where one is needed and not found,
    // complete alone goes on, because a form may still turn up below; the refusal is kept for that
    // case.
    const bool needsXad = command != "complete" || xfd.empty();
    if (xad.empty() && needsXad && !input.empty() && !FindCompanion(places, input, u"XADef", xad, refusal) &&
        command != "complete")
        return Refuse(refusal);
    // Complete requires an input, so with no definition the search above has run and filled in the
    // refusal that is printed here.
    if (report && xad.empty()) return Refuse(refusal);
    // The form companion is looked for only by complete without --report and by models. If it is
    // missing, the search's refusal is dropped and the command goes on without a form.
    if (xfd.empty() && ((command == "complete" && !report) || command == "models") && !input.empty()) {
        Refusal none;
        FindCompanion(places, input, u"XFDef", xfd, none);
    }
    // Neither definition was found: the refusal printed is the one from the search for the
    // attribute definition.
    if (command == "complete" && xad.empty() && xfd.empty()) return Refuse(refusal);
    if (!xad.empty()) {
        g.xad_ = LoadFile(xad, refusal);
        if (!g.xad_) return Refuse(refusal);
        // Expands in place, so the commands below work on the definition with its includes already
        // inserted.
        forms::XDefExpander expander(g, places, xad);
        std::int16_t level = 0;
        if (!expander.ExpandXDefIncludes(g.xad_, g.xad_, level))
            return Refuse({g.gnStatusCode, g.gszStatusString});
    }
    _com_ptr_t<IXMLDOMDocument> form;
    if (!xfd.empty()) {
        form = LoadFile(xfd, refusal);
        if (!form) return Refuse(refusal);
    }

    std::string out;
    std::u16string error;
    if (command == "expand") {
        out = Utf8(forms::dom::XmlOf(g.xad_));
    } else if (command == "default-xml") {
        // Empty text stands for failure here, with the reason left in g.
        const std::u16string text = forms::CreateDefaultXml(g);
        if (text.empty()) return Refuse({g.gnStatusCode, g.gszStatusString});
        out = Utf8(text);
    } else if (command == "complete" && report) {
        forms::clsRptError errors;
        std::vector<std::u16string> notes;
        // The error list makes this walk a report; the complete command below passes null for it
        // and gets the input completed.
        if (!forms::WalkDefsFromRoot(g.xml, g.xad_, &errors, notes, error))
            return Refuse({forms::kStatusDefinitionRefused, error});
        std::vector<std::pair<std::u16string, std::u16string>>* list = nullptr;
        errors.getErrorList(list);
        for (const auto& e : *list) {
            // Line breaks become blanks, so that each missing element takes one line.
            std::u16string text = forms::WithLf(e.second);
            for (char16_t& c : text)
                if (c == u'\n') c = u' ';
            out += Utf8(text) + "\n";
        }
    } else if (command == "complete") {
        std::vector<std::u16string> notes;
        // A form definition takes precedence over the attribute definition. Either walk changes
        // g.xml in place, and that document is then written out; only the walk over the attribute
        // definition can add notes.
        const bool ok = form ? forms::WalkFormFromRoot(g.xml, form, error)
                             : forms::WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
        if (!ok) return Refuse({forms::kStatusDefinitionRefused, error});
        for (const std::u16string& note : notes) cli::Warning(Utf8(note));
        out = Utf8(forms::dom::XmlOf(g.xml));
    } else {
        forms::InstanceCollection definitionModels, formModels;
        forms::InstanceBuilder builder(g, form);
        builder.BuildInstances(u"/*", definitionModels, g.xad_, *g.colGrps_xad, forms::kModeAttributeDefinition);
        // The input's models go into g.colNodes_ and not into a local collection, which is why the
        // dump below reads them from there.
        if (!builder.BuildInputInstances(u"/*")) return Refuse({g.gnStatusCode, g.gszStatusString});
        if (form) builder.BuildInstances(u"/*", formModels, form, *g.colGrps_xfd, forms::kModeFormDefinition);
        // Numbering starts at 0 again for each document, and each document's models are followed
        // by its group registry.
        std::size_t i = 0;
        for (const auto& m : definitionModels) DumpModel(out, "xad", std::to_string(i++), *m);
        DumpRegistry(out, "xad", *g.colGrps_xad);
        i = 0;
        for (const auto& m : *g.colNodes_) DumpModel(out, "xml", std::to_string(i++), *m);
        DumpRegistry(out, "xml", *g.colGrps_xml);
        i = 0;
        for (const auto& m : formModels) DumpModel(out, "xfd", std::to_string(i++), *m);
        DumpRegistry(out, "xfd", *g.colGrps_xfd);
    }
    // Output that has content ends with a line break; empty output, such as a report with nothing
    // missing, stays empty.
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (outFile.empty()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        return std::fflush(stdout) == 0 ? cli::kOk : cli::kFailed;
    }
    if (!WriteWhole(outFile, out)) {
        cli::Error("cannot write " + outFile);
        return cli::kFailed;
    }
    return cli::kOk;
}
