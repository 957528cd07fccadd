// Small helpers of the tests that look at files and run programs.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ictag::test {

// A file's bytes (a simulated card's memory, a trace, a log); empty when it
// is missing.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `a` followed by `b`: a command's arguments and the form options.
inline std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace ictag::test
