// flicgen.cpp -- writes benchmark animations: textured background, moving
// sprites, colour cycling and an occasional palette change, as an FLC (or an
// FLI at 320x200 and below). Frame 0 is BYTE_RUN, every later frame a
// DELTA_FLC (DELTA_FLI) against the one before, and a ring frame turns the
// last image back into the first. With --expect the images it meant to
// write are hashed the way `flic framehash` prints them, so a decoder can be
// checked against the generator's own model, not against another decoder.
//
// With --expect-rgb the same images as RGB, one MD5 per line, the ring
// frame's result included, for a check against another decoder's output.
//
//   flicgen OUT --size WxH --frames N [--fli] [--seed S] [--expect FILE]
//           [--expect-rgb FILE]
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Options {
    std::string out, expect, expectRgb;
    int width = 640, height = 480, frames = 100;
    bool fli = false;
    uint32_t seed = 1;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "flicgen: %s\nusage: flicgen OUT --size WxH --frames N [--fli] [--seed S] [--expect FILE] [--expect-rgb FILE]\n",
                 why);
    std::exit(2);
}

// Small deterministic generator, so a seed names one file on every machine.
struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void patch32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void patch16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// ---- the animation model ---------------------------------------------------

// Palette layout: 0-127 background ramps, 128-223 sprite colours, 224-255 a
// cycled band (water) that the colour chunks rotate.
constexpr int kCycleFirst = 224, kCycleCount = 32;

struct Sprite {
    int x, y, w, h, dx, dy;
    uint8_t base;
    bool textured;
};

struct Scene {
    int width, height;
    Bytes background;
    std::vector<Sprite> sprites;
    uint8_t palette[768];
};

void initPalette(uint8_t* p) {
    for (int i = 0; i < 128; ++i) {  // two earthy ramps
        int t = i & 63;
        bool second = i >= 64;
        p[3 * i] = static_cast<uint8_t>(second ? 40 + t * 2 : 60 + t * 3);
        p[3 * i + 1] = static_cast<uint8_t>(second ? 80 + t * 2 : 40 + t * 2);
        p[3 * i + 2] = static_cast<uint8_t>(second ? 30 + t : 20 + t);
    }
    for (int i = 128; i < 224; ++i) {  // bright sprite hues
        int k = i - 128;
        p[3 * i] = static_cast<uint8_t>((k * 53) & 255);
        p[3 * i + 1] = static_cast<uint8_t>((k * 97 + 80) & 255);
        p[3 * i + 2] = static_cast<uint8_t>((k * 151 + 160) & 255);
    }
    for (int i = 0; i < kCycleCount; ++i) {  // a blue band
        int v = i < 16 ? i : 31 - i;
        p[3 * (kCycleFirst + i)] = static_cast<uint8_t>(10 + v * 4);
        p[3 * (kCycleFirst + i) + 1] = static_cast<uint8_t>(60 + v * 8);
        p[3 * (kCycleFirst + i) + 2] = static_cast<uint8_t>(140 + v * 7);
    }
}

Scene makeScene(const Options& o, Rng& rng) {
    Scene s;
    s.width = o.width;
    s.height = o.height;
    s.background.resize(static_cast<size_t>(o.width) * o.height);
    int waterTop = o.height * 3 / 4;
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            uint8_t v;
            if (y >= waterTop) {
                v = static_cast<uint8_t>(kCycleFirst + ((x / 3 + y / 2) & (kCycleCount - 1)));
            } else {
                // Tiles of two ramps with a little noise: texture that
                // compresses like a painted backdrop, not like flat colour.
                int tile = ((x / 32) + (y / 24)) & 1;
                int shade = ((x * 3 + y * 5) / 16 + static_cast<int>(rng.next() % 3)) & 63;
                v = static_cast<uint8_t>(tile * 64 + shade);
            }
            s.background[static_cast<size_t>(y) * o.width + x] = v;
        }
    // Sprites sized with the image: about 2-4% of the pixels change a frame.
    int count = 7;
    for (int i = 0; i < count; ++i) {
        Sprite sp;
        sp.w = std::max(4, o.width / rng.range(10, 16));
        sp.h = std::max(4, o.height / rng.range(9, 14));
        sp.x = rng.range(0, o.width - sp.w);
        sp.y = rng.range(0, o.height - sp.h);
        sp.dx = rng.range(1, 4) * (rng.next() & 1 ? 1 : -1);
        sp.dy = rng.range(1, 3) * (rng.next() & 1 ? 1 : -1);
        sp.base = static_cast<uint8_t>(128 + rng.range(0, 80));
        sp.textured = i % 3 != 0;
        s.sprites.push_back(sp);
    }
    initPalette(s.palette);
    return s;
}

void stepSprites(Scene& s) {
    for (Sprite& sp : s.sprites) {
        sp.x += sp.dx;
        sp.y += sp.dy;
        if (sp.x < 0 || sp.x + sp.w > s.width) {
            sp.dx = -sp.dx;
            sp.x += 2 * sp.dx;
        }
        if (sp.y < 0 || sp.y + sp.h > s.height) {
            sp.dy = -sp.dy;
            sp.y += 2 * sp.dy;
        }
        sp.x = std::min(std::max(sp.x, 0), s.width - sp.w);
        sp.y = std::min(std::max(sp.y, 0), s.height - sp.h);
    }
}

// The image of the scene now: backdrop, then sprites (ellipses, some with a
// pattern that moves with them, so their whole area changes).
void render(const Scene& s, int frame, Bytes& image) {
    image = s.background;
    for (size_t i = 0; i < s.sprites.size(); ++i) {
        const Sprite& sp = s.sprites[i];
        for (int y = 0; y < sp.h; ++y) {
            int64_t ry = 2 * y + 1 - sp.h;
            for (int x = 0; x < sp.w; ++x) {
                int64_t rx = 2 * x + 1 - sp.w;
                if (rx * rx * sp.h * sp.h + ry * ry * sp.w * sp.w > int64_t(sp.w) * sp.w * sp.h * sp.h) continue;
                uint8_t v = sp.base;
                if (sp.textured) v = static_cast<uint8_t>(sp.base + (((x + frame) / 3 + y / 3) & 7));
                image[static_cast<size_t>(sp.y + y) * s.width + sp.x + x] = v;
            }
        }
    }
}

// ---- payload encoders --------------------------------------------------------

// BYTE_RUN lines: runs of 3 or more as runs, the rest as literals.
void encodeByteRun(const Bytes& image, int width, int height, Bytes& out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &image[static_cast<size_t>(y) * width];
        size_t countAt = out.size();
        out.push_back(0);
        int packets = 0, x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
            if (run >= 3) {
                out.push_back(static_cast<uint8_t>(run));
                out.push_back(row[x]);
                x += run;
            } else {
                int lit = 0;
                while (x + lit < width && lit < 128) {
                    int r = 1;
                    while (x + lit + r < width && r < 3 && row[x + lit + r] == row[x + lit]) ++r;
                    if (r >= 3) break;
                    ++lit;
                }
                out.push_back(static_cast<uint8_t>(-lit));
                out.insert(out.end(), row + x, row + x + lit);
                x += lit;
            }
            ++packets;
        }
        out[countAt] = static_cast<uint8_t>(std::min(packets, 255));
    }
}

// DELTA_FLC: changed words per line, runs of equal words as repeats, short
// unchanged gaps folded into literals; unchanged lines as skip words; an odd
// width's last pixel through the last-pixel word.
void encodeDeltaFlc(const Bytes& prev, const Bytes& cur, int width, int height, Bytes& out) {
    size_t linesAt = out.size();
    put16(out, 0);
    int lines = 0, pendingSkip = 0, words = width / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = &prev[static_cast<size_t>(y) * width];
        const uint8_t* c = &cur[static_cast<size_t>(y) * width];
        bool lastChanged = (width & 1) && p[width - 1] != c[width - 1];
        if (!lastChanged && std::memcmp(p, c, static_cast<size_t>(words) * 2) == 0) {
            ++pendingSkip;
            continue;
        }
        while (pendingSkip > 0) {
            int n = std::min(pendingSkip, 16384);
            put16(out, 0x10000u - static_cast<uint32_t>(n));
            pendingSkip -= n;
        }
        auto same = [&](int w) { return p[2 * w] == c[2 * w] && p[2 * w + 1] == c[2 * w + 1]; };
        auto word = [&](int w) { return static_cast<uint32_t>(c[2 * w]) | static_cast<uint32_t>(c[2 * w + 1]) << 8; };
        if (lastChanged) put16(out, 0x8000u | c[width - 1]);
        size_t packetsAt = out.size();
        put16(out, 0);
        int packets = 0, w = 0, column = 0;
        while (true) {
            while (w < words && same(w)) ++w;
            if (w >= words) break;
            // Skips of more than 254 columns take empty packets on the way.
            while (2 * w - column > 254) {
                out.push_back(254);
                out.push_back(0);
                column += 254;
                ++packets;
            }
            out.push_back(static_cast<uint8_t>(2 * w - column));
            int rep = 1;
            while (w + rep < words && rep < 128 && word(w + rep) == word(w)) ++rep;
            if (rep >= 3) {
                out.push_back(static_cast<uint8_t>(-rep));
                put16(out, word(w));
                w += rep;
            } else {
                size_t countAt = out.size();
                out.push_back(0);
                int n = 0;
                while (w < words && n < 127) {
                    int r = 1;
                    while (w + r < words && r < 3 && word(w + r) == word(w)) ++r;
                    if (r >= 3 && n > 0) break;
                    // Stop at a gap of 3 unchanged words or more.
                    if (same(w) && (w + 2 >= words || (same(w + 1) && same(w + 2)))) break;
                    put16(out, word(w));
                    ++w;
                    ++n;
                }
                out[countAt] = static_cast<uint8_t>(n);
            }
            column = 2 * w;
            ++packets;
        }
        patch16(out, packetsAt, static_cast<uint32_t>(packets));
        ++lines;
    }
    patch16(out, linesAt, static_cast<uint32_t>(lines));
}

// DELTA_FLI: first changed line, the line count down to the last changed
// one, byte packets per line (skips above 255 through empty literals).
bool encodeDeltaFli(const Bytes& prev, const Bytes& cur, int width, int height, Bytes& out) {
    int first = -1, last = -1;
    for (int y = 0; y < height; ++y)
        if (std::memcmp(&prev[static_cast<size_t>(y) * width], &cur[static_cast<size_t>(y) * width],
                        static_cast<size_t>(width)) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    if (first < 0) return false;
    put16(out, static_cast<uint32_t>(first));
    put16(out, static_cast<uint32_t>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* p = &prev[static_cast<size_t>(y) * width];
        const uint8_t* c = &cur[static_cast<size_t>(y) * width];
        size_t countAt = out.size();
        out.push_back(0);
        int packets = 0, x = 0, column = 0;
        while (true) {
            while (x < width && p[x] == c[x]) ++x;
            if (x >= width) break;
            while (x - column > 255) {
                out.push_back(255);
                out.push_back(0);
                column += 255;
                ++packets;
            }
            out.push_back(static_cast<uint8_t>(x - column));
            int rep = 1;
            while (x + rep < width && rep < 128 && c[x + rep] == c[x]) ++rep;
            if (rep >= 4) {
                out.push_back(static_cast<uint8_t>(-rep));
                out.push_back(c[x]);
                x += rep;
            } else {
                size_t sizeAt = out.size();
                out.push_back(0);
                int n = 0;
                while (x < width && n < 127) {
                    if (p[x] == c[x] && (x + 2 >= width || (p[x + 1] == c[x + 1] && p[x + 2] == c[x + 2]))) break;
                    out.push_back(c[x]);
                    ++x;
                    ++n;
                }
                out[sizeAt] = static_cast<uint8_t>(n);
            }
            column = x;
            ++packets;
        }
        // More than 255 packets cannot be said; the generator's images never
        // need that many, so refuse rather than write a wrong file.
        if (packets > 255) {
            std::fprintf(stderr, "flicgen: line %d needs %d DELTA_FLI packets\n", y, packets);
            std::exit(1);
        }
        out[countAt] = static_cast<uint8_t>(packets);
    }
    return true;
}

// Colour packets between two palettes: one packet per run of changed
// entries, runs closer than 4 entries merged. FLI palettes are 6-bit.
int encodeColors(const uint8_t* before, const uint8_t* after, bool full, bool sixBit, Bytes& out) {
    size_t countAt = out.size();
    put16(out, 0);
    int packets = 0;
    auto changed = [&](int i) { return full || std::memcmp(before + 3 * i, after + 3 * i, 3) != 0; };
    int index = 0, i = 0;
    while (i < 256) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        int end = i + 1;
        for (int gap = 0; end < 256 && gap < 4; ++end) gap = changed(end) ? 0 : gap + 1;
        while (end > i + 1 && !changed(end - 1)) --end;
        out.push_back(static_cast<uint8_t>(i - index));
        out.push_back(static_cast<uint8_t>(end - i == 256 ? 0 : end - i));
        for (int k = i; k < end; ++k)
            for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(sixBit ? after[3 * k + c] >> 2 : after[3 * k + c]));
        index = end;
        i = end;
        ++packets;
    }
    patch16(out, countAt, static_cast<uint32_t>(packets));
    return packets;
}

// ---- frames and file -----------------------------------------------------------

enum { COLOR_256 = 4, DELTA_FLC = 7, COLOR_64 = 11, DELTA_FLI = 12, BYTE_RUN = 15 };

struct FrameBuilder {
    Bytes bytes;
    int chunks = 0;
    FrameBuilder() {
        put32(bytes, 0);
        put16(bytes, 0xF1FA);
        bytes.resize(16, 0);
    }
    size_t begin(uint32_t type) {
        size_t at = bytes.size();
        put32(bytes, 0);
        put16(bytes, type);
        return at;
    }
    void end(size_t at) {
        // Sub-chunks of even size, as the format's writers keep them.
        if ((bytes.size() - at) & 1) bytes.push_back(0);
        patch32(bytes, at, static_cast<uint32_t>(bytes.size() - at));
        ++chunks;
    }
    Bytes finish() {
        patch32(bytes, 0, static_cast<uint32_t>(bytes.size()));
        patch16(bytes, 6, static_cast<uint32_t>(chunks));
        return bytes;
    }
};

void addColors(FrameBuilder& f, const uint8_t* before, const uint8_t* after, bool full, bool fli) {
    Bytes payload;
    if (encodeColors(before, after, full, fli, payload) == 0) return;
    size_t at = f.begin(fli ? COLOR_64 : COLOR_256);
    f.bytes.insert(f.bytes.end(), payload.begin(), payload.end());
    f.end(at);
}

void addDelta(FrameBuilder& f, const Bytes& prev, const Bytes& cur, int width, int height, bool fli) {
    Bytes payload;
    if (fli) {
        if (!encodeDeltaFli(prev, cur, width, height, payload)) return;
    } else {
        encodeDeltaFlc(prev, cur, width, height, payload);
        if (payload[0] == 0 && payload[1] == 0) return;
    }
    size_t at = f.begin(fli ? DELTA_FLI : DELTA_FLC);
    f.bytes.insert(f.bytes.end(), payload.begin(), payload.end());
    f.end(at);
}

std::string digestHex(const uint8_t* data, size_t n, const EVP_MD* type) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data, n, md, &len, type, nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; ++i) {
        s += hex[md[i] >> 4];
        s += hex[md[i] & 15];
    }
    return s;
}

// The palette as a decoder holds it: FLI components went through 6 bits.
void decodedPalette(const uint8_t* palette, bool fli, uint8_t* out) {
    for (int i = 0; i < 768; ++i) out[i] = fli ? static_cast<uint8_t>((palette[i] >> 2) * 4) : palette[i];
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--size") {
            std::string v = value();
            if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2) usage("bad --size");
        } else if (a == "--frames") {
            o.frames = std::atoi(value().c_str());
        } else if (a == "--seed") {
            o.seed = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--expect") {
            o.expect = value();
        } else if (a == "--expect-rgb") {
            o.expectRgb = value();
        } else if (a == "--fli") {
            o.fli = true;
        } else if (!a.empty() && a[0] != '-' && o.out.empty()) {
            o.out = a;
        } else {
            usage(("unknown argument " + a).c_str());
        }
    }
    if (o.out.empty()) usage("no output file");
    if (o.width < 8 || o.height < 8 || o.width > 65535 || o.height > 65535) usage("size out of range");
    if (o.frames < 1 || o.frames > 4000) usage("frames must be 1 to 4000");
    if (o.fli && (o.width > 320 || o.height > 200)) usage("an FLI is at most 320x200");
    if (o.seed == 0) o.seed = 1;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    Rng rng{o.seed * 2654435761u};
    Scene scene = makeScene(o, rng);
    FILE* out = std::fopen(o.out.c_str(), "wb");
    if (!out) {
        std::perror(o.out.c_str());
        return 1;
    }
    FILE* expect = o.expect.empty() ? nullptr : std::fopen(o.expect.c_str(), "w");
    if (!o.expect.empty() && !expect) {
        std::perror(o.expect.c_str());
        return 1;
    }

    Bytes header(128, 0);
    std::fwrite(header.data(), 1, header.size(), out);  // rewritten at the end
    uint64_t size = 128, oframe2 = 0;

    auto writeFrame = [&](const Bytes& frame) {
        if (std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) {
            std::perror(o.out.c_str());
            std::exit(1);
        }
        size += frame.size();
    };
    auto record = [&](int page, const Bytes& image, const uint8_t* palette) {
        if (!expect) return;
        uint8_t rgb[768];
        decodedPalette(palette, o.fli, rgb);
        std::fprintf(expect, "%d %s %s\n", page, digestHex(image.data(), image.size(), EVP_sha256()).c_str(),
                     digestHex(rgb, sizeof rgb, EVP_sha256()).c_str());
    };
    FILE* expectRgb = o.expectRgb.empty() ? nullptr : std::fopen(o.expectRgb.c_str(), "w");
    if (!o.expectRgb.empty() && !expectRgb) {
        std::perror(o.expectRgb.c_str());
        return 1;
    }
    Bytes rgbImage;
    auto recordRgb = [&](const Bytes& image, const uint8_t* palette) {
        if (!expectRgb) return;
        uint8_t rgb[768];
        decodedPalette(palette, o.fli, rgb);
        rgbImage.resize(image.size() * 3);
        for (size_t i = 0; i < image.size(); ++i) std::memcpy(&rgbImage[3 * i], rgb + 3 * image[i], 3);
        std::fprintf(expectRgb, "%s\n", digestHex(rgbImage.data(), rgbImage.size(), EVP_md5()).c_str());
    };

    Bytes first, prev, cur;
    uint64_t changedPixels = 0;
    uint8_t firstPalette[768], prevPalette[768];
    render(scene, 0, first);
    std::memcpy(firstPalette, scene.palette, 768);
    {
        FrameBuilder f;
        addColors(f, firstPalette, firstPalette, true, o.fli);
        size_t at = f.begin(BYTE_RUN);
        encodeByteRun(first, o.width, o.height, f.bytes);
        f.end(at);
        writeFrame(f.finish());
        record(1, first, firstPalette);
        recordRgb(first, firstPalette);
    }
    prev = first;
    std::memcpy(prevPalette, firstPalette, 768);
    for (int n = 1; n < o.frames; ++n) {
        if (n == 1) oframe2 = size;
        stepSprites(scene);
        render(scene, n, cur);
        // Colour cycling of the water band every 4th frame (one packet of 32
        // entries); every 150th frame a fade of the backdrop's first ramp
        // (two packets) and every 500th a whole new palette, brighter or
        // back to the original.
        bool full = false;
        if (n % 4 == 0) {
            uint8_t band[3 * kCycleCount];
            std::memcpy(band, scene.palette + 3 * kCycleFirst, sizeof band);
            std::memcpy(scene.palette + 3 * kCycleFirst, band + 3, sizeof band - 3);
            std::memcpy(scene.palette + 3 * (kCycleFirst + kCycleCount - 1), band, 3);
        }
        if (n % 150 == 0) {
            for (int i = 0; i < 48; ++i)
                if (i < 16 || i >= 32)
                    for (int c = 0; c < 3; ++c)
                        scene.palette[3 * i + c] = static_cast<uint8_t>(scene.palette[3 * i + c] ^ 0x10);
        }
        if (n % 500 == 0) {
            full = true;
            for (int i = 0; i < 224 * 3; ++i)
                scene.palette[i] = static_cast<uint8_t>((n / 500) & 1 ? std::min(255, scene.palette[i] + 24)
                                                                      : std::max(0, scene.palette[i] - 24));
        }
        for (size_t i = 0; i < cur.size(); ++i) changedPixels += cur[i] != prev[i];
        FrameBuilder f;
        addColors(f, prevPalette, scene.palette, full, o.fli);
        addDelta(f, prev, cur, o.width, o.height, o.fli);
        writeFrame(f.finish());
        record(n + 1, cur, scene.palette);
        recordRgb(cur, scene.palette);
        prev.swap(cur);
        std::memcpy(prevPalette, scene.palette, 768);
    }
    // The ring frame: from the last image back to the first.
    {
        FrameBuilder f;
        addColors(f, prevPalette, firstPalette, false, o.fli);
        addDelta(f, prev, first, o.width, o.height, o.fli);
        writeFrame(f.finish());
        recordRgb(first, firstPalette);
    }

    patch32(header, 0, static_cast<uint32_t>(size));
    patch16(header, 4, o.fli ? 0xAF11 : 0xAF12);
    patch16(header, 6, static_cast<uint32_t>(o.frames));
    patch16(header, 8, static_cast<uint32_t>(o.width));
    patch16(header, 10, static_cast<uint32_t>(o.height));
    patch16(header, 12, 8);
    patch16(header, 14, 3);
    patch32(header, 16, o.fli ? 5 : 70);  // 1/70 s units in FLI, ms in FLC
    if (!o.fli) {
        patch32(header, 80, 128);
        patch32(header, 84, static_cast<uint32_t>(oframe2));
    }
    if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, 128, out) != 128 || std::fclose(out) != 0) {
        std::perror(o.out.c_str());
        return 1;
    }
    if (expect && std::fclose(expect) != 0) {
        std::perror(o.expect.c_str());
        return 1;
    }
    if (expectRgb && std::fclose(expectRgb) != 0) {
        std::perror(o.expectRgb.c_str());
        return 1;
    }
    double changed = o.frames > 1 ? 100.0 * static_cast<double>(changedPixels) /
                                        (static_cast<double>(first.size()) * (o.frames - 1))
                                  : 0.0;
    std::fprintf(stderr, "flicgen: %s: %s %dx%d, %d frames + ring, %llu bytes, %.1f%% of pixels change a frame\n",
                 o.out.c_str(), o.fli ? "FLI" : "FLC", o.width, o.height, o.frames,
                 static_cast<unsigned long long>(size), changed);
    return 0;
}
