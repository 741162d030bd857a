// The files the route tests exchange with the test router and the oracles:
// routes ("id,cost,edges[,unique][,turns]", edges "<record><+|->" apart by
// blanks) and arc dumps ("from_node,to_node,cost,fid,d" from the oracle,
// "fid,d,cost" from netroute), and running those programs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace routefiles {

struct SRoute {
    double cost = 0;
    std::string edges;               // as written
    std::vector<std::string> steps;  // the edges one by one
    bool unique = true;
    double turns = 0;  // netroute --turn-costs
};

inline std::vector<std::string> Split(const std::string& line, char by) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, by)) out.push_back(f);
    if (!line.empty() && line.back() == by) out.emplace_back();
    return out;
}

// id -> route of a routes file.
inline std::map<std::string, SRoute> ReadRoutes(const std::string& path) {
    std::map<std::string, SRoute> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("id,cost,edges", 0), 0u) << path;
    const std::vector<std::string> header = Split(line, ',');
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ',');
        if (f.size() != header.size() || f.size() < 3) {
            ADD_FAILURE() << path << ": " << line;
            continue;
        }
        SRoute r;
        r.cost = std::stod(f[1]);
        r.edges = f[2];
        std::stringstream steps(f[2]);
        for (std::string e; steps >> e;) r.steps.push_back(e);
        for (std::size_t i = 3; i < f.size(); ++i) {
            if (header[i] == "unique") r.unique = f[i] == "1";
            if (header[i] == "turns") r.turns = std::stod(f[i]);
        }
        out[f[0]] = r;
    }
    return out;
}

// "<record><+|->" -> cost of every arc of an arc dump.
inline std::map<std::string, double> ReadArcs(const std::string& path) {
    std::map<std::string, double> out;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const bool oracle = line == "from_node,to_node,cost,fid,d";
    EXPECT_TRUE(oracle || line == "fid,d,cost") << path;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ',');
        if (oracle && f.size() == 5) out[f[3] + f[4]] = std::stod(f[2]);
        if (!oracle && f.size() == 3) out[f[0] + f[1]] = std::stod(f[2]);
    }
    return out;
}

// The network's lengths ("mine", from netroute's dump) against the oracle's
// stored-length arcs: the same arcs, each within 1e-6 relative, except an arc
// whose measured length lies at a half metre, which the network's own
// coordinates (on the stored grid) may round to the neighbouring metre.
// Returns the number of such arcs.
inline int CheckStoredLengths(const std::map<std::string, double>& mine, const std::map<std::string, double>& theirs) {
    constexpr double kMetresPerMile = 1609.33;
    int boundary = 0;
    EXPECT_EQ(mine.size(), theirs.size());
    for (const auto& [arc, v] : theirs) {
        const auto m = mine.find(arc);
        if (m == mine.end()) {
            ADD_FAILURE() << "arc " << arc << " is not in the network";
            continue;
        }
        if (std::fabs(m->second - v) <= 1e-6 * v) continue;
        ++boundary;
        EXPECT_NEAR(std::fabs(m->second - v) * kMetresPerMile, 1.0, 1e-3) << "arc " << arc;
    }
    EXPECT_LE(boundary * 1000, static_cast<int>(theirs.size()) + 999) << "more than one arc in 1000 a metre off";
    return boundary;
}

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The exit status of a shell command, -1 when it did not exit.
inline int RunCommand(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace routefiles
