/*
 * Builds and installs the two texts that tie ".lyr" files to the launcher on a freedesktop system,
 * or deletes them again. RegisterDesktop drives the rest: it makes the texts, writes each through
 * WriteReplacing, and then lets Refresh rebuild the databases from the folders. The files must
 * therefore be in place, or gone, before the tools run. Failures to write or remove a file are
 * passed up through Fail, whereas the outcome of a refresh is not.
 */
#include "launcher/register/Desktop.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "launcher/start/StartProgram.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// Escapes for element content in one pass over the input, so the '&' of an entity just added is
// not escaped again: "a&b" becomes "a&amp;b". Quotes stay as they are, so the result does not suit
// an attribute value.
std::string XmlText(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The program as one quoted argument of an Exec key: inside the quotes
// '"', '`', '$' and '\' are escaped with '\', '%' is doubled; then the
// value's own escape doubles every '\'.
std::string ExecArgument(const std::string& program) {
    // The two passes must stay in this order. A path /opt/a$b is first quoted as "/opt/a\$b" and
    // then stored as "/opt/a\\$b"; a single backslash in the path ends up as four.
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The temporary file lies in the target's own folder, so the rename stays within one directory and
// a reader finds either the old text or the whole new one.
bool WriteReplacing(const fs::path& path, const std::string& text, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return Fail(error, path.parent_path().string() + ": " + ec.message());
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered output may fail only when it is flushed, so the stream is tested after this.
        out.flush();
        if (!out) {
            fs::remove(temp, ec);
            return Fail(error, temp.string() + ": cannot be written");
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail(error, path.string() + ": " + ec.message());
    }
    return true;
}

// Runs a database tool over `folder` when it is installed.
void Refresh(const char* tool, const char* option, const fs::path& folder) {
    // Only the first executable copy found is run. With none installed, nothing happens and the
    // registration still counts as done.
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string program = std::string(dir) + tool;
        if (::access(program.c_str(), X_OK) != 0) continue;
        if (const std::optional<pid_t> pid = StartProgram(program, option ? std::vector<std::string>{option, folder.string()}
                                                                          : std::vector<std::string>{folder.string()})) {
            // Waiting reaps the child and keeps the two refreshes one after the other; the status
            // is not looked at.
            int status = 0;
            ::waitpid(*pid, &status, 0);
        }
        return;
    }
}

}  // namespace

// A relative value counts as unset: XDG_DATA_HOME=data with HOME=/home/me gives
// /home/me/.local/share.
std::optional<std::string> UserDataFolder(std::string* error) {
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/') return std::string(d);
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.local/share";
    Fail(error, "neither XDG_DATA_HOME nor HOME is set to an absolute folder");
    return std::nullopt;
}

std::optional<std::string> DesktopEntryText(const std::string& program, const std::string& description,
                                            std::string* error) {
    // A newline in the path would end the Exec line and turn the rest into a line of its own. The
    // cast matters where char is signed: bytes of UTF-8 letters from 0x80 up would be negative and
    // wrongly fall below 0x20.
    for (char c : program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            Fail(error, program + ": a control character in the program's path");
            return std::nullopt;
        }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Startwell\n"
           "Comment=Opens " + description + " files in the map or the globe application\n"
           "Exec=" + ExecArgument(program) + " %F\n"
           "MimeType=" + kLayerMimeType + ";\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string MimePackageText(const std::string& description) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" + std::string(kLayerMimeType) + "\">\n"
           "    <comment>" + XmlText(description) + "</comment>\n"
           "    <glob pattern=\"*.lyr\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

bool RegisterDesktop(const std::string& data, const std::string& program, const std::string& description,
                     bool doRegister, std::string* error) {
    const fs::path entry = fs::path(data) / "applications" / kDesktopEntryName;
    const fs::path package = fs::path(data) / "mime" / "packages" / kMimePackageName;
    if (doRegister) {
        // The entry's text is made before anything is written, so a refused path leaves both files
        // as they were. If writing the entry fails, the package written just before it stays.
        const std::optional<std::string> text = DesktopEntryText(program, description, error);
        if (!text || !WriteReplacing(package, MimePackageText(description), error) ||
            !WriteReplacing(entry, *text, error))
            return false;
    } else {
        for (const fs::path& p : {entry, package}) {
            std::error_code ec;
            // Removing a file that does not exist sets no error, so a repeated removal succeeds.
            fs::remove(p, ec);
            if (ec) return Fail(error, p.string() + ": " + ec.message());
        }
        if (!fs::exists(fs::path(data) / "mime")) return true;
    }
    Refresh("update-mime-database", nullptr, fs::path(data) / "mime");
    if (fs::exists(entry.parent_path())) Refresh("update-desktop-database", "-q", entry.parent_path());
    return true;
}

}  // namespace launcher
