// trovela-library catalogue FILE [--members] [--no-cache]: the rows of a ".jbk", ".cat",
// ".m3u" or ".m3u8" list as the catalogue page shows them.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue_load.h"
#include "command.h"
#include "rows_output.h"

namespace trovela::library_cli {

namespace {

constexpr const char* kUsage = "catalogue FILE [--members] [--no-cache]";

int RunCatalogue(const std::vector<std::string>& args) {
    ListArguments list;
    // Past this line list.files holds exactly one name, so files[0] exists.
    if (int bad = ParseListArguments(args, 1, kUsage, list); bad != 0) return bad;
    CatalogueLoad load = LoadList(list.files[0], list);
    // A read error does not stop here: the rows read before the damage are still printed, and the
    // error is reported at the end.
    if (load.status != CatalogueLoad::Ok && load.status != CatalogueLoad::ReadError)
        return ReportLoadError(load);
    std::string out;
    for (const SongRow& row : load.rows) {
        out += KindField(row.entry);
        out += '\t' + Field(row.Column(kColumnIndex)) + '\t' + Field(row.caption);
        // The index and the caption were written just above, so this loop starts at the title
        // column and runs to the last one.
        for (std::size_t k = kColumnTitle; k < kColumnCount; ++k)
            out += '\t' + Field(row.Column(k));
        out += '\t' + Field(row.entry.Path) + '\t' + Field(row.entry.MemberName) + '\n';
    }
    if (!WriteOut(out)) {
        std::fprintf(stderr, "trovela-library: cannot write the rows\n");
        return 1;
    }
    // A damaged list gives its rows on standard output, the message on standard error and exit
    // code 1.
    return load.status == CatalogueLoad::Ok ? 0 : ReportLoadError(load);
}

const CommandRegistration kCatalogue({"catalogue", kUsage, RunCatalogue});

}  // namespace

}  // namespace trovela::library_cli
