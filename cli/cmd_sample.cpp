// cmd_sample.cpp -- flic sample OUT.flc [--frames N] [--size WxH]
// [--speed MS | --fps N] [--no-pack] [--no-stamp] [--force] [--quiet]: a
// built-in example animation (page 1 with a postage stamp), packed in one
// pass, or with --no-pack saved through the module as a new file and appends.
//
// The picture: rings spreading from a centre that wanders over the page,
// coloured from a 240-entry palette ramp, and a ball bouncing off the edges.
// Everything moves with a period of N frames, so the last page leads back to
// the first as the file's ring frame does. Integer arithmetic only, so every
// platform writes the same file.
#include <cstdio>
#include <cstdlib>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flc_writer.h"
#include "cli/pack_file.h"
#include "cli/safe_files.h"
#include "pages/progress.h"

namespace cli {

namespace {

const int32_t kRamp = 240;        // palette entries 0-239: the rings' ramp
const uint8_t kBallEdge = 240;    // then the ball's outline and fill
const uint8_t kBallFill = 241;
const int64_t kMaxPixels = int64_t(1) << 26;

// Rises from 0 to range and falls back over one period of t.
int32_t triangle(int64_t t, int64_t period, int32_t range) {
    if (range <= 0 || period <= 0) return 0;
    int64_t p = 2 * static_cast<int64_t>(range) * (t % period) / period;
    return static_cast<int32_t>(p <= range ? p : 2 * range - p);
}

int64_t isqrt(int64_t v) {
    int64_t r = 0, bit = int64_t(1) << 40;
    while (bit > v) bit >>= 2;
    for (; bit != 0; bit >>= 2) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
    }
    return r;
}

flichost::Palette samplePalette() {
    flichost::Palette p{};
    for (int32_t i = 0; i < kRamp; ++i) {
        p[3 * i] = static_cast<uint8_t>(triangle(i, kRamp, 255));
        p[3 * i + 1] = static_cast<uint8_t>(triangle(i + kRamp / 3, kRamp, 255));
        p[3 * i + 2] = static_cast<uint8_t>(triangle(i + 2 * kRamp / 3, kRamp, 255));
    }
    const uint8_t edge[3] = {16, 16, 24}, fill[3] = {255, 244, 220};
    for (int c = 0; c < 3; ++c) {
        p[3 * kBallEdge + c] = edge[c];
        p[3 * kBallFill + c] = fill[c];
    }
    return p;
}

// Frame t of frames.
void drawFrame(int32_t t, int32_t frames, flichost::Image* image) {
    const int32_t w = image->width, h = image->height;
    const int32_t shorter = w < h ? w : h;
    const int64_t spacing = shorter / 6 > 4 ? shorter / 6 : 4;  // pixels per trip through the ramp
    const int64_t phase = static_cast<int64_t>(kRamp) * 2 * t / frames;
    const int32_t ringX = w / 4 + triangle(t, frames, w / 2);
    const int32_t ringY = h / 4 + triangle(t + frames / 4, frames, h / 2);
    const int32_t r = shorter / 8 > 1 ? shorter / 8 : 1;
    const int32_t ballX = r + triangle(t, frames, w - 1 - 2 * r);
    const int32_t ballY = r + triangle(2 * static_cast<int64_t>(t), frames, h - 1 - 2 * r);
    const int64_t inner = static_cast<int64_t>(r - 2 > 0 ? r - 2 : 0) * (r - 2 > 0 ? r - 2 : 0);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = image->indices.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) {
            int64_t bx = x - ballX, by = y - ballY;
            int64_t ball = bx * bx + by * by;
            if (ball <= static_cast<int64_t>(r) * r) {
                row[x] = ball <= inner ? kBallFill : kBallEdge;
                continue;
            }
            int64_t dx = x - ringX, dy = y - ringY;
            int64_t shade = (isqrt(dx * dx + dy * dy) * kRamp / spacing - phase) % kRamp;
            row[x] = static_cast<uint8_t>(shade < 0 ? shade + kRamp : shade);
        }
    }
}

void parseSize(const std::string& text, int32_t* width, int32_t* height) {
    size_t x = text.find('x');
    if (x == std::string::npos) usageError("sample", "--size must be WxH, such as 320x200, not \"" + text + "\"");
    *width = parseCount("sample", "width", text.substr(0, x), 65536);
    *height = parseCount("sample", "height", text.substr(x + 1), 65536);
    if (*width < 1 || *height < 1) usageError("sample", "--size must be at least 1x1, not \"" + text + "\"");
    if (static_cast<int64_t>(*width) * *height > kMaxPixels)
        usageError("sample", "--size \"" + text + "\" is too large: at most " + std::to_string(kMaxPixels) + " pixels");
}

}  // namespace

int cmdSample(const Args& args) {
    ParsedArgs parsed = parseArgs("sample", args, {"--no-stamp", "--no-pack", "--force", "--quiet"},
                                  {"--frames", "--size", kSpeedOption, kFpsOption}, 1, 1);
    PackSpeed speed = orDefaultSpeed(parseSpeed("sample", parsed));
    const std::string& out = parsed.positional[0];
    refuseOtherFormat("sample", out, ".flc");
    int32_t frames = 24, width = 160, height = 120;
    auto v = parsed.values.find("--frames");
    if (v != parsed.values.end()) {
        frames = parseCount("sample", "--frames", v->second, 1000000000);
        if (frames < 1) usageError("sample", "--frames must be at least 1, not \"" + v->second + "\"");
        if (frames > FLIC_MAX_FRAMES)
            usageError("sample", "--frames \"" + v->second + "\" is too many: " + flcFrameLimitText());
    }
    v = parsed.values.find("--size");
    if (v != parsed.values.end()) parseSize(v->second, &width, &height);
    refuseExisting(out, parsed.has("--force"));

    flichost::Image page;
    page.width = width;
    page.height = height;
    page.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    page.palette = samplePalette();

    const bool quiet = parsed.has("--quiet");
    clearStaleTemps(out);
    filesafe::OutputFile file;
    must(file.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(parsed.has("--force"))));
    FlcWriter writer(tempPathOf(file), out, !parsed.has("--no-pack"));
    {
        pages::Progress progress(quiet ? "" : "sample", frames);
        for (int32_t t = 0; t < frames; ++t) {
            drawFrame(t, frames, &page);
            writer.add(page, !parsed.has("--no-stamp"));
            progress.update(t + 1);
        }
    }
    writer.finish(speed);
    must(file.commit());
    note(quiet, "%s: %d page%s of %dx%d written", out.c_str(), frames, frames == 1 ? "" : "s", width, height);
    return 0;
}

}  // namespace cli
