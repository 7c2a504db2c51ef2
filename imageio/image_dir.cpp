// image_dir.cpp -- a folder's images by name.
#include "imageio/image_dir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "flic/flt_result.h"

namespace imageio {

namespace {

// The cast keeps bytes above 0x7F from reaching isdigit as negative values, for which its
// behaviour is undefined.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool isImageName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    std::string ext = std::filesystem::u8path(name).extension().u8string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

// Walks both names together, taking digit runs that meet as whole numbers and anything else byte
// by byte; the first difference decides.
bool nameOrder(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Leading zeros aside, a longer run is a larger number.
            size_t zi = i, zj = j;
            while (zi + 1 < ei && a[zi] == '0') ++zi;
            while (zj + 1 < ej && b[zj] == '0') ++zj;
            if (ei - zi != ej - zj) return ei - zi < ej - zj;
            // Runs of equal length compare as text just as they would as numbers, so nothing is
            // converted and a run of any length cannot overflow.
            int c = a.compare(zi, ei - zi, b, zj, ej - zj);
            if (c != 0) return c < 0;
            i = ei, j = ej;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i, ++j;
        }
    }
    // i and j may differ here, as after 007 and 7, so what is left of each name is compared rather
    // than the whole sizes: img7 comes before img007b.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // names equal but for leading zeros
}

// *images is replaced only once the listing has succeeded; on an error it keeps what it held.
Error listImageDir(const std::string& dir, std::vector<std::string>* images) {
    std::error_code ec;
    std::vector<std::string> names;
    std::filesystem::directory_iterator it(std::filesystem::u8path(dir), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().u8string();
        if (isImageName(name) && it->is_regular_file(ec)) names.push_back(name);
    }
    if (ec) return filesafe::failure(dir, "cannot list the folder: " + ec.message(), 0, FLT_ERR_OPEN_READ);
    std::sort(names.begin(), names.end(), nameOrder);
    images->clear();
    for (const std::string& name : names) images->push_back((std::filesystem::u8path(dir) / std::filesystem::u8path(name)).u8string());
    return Error();
}

}  // namespace imageio
