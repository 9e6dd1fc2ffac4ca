// Reading a ".jbk" catalogue from any bytes: never past the data, and whatever rows it gives
// are written back and read again to the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "library/jbk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trovela::JbkReadResult read = trovela::ReadJbk(std::span(data, size));
    if (read.status == trovela::JbkReadResult::BadMagic && !read.rows.empty()) std::abort();
    std::vector<std::uint8_t> written = trovela::WriteJbk(read.rows);
    trovela::JbkReadResult again = trovela::ReadJbk(written);
    if (again.status != trovela::JbkReadResult::Ok || again.rows.size() != read.rows.size())
        std::abort();
    for (std::size_t i = 0; i < read.rows.size(); ++i) {
        const trovela::SongRow& a = read.rows[i];
        const trovela::SongRow& b = again.rows[i];
        if (a.caption != b.caption || a.columns != b.columns || a.entry.Path != b.entry.Path ||
            a.entry.MemberName != b.entry.MemberName || a.entry.Kind != b.entry.Kind ||
            a.entry.Size != b.entry.Size || a.picture != b.picture)
            std::abort();
    }
    // A file in the current layout is written back byte for byte.
    if (trovela::WriteJbk(again.rows) != written) std::abort();
    return 0;
}
