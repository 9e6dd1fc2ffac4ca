// Reading a settings file from any bytes: it parses or is refused with ERegistryException,
// and whatever parses writes a text that reads back to the very same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    trovela::RegistryStore store;
    try {
        store = trovela::RegistryStore::FromRegText(text);
    } catch (const trovela::ERegistryException&) {
        return 0;
    }
    std::string written = store.ToRegText();
    trovela::RegistryStore again = trovela::RegistryStore::FromRegText(written);
    if (again.ToRegText() != written) std::abort();
    return 0;
}
