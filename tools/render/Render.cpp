#include "tools/render/Render.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

namespace render {
namespace {

std::mutex g_mutex;
std::map<std::string, Entry>& Entries() {
    static auto* m = new std::map<std::string, Entry>;
    return *m;
}

struct Options {
    std::vector<std::string> operands;
    std::string input, png, tree;
    bool system = false;
};

constexpr const char* kUsage =
    "usage: quillon-render dialog <module> <id> | form <input.xml> | <entry>\n"
    "       [--input <script.uis>] [--png <file>] [--tree <file|->] [--font=test|system]";

// 0 when read, 3 for --help; 2 with the message otherwise.
int Parse(const std::vector<std::string>& args, Options& o, std::string& why) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                why = "option " + a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--help") {
            why = "";
            return 3;
        }
        if (a == "--input" || a == "--png" || a == "--tree") {
            if (!value(a == "--input" ? o.input : a == "--png" ? o.png : o.tree)) return 2;
        } else if (a.rfind("--font=", 0) == 0) {
            const std::string f = a.substr(7);
            if (f != "test" && f != "system") {
                why = "option --font takes test or system, not \"" + f + "\"";
                return 2;
            }
            o.system = f == "system";
        } else if (a.size() > 1 && a[0] == '-') {
            why = "unknown option " + a;
            return 2;
        } else {
            o.operands.push_back(a);
        }
    }
    if (o.operands.empty()) {
        why = "no command given";
        return 2;
    }
    return 0;
}

std::string ReadFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

INT_PTR CALLBACK ShowProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? TRUE : FALSE; }

// A dialog id: a number, or a template name.
LPCWSTR DialogName(const std::string& id, std::u16string& text) {
    if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos && id.size() <= 5) {
        const unsigned long v = std::stoul(id);
        if (v > 0 && v < 0x10000) return MAKEINTRESOURCEW(static_cast<WORD>(v));
    }
    text = win32::Utf16FromUtf8(id);
    return text.c_str();
}

FormEntry& Forms() {
    static auto* f = new FormEntry;
    return *f;
}

}  // namespace

void SetFormEntry(FormEntry entry) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Forms() = std::move(entry);
}

void RegisterEntry(const std::string& name, Entry entry) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Entries()[name] = std::move(entry);
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Result* result) {
    Options o;
    std::string why;
    if (const int parsed = Parse(args, o, why)) {
        if (parsed == 3) {  // --help
            out << kUsage << "\n";
            return 0;
        }
        err << "quillon-render: " << why << "\n" << kUsage << "\n";
        return 2;
    }
    const std::string& command = o.operands[0];
    Entry entry;
    if (command == "dialog") {
        if (o.operands.size() != 3) {
            err << "quillon-render: dialog takes <module> <id>\n" << kUsage << "\n";
            return 2;
        }
    } else if (command == "form") {
        if (o.operands.size() != 2) {
            err << "quillon-render: form takes <input.xml>\n" << kUsage << "\n";
            return 2;
        }
        FormEntry forms;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            forms = Forms();
        }
        if (!forms.make) {
            err << "quillon-render: form definitions are not supported yet\n";
            return 1;
        }
        const std::string file = o.operands[1];
        auto cause = std::make_shared<std::string>();
        entry.make = [forms, file, cause] { return forms.make(file, *cause); };
        entry.cleanup = forms.cleanup;
        entry.failure = [file, cause] { return "form " + file + ": " + *cause; };
    } else {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = Entries().find(command);
        if (it == Entries().end() || o.operands.size() != 1) {
            err << "quillon-render: no command or entry named \"" << command << "\"\n" << kUsage << "\n";
            return 2;
        }
        entry = it->second;
    }
    std::string script;
    if (!o.input.empty()) {
        bool ok;
        script = ReadFile(o.input, ok);
        if (!ok) {
            err << "quillon-render: cannot read the input " << o.input << "\n";
            return 1;
        }
    }

    const gdi::FontMode oldFont = gdi::GetFontMode();
    gdi::SetFontMode(o.system ? gdi::FontMode::System : gdi::FontMode::Test);
    std::vector<std::string> failures;
    ui::test::SetFailureReporter([&](const std::string& f) { failures.push_back(f); });
    int code = 0;
    {
        ui::test::Session session;
        HWND window = nullptr;
        if (command == "dialog") {
            const std::u16string moduleName = win32::Utf16FromUtf8(o.operands[1]);
            HMODULE module = GetModuleHandleW(moduleName.c_str());
            if (!module) {
                err << "quillon-render: no module named \"" << o.operands[1] << "\" is registered\n";
                code = 1;
            } else {
                std::u16string text;
                window = CreateDialogParamW(module, DialogName(o.operands[2], text), nullptr, ShowProc, 0);
                if (!window) {
                    std::string cause = "dialog " + o.operands[2] + " could not be made";
                    for (const ui::ModalCall& c : session.ModalCalls())
                        if (c.kind == ui::ModalKind::DialogFailure) win32::Utf8FromUtf16(c.text, cause);
                    err << "quillon-render: module " << o.operands[1] << ": " << cause << "\n";
                    code = 1;
                } else {
                    ShowWindow(window, SW_SHOWNORMAL);
                }
            }
        } else {
            window = entry.make ? entry.make() : nullptr;
            if (!window) {
                if (entry.failure)
                    err << "quillon-render: " << entry.failure() << "\n";
                else
                    err << "quillon-render: entry " << command << " made no window\n";
                code = 1;
            }
        }
        if (window) {
            session.RunUntilIdle();
            std::vector<std::string> errors;
            if (!script.empty() && !session.RunScript(script, errors)) {
                for (const std::string& e : errors) err << "quillon-render: " << o.input << ": " << e << "\n";
                code = 1;
            }
            session.RunUntilIdle();
            if (!failures.empty()) {
                for (const std::string& f : failures) err << "quillon-render: " << f << "\n";
                code = 1;
            }
        }
        if (window && code == 0) {
            const std::string tree = session.Dump();
            HBITMAP pixels = ui::Render(window);
            if (!pixels) {
                err << "quillon-render: the window could not be drawn\n";
                code = 1;
            } else {
                const std::uint64_t hash = gdi::PixelHash(pixels);
                if (result) {
                    result->tree = tree;
                    result->hash = hash;
                }
                std::string pngWhy;
                if (!o.png.empty() && !gdi::WritePng(pixels, o.png, pngWhy)) {
                    err << "quillon-render: " << pngWhy << "\n";
                    code = 1;
                }
                DeleteObject(pixels);
                if (o.tree == "-" || (o.tree.empty() && o.png.empty())) {
                    out << tree;
                } else if (!o.tree.empty()) {
                    std::ofstream t(o.tree + ".part", std::ios::binary);
                    t << tree;
                    t.close();
                    if (!t || std::rename((o.tree + ".part").c_str(), o.tree.c_str()) != 0) {
                        std::remove((o.tree + ".part").c_str());
                        err << "quillon-render: cannot write the tree " << o.tree << "\n";
                        code = 1;
                    }
                }
            }
        }
        if (window && IsWindow(window)) DestroyWindow(window);
        session.RunUntilIdle();
        if (entry.cleanup) entry.cleanup();
    }
    ui::test::SetFailureReporter(nullptr);
    gdi::SetFontMode(oldFont);
    if (code == 0 && !failures.empty()) {
        for (const std::string& f : failures) err << "quillon-render: " << f << "\n";
        code = 1;
    }
    return code;
}

}  // namespace render
