#pragma once

// A whole file's bytes as a string, read through the stream's buffer. (Building a string from
// istreambuf_iterators makes GCC 12 warn of a null dereference that cannot happen in an
// optimised build, which -Werror turns into a failed build.)

#include <istream>
#include <sstream>
#include <string>

namespace trovela::test {

// Everything left in `in` ("" when it could not be opened).
inline std::string ReadStream(std::istream& in) {
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace trovela::test
