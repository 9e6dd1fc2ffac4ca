#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry_store.h"

namespace trovela {

// What a missing text value does to a group: the library window reads it as empty and goes
// on; the karaoke window's group stops there like at any other missing value.
enum class MissingText : std::uint8_t { ReadsEmpty, EndsGroup };

// Reads the values of one registry group in a fixed order. The first value that is missing or
// of the wrong type ends the group: that value and every later one keep what their targets
// hold (the defaults). A group whose key does not exist reads nothing.
// User-interface thread only, like the store.
class RegistryGroupReader {
  public:
    RegistryGroupReader(const RegistryStore& store, std::string_view key, MissingText rule)
        : store_(store), key_(key), rule_(rule), reading_(store.KeyExists(key)) {}

    bool Reading() const { return reading_; }

    void Integer(std::string_view name, std::int32_t& target) {
        if (!reading_) return;
        if (auto value = store_.ReadInteger(key_, name))
            target = *value;
        else
            reading_ = false;
    }

    // On/off values: any integer but 0 is on.
    void Bool(std::string_view name, bool& target) {
        std::int32_t value = target ? 1 : 0;
        Integer(name, value);
        if (reading_) target = value != 0;
    }

    void Text(std::string_view name, std::string& target) {
        if (!reading_) return;
        if (auto value = store_.ReadText(key_, name)) {
            target = std::move(*value);
        } else if (rule_ == MissingText::ReadsEmpty && !store_.ValueExists(key_, name)) {
            target.clear();
        } else {
            reading_ = false;
        }
    }

    // A binary value fills the start of `target` and may be shorter than it; a longer one, or
    // a value of another type, ends the group.
    void Binary(std::string_view name, std::span<std::uint8_t> target) {
        if (!reading_) return;
        auto value = store_.ReadBinary(key_, name);
        if (!value || value->size() > target.size()) {
            reading_ = false;
            return;
        }
        std::copy(value->begin(), value->end(), target.begin());
    }

  private:
    const RegistryStore& store_;
    std::string key_;
    MissingText rule_;
    bool reading_;
};

}  // namespace trovela
