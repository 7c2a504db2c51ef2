// frame_pattern.cpp -- numbered file names.
#include "imageio/frame_pattern.h"

#include <filesystem>


namespace imageio {

namespace {

// Turns a pattern such as frames/%04d.png into a prefix, a number width and a suffix, and builds
// file names back from them. One scanner, literal, serves both the test for a pattern and the
// parse, so they agree on what counts as an escaped percent sign. listFrames then probes the disk
// with the generated names, in number order.
const int kFirstNumbers = 5;  // a sequence may start at 0 to 4, as FFmpeg looks for

// Unescapes "%%"; *directive is where a lone "%" starts, or npos.
std::string literal(const std::string& text, size_t* directive) {
    std::string out;
    *directive = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            *directive = i;
            // For 100%%_%04d this returns "100%_" with *directive at 6, the index of the lone
            // percent sign. One that ends the text counts as lone too.
            return out;
        }
    }
    return out;
}

}  // namespace

std::string FramePattern::name(int n) const {
    std::string digits = std::to_string(n);
    // Width is a minimum: with 4, number 7 becomes 0007 and 12345 keeps its five digits.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return prefix + digits + suffix;
}

bool isFramePattern(const std::string& text) {
    size_t at = std::string::npos;
    literal(text, &at);
    return at != std::string::npos;
}

filesafe::Error parseFramePattern(const std::string& text, FramePattern* pattern) {
    FramePattern& p = *pattern;
    auto wrong = [&text](const std::string& what) { return filesafe::Error{text, what, "", 0}; };
    size_t at = 0;
    p.prefix = literal(text, &at);
    size_t i = at + 1;
    if (i < text.size() && text[i] == '0') {
        size_t digitsEnd = text.find_first_not_of("0123456789", i);
        // At most two characters, the leading 0 included, so widths end at 9 and stoi cannot
        // overflow. %04d gives 4.
        if (digitsEnd == std::string::npos || digitsEnd - i > 2) return wrong("bad number in " + text);
        p.width = std::stoi(text.substr(i, digitsEnd - i));
        i = digitsEnd;
    }
    // A width without the leading 0, as in %4d, also ends here because its digit was not consumed.
    if (i >= text.size() || text[i] != 'd') return wrong(text + ": a pattern holds %d or %0Nd, as frames/%04d.png");
    size_t more = std::string::npos;
    p.suffix = literal(text.substr(i + 1), &more);
    if (more != std::string::npos) return wrong(text + ": a pattern holds one number");
    return filesafe::Error();
}

std::vector<std::string> listFrames(const FramePattern& pattern) {
    std::vector<std::string> files;
    std::error_code ec;
    int n = 0;
    while (n < kFirstNumbers && !std::filesystem::exists(std::filesystem::u8path(pattern.name(n)), ec)) ++n;
    for (; std::filesystem::exists(std::filesystem::u8path(pattern.name(n)), ec); ++n) files.push_back(pattern.name(n));
    return files;
}

}  // namespace imageio
