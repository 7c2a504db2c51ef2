// damage_text.cpp -- flic_damage_text: what a check found, and where, as one
// English line with its byte counts grouped by thousands; the chunk types'
// names.
#include "libflic/flic.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "flic/flic_format.h"

namespace {

// Builds the sentence for one damage record as place, colon, finding, and maps chunk type numbers
// to names. The place depends on the frame number and on whether the kind concerns a sub-chunk;
// the finding comes from a switch over the kind, which also decides what the declared and held
// numbers mean. Both halves draw chunk names from the table at the end. No state is kept between
// calls: the line grows in a std::string and is copied to the caller's buffer last.
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma precedes a digit when the digits left, this one included, are a multiple of
        // three: in 9870 that is so at i = 1, giving 9,870. The test on i keeps 870 from starting
        // with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// A type the table lacks is shown as its decimal number, because a std::string cannot be built
// from the null name.
std::string typeName(int type) {
    const char* name = flic_chunk_name(type);
    return name ? name : "type " + std::to_string(type);
}

// Kinds whose offset is that of a sub-chunk. FLIC_DAMAGE_FRAME_CUT stays out although it may carry
// a chunk type, since its offset is the frame's start.
bool chunkKind(int kind) {
    return kind == FLIC_DAMAGE_CHUNK_HEADER_CUT || kind == FLIC_DAMAGE_CHUNK_SIZE ||
           kind == FLIC_DAMAGE_CHUNK_PAST_FRAME || kind == FLIC_DAMAGE_CHUNK_TYPE;
}

// "header", "frame 9 (page 10) at offset 9,870", "frame 9 (page 10), its
// BYTE_RUN at offset 10,654".
std::string place(const flic_damage& d) {
    if (d.frame < 0) return "header";
    std::string frame = "frame " + std::to_string(d.frame) +
                        (d.page > 0 ? " (page " + std::to_string(d.page) + ")" : std::string(" (after the last page)"));
    if (!chunkKind(d.kind)) return frame + " at offset " + grouped(d.offset);
    // Type 0 means the sub-chunk's header could not be read, so there is no type to name.
    std::string chunk = d.chunk_type ? typeName(d.chunk_type) : std::string("sub-chunk");
    return frame + ", its " + chunk + " at offset " + grouped(d.offset);
}

// "ends 3,112 bytes early: size field says 64,006, file holds 60,894".
std::string early(const flic_damage& d, const char* holder) {
    int64_t missing = d.declared - d.held;
    return "ends " + grouped(missing) + (missing == 1 ? " byte" : " bytes") + " early: size field says " + grouped(d.declared) + ", " +
           holder + " holds " + grouped(d.held);
}

std::string what(const flic_damage& d) {
    const std::string declared = grouped(d.declared), held = grouped(d.held);
    switch (d.kind) {
    case FLIC_DAMAGE_SHORT_HEADER: return "the file holds " + held + " bytes, less than the 128-byte header";
    case FLIC_DAMAGE_NOT_FLIC: {
        char text[96];
        std::snprintf(text, sizeof text, "type 0x%04X at offset 4 is neither FLI (0xAF11) nor FLC (0xAF12)",
                      (unsigned)d.declared);
        return text;
    }
    case FLIC_DAMAGE_FRAME_COUNT:
        return declared + " frames, more than the " + std::to_string(FLIC_MAX_FRAMES) + " a file holds";
    case FLIC_DAMAGE_DEPTH: return "depth " + declared + ", where an FLC has 8";
    case FLIC_DAMAGE_IMAGE_SIZE:
        // Declared and held carry width and height here, not byte counts, so they are printed
        // without grouping.
        return "an image of " + std::to_string(d.declared) + "x" + std::to_string(d.held) + ", which no reader holds";
    case FLIC_DAMAGE_FIRST_FRAME:
        // One kind covers both bad ends, and the offset itself tells which: 100 lies inside the
        // header, while one of 128 or more was noted for passing the file's end.
        return "the first frame's offset " + declared +
               (d.declared < FLIC_HEADER_SIZE ? " lies inside the 128-byte header"
                                              : " lies past the end of the file, which holds " + held + " bytes");
    case FLIC_DAMAGE_SHORT_FILE: return early(d, "file");
    case FLIC_DAMAGE_FRAMES_MISSING:
        return "the file ends here, after " + held + " of the " + declared + " frames the header counts";
    case FLIC_DAMAGE_FRAME_HEADER_CUT: return "the file ends inside its 16-byte header, of which it holds " + held;
    case FLIC_DAMAGE_FRAME_SIZE: return "size field says " + declared + ", which leads to no next frame";
    case FLIC_DAMAGE_FRAME_CUT:
        return early(d, "file") + (d.chunk_type ? ", inside its " + typeName(d.chunk_type) : std::string());
    case FLIC_DAMAGE_CHUNK_HEADER_CUT: return "its 6-byte header runs past the frame's end, " + held + " bytes on";
    case FLIC_DAMAGE_CHUNK_SIZE: return "size field says " + declared + ", less than its 6-byte header";
    case FLIC_DAMAGE_CHUNK_PAST_FRAME:
        return "runs " + grouped(d.declared - d.held) + " bytes past its frame's end: size field says " + declared +
               ", frame holds " + held;
    case FLIC_DAMAGE_CHUNK_TYPE: return "a sub-chunk type no decoder reads";
    case FLIC_DAMAGE_DECODE: return std::string("does not decode: ") + flic_strerror(d.code);
    default: return "unknown damage";
    }
}

}  // namespace

// Returns the full length without the terminator even when the text was cut, so a call with a null
// buffer or size 0 measures the line. With size 10, at most 9 characters and the terminator are
// written.
extern "C" size_t flic_damage_text(const flic_damage* damage, char* text, size_t size) {
    std::string line = damage ? place(*damage) + ": " + what(*damage) : std::string("no damage");
    if (text && size > 0) {
        size_t n = line.size() < size - 1 ? line.size() : size - 1;
        std::memcpy(text, line.data(), n);
        text[n] = '\0';
    }
    return line.size();
}

namespace {

struct TypeName {
    int type;
    const char* name;
};

const TypeName kTypeNames[] = {
    {COLOR_256, "COLOR_256"}, {DELTA_FLC, "DELTA_FLC"}, {COLOR_64, "COLOR_64"},     {DELTA_FLI, "DELTA_FLI"},
    {BLACK, "BLACK"},         {BYTE_RUN, "BYTE_RUN"},   {FLI_COPY, "FLI_COPY"},     {PSTAMP, "PSTAMP"},
    {FRAME_TYPE, "FRAME"},    {OLD_FRAME_TYPE, "FRAME"}, {PREFIX_TYPE, "PREFIX"},
};

}  // namespace

// The result points to a string literal, so the caller must not free it; an unlisted type gives
// null.
extern "C" const char* flic_chunk_name(int type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return nullptr;
}
