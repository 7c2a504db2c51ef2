// cmd_info.cpp -- flic info [--json] FILE...: each file's header facts as
// the C library reads them (as fltInfo says them), its frame delay, whether
// page 1 decodes, and its postage stamp; with --json one object per line. A file that cannot be described is reported and the
// others still are (exit 1).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <flicfilter/flic.h>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_reader.h"
#include "cli/json_text.h"
#include "cli/list_all.h"

namespace cli {

namespace {

// Frames a second at the delay, to two decimals; none for a delay of 0.
std::string fpsText(uint32_t delayMs, const char* none) {
    if (delayMs == 0) return none;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 1000.0 / delayMs);
    return buf;
}

// The length of the file and what its header's size field says of it; both
// 0 when they cannot be read (the header was read, so only a file changed
// meanwhile).
struct Lengths {
    uint32_t declared = 0;
    uint64_t held = 0;
    uint64_t shortBy() const { return declared > held ? declared - held : 0; }
};

Lengths lengthsOf(const std::string& path) {
    Lengths lengths;
    std::FILE* f = filesafe::openFile(path, "rb");
    if (!f) return lengths;
    uint8_t field[4];
    bool read = std::fread(field, 1, sizeof field, f) == sizeof field && std::fseek(f, 0, SEEK_END) == 0;
    long length = read ? std::ftell(f) : -1;
    std::fclose(f);
    if (length < 0) return lengths;
    lengths.declared = flicGetU32(field);
    lengths.held = static_cast<uint64_t>(length);
    return lengths;
}

std::vector<flic_chunk> chunksOf(const std::string& path);
std::string chunkName(int type);

// The kinds of sub-chunk the file's frames hold, each once, in the order
// they first appear ("BYTE_RUN, DELTA_FLC, COLOR_256").
std::string chunkKinds(const std::vector<flic_chunk>& chunks) {
    std::vector<std::string> kinds;
    for (const flic_chunk& c : chunks) {
        std::string name = chunkName(c.type);
        if (c.sub != 0 && std::find(kinds.begin(), kinds.end(), name) == kinds.end()) kinds.push_back(name);
    }
    if (kinds.empty()) return "none (no frame holds a chunk)";
    std::string text = kinds[0];
    for (size_t i = 1; i < kinds.size(); ++i) text += ", " + kinds[i];
    return text;
}

// What info says of a file: the header's facts, page 1's delay, the
// postage stamp and the kinds of chunk its frames hold.
struct Description {
    std::string path;
    flichost::FileInfo info;
    int32_t loaded = FLT_SUCCESS;  // loading page 1
    flichost::Image first;
    int32_t stampResult = FLT_ERR_NO_STAMP;
    flichost::Image stamp;
    Lengths lengths;
    std::string compression;
    bool hasStamp() const { return stampResult == FLT_SUCCESS; }
};

// The facts fltInfo gives, from the library's header fields.
void headerFacts(const FlicReader& file, flichost::FileInfo* info) {
    flic_header header{};
    flic_get_header(file.file(), &header);
    *info = file.info();
    info->depth = header.depth;
    info->speed = static_cast<uint32_t>(header.speed);
    info->sizeInBytes = static_cast<int32_t>(header.image_bytes);
    info->compression = FLT_COMPRESSION_TEXT;
}

Description describeFile(const std::string& path) {
    Description d;
    d.path = path;
    FlicReader file(path);
    file.open();
    headerFacts(file, &d.info);
    d.lengths = lengthsOf(path);
    // The delay is the header's, whether page 1 then decodes or not; a
    // file without pages has no page to fail.
    d.loaded = d.info.frames != 0 ? file.loadPage(1, &d.first) : FLT_SUCCESS;
    d.first.delayMs = file.delayMs();
    // A file without pages has no first frame to hold a stamp.
    if (d.info.frames != 0) d.stampResult = file.loadStamp(&d.stamp);
    d.compression = chunkKinds(chunksOf(path));
    return d;
}

// frames: the chunk list for the key chunks, or empty for none.
void printJson(const Description& d, const std::string& frames) {
    const flichost::FileInfo& info = d.info;
    std::printf("{\"file\": %s, \"format\": \"%s\", \"width\": %d, \"height\": %d, \"depth\": %d, "
                "\"frames\": %d, \"speed\": %u, \"delay_ms\": ",
                jsonString(d.path).c_str(), info.formatName(), info.width, info.height, info.depth, info.frames,
                info.speed);
    std::printf("%u, \"fps\": %s", d.first.delayMs, fpsText(d.first.delayMs, "null").c_str());
    std::printf(", \"size_bytes\": %d, \"file_bytes\": %llu, \"compression\": %s, \"has_stamp\": %s", info.sizeInBytes,
                static_cast<unsigned long long>(d.lengths.held), jsonString(d.compression).c_str(),
                d.hasStamp() ? "true" : "false");
    if (d.hasStamp())
        std::printf(", \"stamp_width\": %d, \"stamp_height\": %d", d.stamp.width, d.stamp.height);
    else
        std::printf(", \"stamp_width\": null, \"stamp_height\": null");
    if (!d.hasStamp() && d.stampResult != FLT_ERR_NO_STAMP)
        std::printf(", \"stamp_error\": %s", jsonString(flichost::resultName(d.stampResult)).c_str());
    std::printf(", \"short_by\": %llu", static_cast<unsigned long long>(d.lengths.shortBy()));
    if (!frames.empty()) std::printf(", \"chunks\": %s", frames.c_str());
    std::printf("}\n");
}

void printText(const Description& d) {
    const flichost::FileInfo& info = d.info;
    std::printf("file:         %s\n", d.path.c_str());
    std::printf("format:       %s\n", info.formatName());
    std::printf("width:        %d\n", info.width);
    std::printf("height:       %d\n", info.height);
    std::printf("depth:        %d\n", info.depth);
    std::printf("frames:       %d\n", info.frames);
    if (info.speed == 0)
        std::printf("speed:        0 (as fast as the player can)\n");
    else
        std::printf("speed:        %u (%s)\n", info.speed, info.format == FLT_FORMAT_FLI ? "1/70 s" : "ms");
    std::printf("delay:        %u ms (%s fps)\n", d.first.delayMs, fpsText(d.first.delayMs, "no").c_str());
    std::printf("decoded size: %d bytes\n", info.sizeInBytes);
    std::printf("file size:    %llu bytes\n", static_cast<unsigned long long>(d.lengths.held));
    std::printf("compression:  %s\n", d.compression.c_str());
    if (d.hasStamp())
        std::printf("stamp:        %dx%d\n", d.stamp.width, d.stamp.height);
    else if (d.stampResult == FLT_ERR_NO_STAMP)
        std::printf("stamp:        none\n");
    else
        std::printf("stamp:        unreadable (%s)\n", flichost::resultName(d.stampResult).c_str());
    if (d.loaded != FLT_SUCCESS)
        std::printf("page 1:       does not decode (%s)\n", flichost::resultName(d.loaded).c_str());
    if (d.lengths.shortBy())
        std::printf("cut short:    the file holds %llu bytes, %llu fewer than its header says (%u); flic check "
                    "tells where\n",
                    static_cast<unsigned long long>(d.lengths.held), static_cast<unsigned long long>(d.lengths.shortBy()),
                    d.lengths.declared);
}

// Every chunk of the file as the C library walks it.
std::vector<flic_chunk> chunksOf(const std::string& path) {
    std::vector<flic_chunk> chunks;
    int rc = listAll(chunks, 4096, [&](flic_chunk* c, int capacity, int* count) {
        return flic_list_chunks(path.c_str(), c, capacity, count);
    });
    if (rc != FLIC_OK) fail(path, std::string("cannot list its frames: ") + flic_strerror(rc), 0);
    return chunks;
}

std::string chunkName(int type) {
    const char* name = flic_chunk_name(type);
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(type));
    return name ? name : text;
}

// One line a chunk: a frame's number, offset, size and sub-chunk count, then
// each sub-chunk's type, offset and size, indented.
void printChunks(const std::vector<flic_chunk>& chunks) {
    std::printf("chunks:\n");
    for (const flic_chunk& c : chunks) {
        if (c.sub == 0)
            std::printf("  frame %-5d %-10s offset %-10lld size %-10lld sub-chunks %d\n", c.frame,
                        chunkName(c.type).c_str(), static_cast<long long>(c.offset), static_cast<long long>(c.size),
                        c.chunks);
        else
            std::printf("    %-16s offset %-10lld size %lld\n", chunkName(c.type).c_str(),
                        static_cast<long long>(c.offset), static_cast<long long>(c.size));
    }
}

// The same as a JSON list of frames, each with its sub-chunks.
std::string chunksJson(const std::vector<flic_chunk>& chunks) {
    std::string out = "[";
    for (size_t i = 0; i < chunks.size(); ++i) {
        const flic_chunk& c = chunks[i];
        bool endsFrame = i + 1 == chunks.size() || chunks[i + 1].sub == 0;
        char text[160];
        if (c.sub == 0)
            std::snprintf(text, sizeof text, "%s{\"frame\": %d, \"type\": %s, \"offset\": %lld, \"size\": %lld, \"chunks\": [",
                          i ? ", " : "", c.frame, jsonString(chunkName(c.type)).c_str(), static_cast<long long>(c.offset),
                          static_cast<long long>(c.size));
        else
            std::snprintf(text, sizeof text, "%s{\"type\": %s, \"offset\": %lld, \"size\": %lld}", c.sub > 1 ? ", " : "",
                          jsonString(chunkName(c.type)).c_str(), static_cast<long long>(c.offset),
                          static_cast<long long>(c.size));
        out += text;
        if (endsFrame) out += "]}";
    }
    return out + "]";
}

void describe(const std::string& path, bool json, bool frames) {
    Description d = describeFile(path);
    if (json) {
        printJson(d, frames ? chunksJson(chunksOf(path)) : std::string());
    } else {
        printText(d);
        if (frames) printChunks(chunksOf(path));
    }
}

}  // namespace

int cmdInfo(const Args& args) {
    ParsedArgs parsed = parseArgs("info", args, {"--json", "--frames"}, {}, 1, 100000);
    const bool json = parsed.has("--json");
    return eachFile(parsed.positional, [&](size_t i, const std::string& path) {
        if (i > 0 && !json) std::printf("\n");
        describe(path, json, parsed.has("--frames"));
        return true;
    });
}

}  // namespace cli
