#pragma once

#include <string>
#include <vector>

#include "library/catalogue_file.h"

namespace trovela::library_cli {

struct ListArguments {
    std::vector<std::string> files;
    bool members = false;
    bool cache = true;
};

// Reads the file names and the options --members and --no-cache; gives 2 after reporting
// bad arguments, else 0.
int ParseListArguments(const std::vector<std::string>& args, std::size_t fileCount,
                       const char* usage, ListArguments& list);

// Reads a list as the catalogue page does, and fills the titles of rows that have none.
CatalogueLoad LoadList(const std::string& path, const ListArguments& list);

// Prints why a list could not be read; gives 1.
int ReportLoadError(const CatalogueLoad& load);

}  // namespace trovela::library_cli
