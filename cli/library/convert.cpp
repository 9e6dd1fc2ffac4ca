// trovela-library convert IN OUT.jbk [--members] [--no-cache]: writes any list as ".jbk",
// with the titles and artists the catalogue page would show.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue_load.h"
#include "command.h"

namespace trovela::library_cli {

namespace {

constexpr const char* kUsage = "convert IN OUT.jbk [--members] [--no-cache]";

int RunConvert(const std::vector<std::string>& args) {
    ListArguments list;
    if (int bad = ParseListArguments(args, 2, kUsage, list); bad != 0) return bad;
    const std::string& out = list.files[1];
    if (CatalogueFormatOf(out) != CatalogueFormat::Jbk)
        return UsageError("the output must be a .jbk file: " + out, kUsage);
    CatalogueLoad load = LoadList(list.files[0], list);
    // A damaged list is not written: the output would silently lose its end.
    if (load.status != CatalogueLoad::Ok) return ReportLoadError(load);
    SaveCatalogueFile(out, load.rows);
    return 0;
}

const CommandRegistration kConvert({"convert", kUsage, RunConvert});

}  // namespace

}  // namespace trovela::library_cli
