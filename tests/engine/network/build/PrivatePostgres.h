// A PostgreSQL server of a test's own: a cluster made in a folder of the
// test, listening only on a Unix socket in that folder, stopped and removed
// with it. As root the server runs as the "postgres" account.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace buildtest {

class PrivatePostgres {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    // What this machine lacks to run one, or "" when nothing.
    static std::string Missing() {
        for (const char* tool : {"initdb", "pg_ctl", "postgres"})
            if (!std::filesystem::exists(std::string(kBin) + "/" + tool)) return std::string(kBin) + "/" + tool;
        for (const char* tool : {"/usr/bin/psql", "/usr/bin/shp2pgsql"})
            if (!std::filesystem::exists(tool)) return tool;
        for (const char* ext : {"postgis", "pgrouting"}) {
            const std::string control = std::string("/usr/share/postgresql/15/extension/") + ext + ".control";
            if (!std::filesystem::exists(control)) return control;
        }
        if (::geteuid() == 0 && !::getpwnam("postgres")) return "the postgres account (the server refuses root)";
        return "";
    }

    explicit PrivatePostgres(testsupport::TempDir& dir) : m_dir(dir.File("pg")) {}
    ~PrivatePostgres() {
        if (m_started) Shell(Server() + std::string(kBin) + "/pg_ctl -D '" + m_dir + "/data' -m immediate -w stop >/dev/null 2>&1");
    }
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // initdb and pg_ctl start; false with their log in `log`.
    bool Start(std::string& log) {
        std::filesystem::create_directories(m_dir);
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (!pw) return false;
            // The account must reach the folder and own its own.
            for (std::filesystem::path p = m_dir; p.has_parent_path() && p != p.parent_path(); p = p.parent_path()) {
                if (p.string() == std::filesystem::temp_directory_path().string()) break;
                ::chmod(p.c_str(), 0755);
            }
            if (::chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) return false;
        }
        const std::string out = " >>'" + m_dir + "/server.log' 2>&1";
        m_started = Shell(Server() + std::string(kBin) + "/initdb -D '" + m_dir +
                          "/data' -U quillon --auth=trust -E UTF8 --no-locale --no-sync" + out) &&
                    Shell(Server() + std::string(kBin) + "/pg_ctl -D '" + m_dir + "/data' -o \"-c listen_addresses='' -k '" +
                          m_dir + "' -c fsync=off\" -l '" + m_dir + "/server.run.log' -w start" + out);
        if (!m_started) log = Read(m_dir + "/server.log") + Read(m_dir + "/server.run.log");
        return m_started;
    }

    // Runs a shell command; Psql() is the client command for this server.
    bool Shell(const std::string& command) const { return std::system(command.c_str()) == 0; }
    std::string Psql() const { return "/usr/bin/psql -X -q -v ON_ERROR_STOP=1 -h '" + m_dir + "' -U quillon -d postgres"; }
    // The unaligned rows ("a|b|c" lines) of a query; false when psql fails.
    bool Query(const std::string& sql, std::string& rows) const {
        const std::string file = m_dir + "/query.out";
        if (!Shell(Psql() + " -At -c \"" + sql + "\" >'" + file + "' 2>>'" + m_dir + "/psql.log'")) return false;
        rows = Read(file);
        return true;
    }
    const std::string& Folder() const { return m_dir; }

private:
    static std::string Server() { return ::geteuid() == 0 ? "runuser -u postgres -- " : ""; }
    static std::string Read(const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::array<char, 4096> b;
            for (std::size_t n; (n = std::fread(b.data(), 1, b.size(), f)) > 0;) text.append(b.data(), n);
            std::fclose(f);
        }
        return text;
    }

    std::string m_dir;
    bool m_started = false;
};

}  // namespace buildtest
