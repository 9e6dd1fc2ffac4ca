#include "library/ui/song_encoding_memory.h"

#include "library/song_info_cache.h"
#include "lyrics/ui/karaoke_encoding.h"
#include "platform/log.h"

namespace trovela {

TSongEncodingMemory::TSongEncodingMemory(const std::string& folder)
    : FCache(std::make_shared<SongInfoCache>(folder)) {}

TSongEncodingMemory::~TSongEncodingMemory() = default;

void TSongEncodingMemory::Attach(TKaraEncoding& encoding) {
    TSongEncodingStore& store = encoding.Store();
    // The window may outlive this object: its store shares the cache.
    store.Find = [cache = FCache](const std::string& path, const std::string& member) {
        return cache->FindEncoding(path, member);
    };
    store.Store = [cache = FCache](const std::string& path, const std::string& member,
                                   const std::string& charset) {
        // The choice still applies to the song shown; only remembering it failed.
        if (!cache->StoreEncoding(path, member, charset))
            LogOnce("Trovela: the song information cache could not keep a chosen text encoding");
    };
}

void TSongEncodingMemory::Detach(TKaraEncoding& encoding) {
    encoding.Store() = {};
}

}  // namespace trovela
