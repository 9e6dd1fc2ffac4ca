#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace trovela {

// Registry key of the requests' options, below the program's root.
inline constexpr std::string_view kRequestsKey = "Requests";

// The port and the requests a phone may send in a minute, as the options offer them. Ports
// below 1024 need privileges a desktop program does not have.
inline constexpr std::int32_t kRequestPortMin = 1024;
inline constexpr std::int32_t kRequestPortMax = 65535;
inline constexpr std::int32_t kRequestPortDefault = 8080;
inline constexpr std::int32_t kRequestsPerMinuteMin = 1;
inline constexpr std::int32_t kRequestsPerMinuteMax = 60;
inline constexpr std::int32_t kRequestsPerMinuteDefault = 4;
// At most this many published folders and catalogues each are kept.
inline constexpr std::size_t kPublishedMax = 64;

// How the host takes song requests from phones on the local network. Plain data: the
// requests' wiring starts or stops the server and fills the song book from it.
// User-interface thread only, like the store.
struct TRequestOptions {
    bool enabled = false;  // the server listens only while this is on
    std::int32_t port = kRequestPortDefault;
    bool codeRequired = false;  // the 4-digit code on the karaoke screen must be typed
    std::int32_t perMinute = kRequestsPerMinuteDefault;  // requests per minute per phone
    bool acceptDirectly = false;  // requests join the rotation without the host's decision
    // The song folders and catalogue files the phones may search (nothing else is served).
    std::vector<std::string> folders;
    std::vector<std::string> catalogues;
    bool showInvite = true;  // the page's address and QR code between songs

    bool operator==(const TRequestOptions&) const = default;
};

// The options with every value brought into its range: port and rate clamped, empty and
// repeated paths dropped, the lists cut to kPublishedMax.
TRequestOptions Normalized(TRequestOptions options);

// Reads "Requests" over `options`: each value present and of the right type replaces its
// member (then normalized); missing or mistyped values keep what `options` holds. A folder or
// catalogue list present in the file replaces the whole list.
void ReadRequestOptions(const RegistryStore& store, TRequestOptions& options);
// Writes every value (normalized), creating the key and dropping list entries left over from
// a longer list, then saves the settings file; false when the file could not be written (the
// values stay in the store).
bool WriteRequestOptions(RegistryStore& store, const TRequestOptions& options);

}  // namespace trovela
