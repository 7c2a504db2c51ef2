// cmd_sheet.cpp -- flic sheet FILE OUT.png [--pages A-B] [--columns N]
// [--scale S] [--force] [--quiet]: a contact sheet, the pages side by side in
// rows with each page's number under it, as one RGB PNG ("-": standard output).
//
// Layout: cells of the page size times S (at least 1 x 1), 4 pixels apart
// and from the edges, each with a 14-pixel strip under it for its number.
// A sheet of C columns and R rows is 4 + C * (cellW + 4) pixels wide and
// 4 + R * (cellH + 18) high; page A's cell starts at (4, 4).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_reader.h"
#include "cli/keep_going.h"
#include "cli/safe_files.h"
#include "filesafe/file_identity.h"
#include "imageio/png_io.h"
#include "pages/page_pipeline.h"
#include "pages/work_step.h"

namespace cli {

namespace {

const int32_t kGap = 4;
const int32_t kLabel = 14;
const int32_t kDefaultColumns = 8;
const int64_t kMaxPixels = int64_t(1) << 26;
const uint8_t kBackground[3] = {40, 40, 44};
const uint8_t kInk[3] = {235, 235, 235};

// 3 x 5 digits, one row of three bits per entry, high bit on the left;
// drawn at twice that size, 2 pixels apart.
const uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
const int32_t kDot = 2;
const int32_t kDigitWidth = 3 * kDot, kDigitHeight = 5 * kDot, kDigitSpace = 2;

// A scale as typed: a positive decimal with at most three decimals, up to 16.
// Returned in thousandths.
int64_t parseScale(const std::string& text) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    bool digits = !whole.empty() || !fraction.empty();
    for (char c : whole + fraction) digits = digits && c >= '0' && c <= '9';
    if (!digits || whole.size() > 3 || fraction.size() > 3) usageError("sheet", "--scale must be a number such as 0.5 or 2, not \"" + text + "\"");
    while (fraction.size() < 3) fraction += '0';
    int64_t thousandths = (whole.empty() ? 0 : std::stol(whole)) * 1000 + std::stol(fraction);
    if (thousandths <= 0) usageError("sheet", "--scale must be above 0, not \"" + text + "\"");
    if (thousandths > 16000) usageError("sheet", "--scale is at most 16, not \"" + text + "\"");
    return thousandths;
}

int32_t scaled(int32_t size, int64_t thousandths) {
    int64_t s = (static_cast<int64_t>(size) * thousandths + 500) / 1000;
    return s < 1 ? 1 : static_cast<int32_t>(s);
}

class Sheet {
public:
    Sheet(int32_t width, int32_t height) : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3) {
        for (size_t i = 0; i < rgb_.size(); ++i) rgb_[i] = kBackground[i % 3];
    }
    // Inside the box clipX0 <= x < clipX1 only.
    void put(int32_t x, int32_t y, const uint8_t* color, int32_t clipX0, int32_t clipX1) {
        if (x < clipX0 || x >= clipX1 || x < 0 || y < 0 || x >= width_ || y >= height_) return;
        uint8_t* p = &rgb_[(static_cast<size_t>(y) * width_ + x) * 3];
        p[0] = color[0];
        p[1] = color[1];
        p[2] = color[2];
    }
    // The page scaled to cellW x cellH (nearest pixel) at (x0, y0).
    void drawPage(const flichost::Image& page, int32_t x0, int32_t y0, int32_t cellW, int32_t cellH) {
        for (int32_t y = 0; y < cellH; ++y) {
            int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * page.height / cellH);
            const uint8_t* src = page.indices.data() + static_cast<size_t>(sy) * page.width;
            for (int32_t x = 0; x < cellW; ++x) {
                int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * page.width / cellW);
                put(x0 + x, y0 + y, &page.palette[3 * src[sx]], x0, x0 + cellW);
            }
        }
    }
    // The number centred on the column x0..x0+columnW, its top at y0.
    void drawNumber(int32_t number, int32_t x0, int32_t y0, int32_t columnW) {
        std::string text = std::to_string(number);
        int32_t textW = static_cast<int32_t>(text.size()) * (kDigitWidth + kDigitSpace) - kDigitSpace;
        int32_t left = x0 + (columnW - textW) / 2;
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* glyph = kDigits[text[i] - '0'];
            int32_t gx = left + static_cast<int32_t>(i) * (kDigitWidth + kDigitSpace);
            for (int32_t y = 0; y < kDigitHeight; ++y)
                for (int32_t x = 0; x < kDigitWidth; ++x)
                    if (glyph[y / kDot] & (4 >> (x / kDot))) put(gx + x, y0 + y, kInk, x0, x0 + columnW);
        }
    }
    const uint8_t* data() const { return rgb_.data(); }

private:
    int32_t width_, height_;
    std::vector<uint8_t> rgb_;
};

// The layout of the sheet: how many cells in a row, their size, the whole.
struct Layout {
    int32_t columns = 0, cellW = 0, cellH = 0;
    int64_t width = 0, height = 0;
};

// count pages of info's size in columns (0: the default) at scale, or a
// failure when the sheet would be too large.
Layout layOut(const std::string& path, const flichost::FileInfo& info, int32_t count, int32_t columns, int64_t scale) {
    Layout l;
    if (columns == 0) columns = count < kDefaultColumns ? count : kDefaultColumns;
    l.columns = columns > count ? count : columns;
    int32_t rows = (count + l.columns - 1) / l.columns;
    l.cellW = scaled(info.width, scale), l.cellH = scaled(info.height, scale);
    l.width = kGap + static_cast<int64_t>(l.columns) * (l.cellW + kGap);
    l.height = kGap + static_cast<int64_t>(rows) * (l.cellH + kLabel + kGap);
    if (l.width * l.height > kMaxPixels || l.width > 0x7FFFFFFF || l.height > 0x7FFFFFFF)
        fail(path, "a sheet of " + std::to_string(l.width) + "x" + std::to_string(l.height) +
                       " is too large; choose fewer pages or a smaller --scale",
             FLT_ERR_SIZE);
    return l;
}

}  // namespace

int cmdSheet(const Args& args) {
    ParsedArgs parsed =
        parseArgs("sheet", args, {"--force", "--quiet", kKeepGoingFlag}, {"--pages", "--columns", "--scale"}, 2, 2);
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    refuseOtherFormat("sheet", out, ".png");
    int32_t first = 1, last = kLastPage, columns = 0;
    int64_t scale = 1000;
    auto range = parsed.values.find("--pages");
    if (range != parsed.values.end()) parsePageRange("sheet", range->second, &first, &last);
    auto v = parsed.values.find("--columns");
    if (v != parsed.values.end()) {
        columns = parseCount("sheet", "--columns", v->second, 10000);
        if (columns < 1) usageError("sheet", "--columns must be at least 1");
    }
    v = parsed.values.find("--scale");
    if (v != parsed.values.end()) scale = parseScale(v->second);
    refuseExisting(out, parsed.has("--force"));

    filesafe::InputWatch input;
    must(input.start(path));
    FlicReader file(path);
    file.open();
    const flichost::FileInfo& info = file.info();
    refuseNoPages(path, info.frames);
    fitPageRange(path, range != parsed.values.end() ? range->second : std::string("1-"), info.frames, &first, &last);
    BadPage bad;
    if (parsed.has(kKeepGoingFlag)) bad = findBadPage(path, first, last);
    last = lastGoodPage(bad, last);
    if (last < first) return reportBadPage(path, bad, first, 0);
    int32_t count = last - first + 1;
    const Layout l = layOut(path, info, count, columns, scale);

    clearStaleTemps(out);
    const bool quiet = parsed.has("--quiet");
    // Made first: a directory we cannot write to is found before the work.
    filesafe::OutputFile output;
    must(output.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(parsed.has("--force"))));
    pages::WorkStep step(out, "drawing the sheet");
    Sheet sheet(static_cast<int32_t>(l.width), static_cast<int32_t>(l.height));
    // Cells do not overlap, so pages are drawn side by side on the workers.
    pages::PageStages stages;
    stages.encode = [&](pages::PageJob& job) {
        int32_t i = job.page - first;
        int32_t x0 = kGap + (i % l.columns) * (l.cellW + kGap);
        int32_t y0 = kGap + (i / l.columns) * (l.cellH + kLabel + kGap);
        sheet.drawPage(job.image, x0, y0, l.cellW, l.cellH);
        sheet.drawNumber(job.page, x0, y0 + l.cellH + (kLabel - kDigitHeight) / 2, l.cellW);
        return filesafe::Error();
    };
    must(pages::pipePages(file.source(), first, last, stages, quiet ? "" : "sheet"));
    must(input.checkUnchanged());

    must(imageio::writeRgbPng(streamOf(output), out, static_cast<uint32_t>(l.width), static_cast<uint32_t>(l.height),
                              sheet.data()));
    must(output.commit());
    note(quiet, "%s: %d page%s, %dx%d", out.c_str(), count, count == 1 ? "" : "s", static_cast<int>(l.width),
         static_cast<int>(l.height));
    return reportBadPage(path, bad, first, count);
}

}  // namespace cli
