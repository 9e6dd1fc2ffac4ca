// trovela-library scan DIR [--members] [--subfolders] [--no-cache]: the rows a directory
// pane lists for a folder, with the titles and artists the background reader gives them.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "library/folder_scan.h"
#include "rows_output.h"

namespace trovela::library_cli {

namespace {

constexpr const char* kUsage = "scan DIR [--members] [--subfolders] [--no-cache]";

// Options and the folder may come in any order. Nothing is scanned until all arguments have been
// accepted, so a bad one gives 2 with no rows printed.
int RunScan(const std::vector<std::string>& args) {
    ScanOptions options;
    bool cache = true;
    std::string folder;
    for (const std::string& arg : args) {
        if (arg == "--members")
            options.members = true;
        else if (arg == "--subfolders")
            options.subfolders = true;
        else if (arg == "--no-cache")
            cache = false;
        else if (!arg.empty() && arg[0] == '-')
            return UsageError("unknown option " + arg, kUsage);
        else if (folder.empty())
            folder = arg;
        else
            return UsageError("scan takes one folder", kUsage);
    }
    // This also catches an empty argument, which passes the loop as a folder name but leaves the
    // folder empty.
    if (folder.empty()) return UsageError("scan takes one folder", kUsage);
    ScanResult scan = ScanFolder(folder, options, 0);
    // With --no-cache this is null, which FillTitles accepts. One cache serves all rows of the
    // scan.
    auto infoCache = OpenCache(cache);
    std::string out;
    for (SongRow& row : scan.rows) {
        // This must come before the line is built, since the title and artist columns read below
        // may not exist until it has run.
        FillTitles(row, infoCache.get());
        // Seven fields, with tabs inside the text escaped by Field, so a reader can split each
        // line at its tabs.
        out += KindField(row.entry) + '\t' + Field(row.Column(kColumnIndex)) + '\t' +
               Field(row.caption) + '\t' + Field(row.Column(kColumnTitle)) + '\t' +
               Field(row.Column(kColumnArtist)) + '\t' + Field(row.entry.Path) + '\t' +
               Field(row.entry.MemberName) + '\n';
    }
    // The rows go out before the problems are reported: a folder that was read only in part still
    // gives the rows that were found, and the exit code 1 tells the caller that something was
    // missed.
    if (!WriteOut(out)) {
        std::fprintf(stderr, "trovela-library: cannot write the rows\n");
        return 1;
    }
    for (const ScanProblem& problem : scan.problems) {
        if (problem.kind == ScanProblem::FolderUnreadable)
            std::fprintf(stderr, "trovela-library: cannot list %s: %s\n", problem.path.c_str(),
                         problem.reason.c_str());
        else
            std::fprintf(stderr, "trovela-library: %s\n", problem.reason.c_str());
    }
    return scan.problems.empty() ? 0 : 1;
}

const CommandRegistration kScan({"scan", kUsage, RunScan});

}  // namespace

}  // namespace trovela::library_cli
