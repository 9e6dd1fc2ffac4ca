/*
 * Moves the song request settings between a TRequestOptions and the store's "Requests" key.
 * Reading lays the stored values over what the caller passes in, so defaults must already be
 * there. Both directions go through Normalized, which gives the caller and the store the same
 * ranges and list rules. The two path lists share one pair of helpers that differ only in the name
 * prefix.
 */
#include "requests/request_options.h"

#include <algorithm>

#include "platform/exception.h"

namespace trovela {

namespace {

// A list is kept as "Name1", "Name2", ... after its count "Names"; a path may hold any
// character, commas included.
constexpr std::string_view kFolders = "Folder";
constexpr std::string_view kCatalogues = "Catalogue";

// Entries are numbered from 1 while the lists count from 0: index 0 of "Folder" is "Folder1".
std::string ItemName(std::string_view prefix, std::size_t index) {
    return std::string(prefix) + std::to_string(index + 1);
}

std::string CountName(std::string_view prefix) {
    return std::string(prefix) + "s";
}

void ReadList(const RegistryStore& store, std::string_view prefix, std::vector<std::string>& list) {
    const auto count = store.ReadInteger(kRequestsKey, CountName(prefix));
    // Without a count the caller's list stays; a count of 0 empties it.
    if (!count) return;
    list.clear();
    // The clamp bounds the loop whatever the store holds: -5 reads nothing, 1000 tries 64 entries.
    // An entry that is missing is skipped, so the list can end up shorter than its count.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(*count, 0, kPublishedMax));
    for (std::size_t i = 0; i < n; ++i)
        if (auto path = store.ReadText(kRequestsKey, ItemName(prefix, i))) list.push_back(*path);
}

void WriteList(RegistryStore& store, std::string_view prefix,
               const std::vector<std::string>& list) {
    store.WriteInteger(kRequestsKey, CountName(prefix), static_cast<std::int32_t>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        store.WriteText(kRequestsKey, ItemName(prefix, i), list[i]);
    // A shorter list leaves no entries of the old one behind.
    for (std::size_t i = list.size(); store.DeleteValue(kRequestsKey, ItemName(prefix, i)); ++i) {
    }
}

// Keeps the first of equal paths and the order of the rest. Paths are compared as plain text, so
// "/a" and "/a/" both stay.
void CleanList(std::vector<std::string>& list) {
    std::vector<std::string> kept;
    for (std::string& path : list) {
        if (path.empty() || std::find(kept.begin(), kept.end(), path) != kept.end()) continue;
        // Tested after the skip above, so empty and repeated paths take no place in the limit.
        if (kept.size() == kPublishedMax) break;
        kept.push_back(std::move(path));
    }
    list = std::move(kept);
}

}  // namespace

TRequestOptions Normalized(TRequestOptions options) {
    options.port = std::clamp(options.port, kRequestPortMin, kRequestPortMax);
    options.perMinute = std::clamp(options.perMinute, kRequestsPerMinuteMin, kRequestsPerMinuteMax);
    CleanList(options.folders);
    CleanList(options.catalogues);
    return options;
}

void ReadRequestOptions(const RegistryStore& store, TRequestOptions& options) {
    auto flag = [&store](std::string_view name, bool& target) {
        if (auto value = store.ReadInteger(kRequestsKey, name)) target = *value != 0;
    };
    auto number = [&store](std::string_view name, std::int32_t& target) {
        if (auto value = store.ReadInteger(kRequestsKey, name)) target = *value;
    };
    flag("Enabled", options.enabled);
    number("Port", options.port);
    flag("CodeRequired", options.codeRequired);
    number("PerMinute", options.perMinute);
    flag("AcceptDirectly", options.acceptDirectly);
    flag("ShowInvite", options.showInvite);
    ReadList(store, kFolders, options.folders);
    ReadList(store, kCatalogues, options.catalogues);
    // Last, so that stored values are clamped too: a stored port of 80 comes out as 1024.
    options = Normalized(std::move(options));
}

bool WriteRequestOptions(RegistryStore& store, const TRequestOptions& options) {
    // A normalized copy is written; the caller's options keep their values and may differ from the
    // stored ones.
    const TRequestOptions o = Normalized(options);
    store.CreateKey(kRequestsKey);
    store.WriteInteger(kRequestsKey, "Enabled", o.enabled ? 1 : 0);
    store.WriteInteger(kRequestsKey, "Port", o.port);
    store.WriteInteger(kRequestsKey, "CodeRequired", o.codeRequired ? 1 : 0);
    store.WriteInteger(kRequestsKey, "PerMinute", o.perMinute);
    store.WriteInteger(kRequestsKey, "AcceptDirectly", o.acceptDirectly ? 1 : 0);
    store.WriteInteger(kRequestsKey, "ShowInvite", o.showInvite ? 1 : 0);
    WriteList(store, kFolders, o.folders);
    WriteList(store, kCatalogues, o.catalogues);
    // Only Save is inside the try, after all values are in the store.
    try {
        store.Save();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace trovela
