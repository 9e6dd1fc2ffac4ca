/*
 * Turns command-line arguments into a loaded list with its titles filled in, and load failures
 * into a message and an exit code. ParseListArguments fills the ListArguments that LoadList then
 * reads, so it has to run first. The status in the returned load is left for the caller to check.
 */
#include "catalogue_load.h"

#include <cstdio>

#include "command.h"
#include "rows_output.h"

namespace trovela::library_cli {

int ParseListArguments(const std::vector<std::string>& args, std::size_t fileCount,
                       const char* usage, ListArguments& list) {
    for (const std::string& arg : args) {
        if (arg == "--members")
            list.members = true;
        else if (arg == "--no-cache")
            list.cache = false;
        else if (!arg.empty() && arg[0] == '-')
            return UsageError("unknown option " + arg, usage);
        else
            list.files.push_back(arg);
    }
    // Checked after the loop, so options may stand before or after the file names. An empty
    // argument counts as a file.
    if (list.files.size() != fileCount)
        return UsageError(fileCount == 1 ? "give one list file" : "give the input and output files",
                          usage);
    return 0;
}

CatalogueLoad LoadList(const std::string& path, const ListArguments& list) {
    ScanOptions options;
    options.members = list.members;
    CatalogueLoad load = LoadCatalogueFile(path, options);
    // One cache serves all the rows and is released on return; FillTitles only borrows the
    // pointer.
    auto cache = OpenCache(list.cache);
    // This runs whatever the load status, so rows read before an error get their titles too.
    for (SongRow& row : load.rows) FillTitles(row, cache.get());
    return load;
}

int ReportLoadError(const CatalogueLoad& load) {
    const char* what = "cannot read the list";
    switch (load.status) {
        case CatalogueLoad::CannotOpen:
            what = "cannot open the list";
            break;
        case CatalogueLoad::BadFormat:
            what = "not a valid catalogue file";
            break;
        case CatalogueLoad::UnknownExtension:
            what = "unknown list format";
            break;
        case CatalogueLoad::ReadError:
            what = "the list is damaged (the rows before the damage were read)";
            break;
        // Returns before the print, so a good load writes nothing.
        case CatalogueLoad::Ok:
            return 0;
    }
    std::fprintf(stderr, "trovela-library: %s: %s\n", what, load.detail.c_str());
    return 1;
}

}  // namespace trovela::library_cli
