#pragma once

#include <cstdlib>
#include <string>

namespace trovela::test {

// A file of tests/data (the tone fixtures of scripts/make-audio-fixtures.sh).
inline std::string AudioFixture(const std::string& name) {
    const char* folder = std::getenv("TROVELA_TEST_DATA");
    return std::string(folder != nullptr ? folder : "tests/data") + "/" + name;
}

}  // namespace trovela::test
