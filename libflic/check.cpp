// check.cpp -- flic_check: every frame and sub-chunk of a file walked with
// the codec's steps, each page decoded, and what is wrong noted with where;
// flic_list_chunks: the same walk, listing each chunk.
#include "libflic/file.h"
#include "libflic/internal.h"

#include <cstring>

#include "decode/decode.h"
#include "flic/flic_io.h"
#include "flic/header_check.h"

namespace {

// The sub-chunk types the frame decoder reads.
bool knownChunkType(uint16_t type) {
    static const uint16_t kKnown[] = {COLOR_256, DELTA_FLC, COLOR_64, DELTA_FLI, BLACK, BYTE_RUN, FLI_COPY, PSTAMP};
    for (uint16_t known : kKnown)
        if (type == known) return true;
    return false;
}

// A size field (the header's, a frame's) that passes the end of the file by
// less than a frame header, where every sub-chunk is whole, hides no frame:
// some writers count a byte too many.
const uint64_t kHarmlessShortfall = FLIC_FRAME_HEADER_SIZE;

struct Checker {
    int32_t file = -1;
    uint64_t length = 0;
    FlicHeader header{};
    flic_damage* found = nullptr;
    int capacity = 0;
    int count = 0;
    bool fault = false;                   // a damage that keeps a page from reading
    FlicDecodeRecord* record = nullptr;   // null: the pages are not decoded
    bool decodePages = true;              // false when the chunks are only listed
    flic_chunk* listed = nullptr;
    int listCapacity = 0;
    int listCount = 0;

    void list(int frame, int sub, int type, int chunks, uint64_t offset, uint32_t size) {
        if (listCount < listCapacity) listed[listCount] = {frame, sub, type, chunks, (int64_t)offset, size};
        ++listCount;
    }

    void add(int kind, int frame, int64_t offset, int64_t declared, int64_t held, int chunkType, bool harmless,
             int code) {
        if (count < capacity) {
            flic_damage& d = found[count];
            d.kind = kind;
            d.frame = frame;
            d.page = frame >= 0 && frame < header.frames ? frame + 1 : 0;
            d.chunk_type = chunkType;
            d.harmless = harmless;
            d.code = code;
            d.offset = offset;
            d.declared = declared;
            d.held = held;
        }
        ++count;
        fault = fault || !harmless;
    }
};

// What the sub-chunk walk of one frame found.
struct ChunkWalk {
    bool fault = false;   // a sub-chunk the decoder refuses
    bool cut = false;     // the file ends inside a sub-chunk
    uint16_t cutType = 0; // that sub-chunk's type (0: the file ends in a header)
};

// The sub-chunks of frame `frame`, which starts at `at` and ends at frameEnd,
// as the decoder steps over them: a last sub-chunk running past its frame
// is held to the frame's end there, so it is only noted.
ChunkWalk walkChunks(Checker& c, int frame, uint64_t at, uint16_t chunks, uint64_t frameEnd) {
    ChunkWalk walk;
    uint64_t p = at + FLIC_FRAME_HEADER_SIZE;
    for (uint32_t i = 0; i < chunks; ++i) {
        if (p + FLIC_CHUNK_HEADER_SIZE > c.length) {
            walk.cut = true;
            return walk;
        }
        FlicChunkHeader chunk;
        if (p + FLIC_CHUNK_HEADER_SIZE > frameEnd || flicSeekTo(c.file, p, FLT_ERR_READ) != FLT_SUCCESS ||
            flicReadChunkHeader(c.file, &chunk) != FLT_SUCCESS) {
            c.add(FLIC_DAMAGE_CHUNK_HEADER_CUT, frame, (int64_t)p, FLIC_CHUNK_HEADER_SIZE, (int64_t)(frameEnd - p), 0,
                  false, FLIC_E_FORMAT);
            walk.fault = true;
            return walk;
        }
        c.list(frame, (int)i + 1, chunk.type, 0, p, chunk.size);
        int kind = !knownChunkType(chunk.type) ? FLIC_DAMAGE_CHUNK_TYPE
                   : chunk.size < FLIC_CHUNK_HEADER_SIZE ? FLIC_DAMAGE_CHUNK_SIZE : 0;
        if (kind) {
            c.add(kind, frame, (int64_t)p, chunk.size, 0, chunk.type, false, FLIC_E_FORMAT);
            walk.fault = true;
            return walk;
        }
        uint64_t end = p + chunk.size;
        if (end > frameEnd) {
            // The decode that follows tells whether the payload stays inside.
            bool held = i + 1 == chunks && c.record;
            c.add(FLIC_DAMAGE_CHUNK_PAST_FRAME, frame, (int64_t)p, chunk.size, (int64_t)(frameEnd - p), chunk.type,
                  held, FLIC_E_FORMAT);
            walk.fault = !held;
            if (!held) return walk;
        } else if (end > c.length) {
            walk.cut = true;
            walk.cutType = chunk.type;
            return walk;
        }
        p = end;
    }
    return walk;
}

// Applies frame `frame` at `at` to the record while every page before it
// decoded; the first that does not is noted, and decoding ends there.
void decodeFrame(Checker& c, int frame, uint32_t at) {
    if (!c.record) return;
    int32_t rc = decodeFramesFrom(&c.header, c.file, c.record, 1, frame, at);
    if (rc == FLT_SUCCESS) return;
    c.add(FLIC_DAMAGE_DECODE, frame, at, 0, 0, 0, false, libflic::codeOf(rc));
    c.record->framesDecoded = 0;
    c.record = nullptr;
}

// One chunk on the frame level at *at; false when the walk can go no
// further (the file ends before or inside it, or its size leads nowhere). Frame `header.frames` is the ring frame, walked when the file
// holds bytes after the counted frames.
bool walkFrame(Checker& c, int frame, uint64_t* at) {
    const uint64_t start = *at;
    if (start == c.length) {
        if (frame < c.header.frames)
            c.add(FLIC_DAMAGE_FRAMES_MISSING, frame, (int64_t)start, c.header.frames, frame, 0, false, FLIC_E_READ);
        return false;
    }
    FlicFrameHeader fh;
    if (start + FLIC_FRAME_HEADER_SIZE > c.length || flicSeekTo(c.file, start, FLT_ERR_READ) != FLT_SUCCESS ||
        flicReadFrameHeader(c.file, &fh) != FLT_SUCCESS) {
        c.add(FLIC_DAMAGE_FRAME_HEADER_CUT, frame, (int64_t)start, FLIC_FRAME_HEADER_SIZE,
              (int64_t)(c.length - start), 0, false, FLIC_E_READ);
        return false;
    }
    c.list(frame, 0, fh.type, fh.chunks, start, fh.size);
    // A prefix chunk is taken to sit right after the file header, as the
    // decoder takes it; an end that does not lead on stops the walk.
    uint64_t begin = fh.type == PREFIX_TYPE ? (uint64_t)FLIC_HEADER_SIZE : start;
    uint64_t end = begin + fh.size;
    if (fh.size < FLIC_FRAME_HEADER_SIZE || end <= start) {
        c.add(FLIC_DAMAGE_FRAME_SIZE, frame, (int64_t)start, fh.size, 0, fh.type, false, FLIC_E_FORMAT);
        return false;
    }
    ChunkWalk walk;
    if (flicIsFrameType(fh.type)) walk = walkChunks(c, frame, start, fh.chunks, end);
    if (end > c.length) {
        bool harmless = !walk.cut && !walk.fault && c.record && end - c.length < kHarmlessShortfall;
        c.add(FLIC_DAMAGE_FRAME_CUT, frame, (int64_t)start, fh.size, (int64_t)(c.length - start), walk.cutType,
              harmless, FLIC_E_READ);
    }
    if (walk.fault || walk.cut) c.record = nullptr;
    decodeFrame(c, frame, (uint32_t)start);
    *at = end;
    return end <= c.length;
}

// The header's fields no reader takes, each noted; true when the frames can
// be decoded as well as walked.
bool checkHeader(Checker& c) {
    const FlicHeader& h = c.header;
    if (h.frames > FLIC_MAX_FRAMES) c.add(FLIC_DAMAGE_FRAME_COUNT, -1, 6, h.frames, 0, 0, false, FLIC_E_FORMAT);
    if (h.type == FLIC_TYPE_FLC && h.depth != 8) c.add(FLIC_DAMAGE_DEPTH, -1, 12, h.depth, 0, 0, false, FLIC_E_FORMAT);
    bool sizeOk = !(h.type == FLIC_TYPE_FLI && (h.width > FLI_MAX_WIDTH || h.height > FLI_MAX_HEIGHT)) &&
                  h.width != 0 && h.height != 0 && flicImageBytes(&h) <= 0x7FFFFFFFu;
    if (!sizeOk) c.add(FLIC_DAMAGE_IMAGE_SIZE, -1, 8, h.width, h.height, 0, false, FLIC_E_FORMAT);
    return flicCheckHeader(&h) == FLT_SUCCESS;
}

int32_t runCheck(Checker& c) {
    int32_t end = krnFileSeek(c.file, 0, KRN_SEEK_END);
    if (end < 0) return FLT_ERR_READ;
    c.length = (uint32_t)end;
    if (c.length < FLIC_HEADER_SIZE) {
        c.add(FLIC_DAMAGE_SHORT_HEADER, -1, 0, FLIC_HEADER_SIZE, (int64_t)c.length, 0, false, FLIC_E_READ);
        return FLT_SUCCESS;
    }
    if (flicReadHeader(c.file, &c.header) != FLT_SUCCESS) return FLT_ERR_READ;
    if (c.header.type != FLIC_TYPE_FLC && c.header.type != FLIC_TYPE_FLI) {
        c.add(FLIC_DAMAGE_NOT_FLIC, -1, 4, c.header.type, 0, 0, false, FLIC_E_FORMAT);
        return FLT_SUCCESS;
    }
    int shortFile = -1;
    if (c.header.size > c.length) {
        shortFile = c.count;
        c.add(FLIC_DAMAGE_SHORT_FILE, -1, 0, c.header.size, (int64_t)c.length, 0, true, FLIC_E_READ);
    }
    bool decodable = checkHeader(c);
    uint64_t at = flicFirstFrameOffset(&c.header);
    if (at < FLIC_HEADER_SIZE || at > c.length) {
        c.add(FLIC_DAMAGE_FIRST_FRAME, -1, 80, (int64_t)at, (int64_t)c.length, 0, false, FLIC_E_READ);
    } else {
        FlicDecodeRecord* record = nullptr;
        if (decodable && c.decodePages) {
            int32_t rc = openDecodeRecord(&c.header, &record);
            if (rc != FLT_SUCCESS) return rc;
        }
        c.record = record;
        for (int frame = 0; frame <= c.header.frames && walkFrame(c, frame, &at); ++frame) {
        }
        closeDecodeRecord(record);
    }
    // Short by a few bytes the frames do not need: harmless.
    if (shortFile >= 0) {
        bool harmless = !c.fault && decodable && c.header.size - c.length < kHarmlessShortfall;
        if (shortFile < c.capacity) c.found[shortFile].harmless = harmless;
        c.fault = c.fault || !harmless;
    }
    return FLT_SUCCESS;
}

// Runs the walk over the handle, which it closes.
int walkHandle(int32_t handle, Checker& c) {
    if (handle < 0) return FLIC_E_OPEN;
    c.file = handle;
    int32_t rc = runCheck(c);
    krnFileClose(handle);
    return libflic::codeOf(rc);
}

int checkHandle(int32_t handle, flic_damage* found, int capacity, int* count) {
    Checker c;
    c.found = found;
    c.capacity = capacity;
    int rc = walkHandle(handle, c);
    *count = c.count;
    return rc;
}

bool badArguments(const void* found, int capacity, const int* count) {
    return !count || capacity < 0 || (capacity > 0 && !found);
}

}  // namespace

extern "C" int flic_check(const char* path, flic_damage* found, int capacity, int* count) {
    if (!path || badArguments(found, capacity, count)) return FLIC_E_ARGUMENT;
    *count = 0;
    return checkHandle(krnFileOpen(path, KRN_OPEN_READ, KRN_PERMISSION_READ), found, capacity, count);
}

extern "C" int flic_check_memory(const void* data, size_t size, flic_damage* found, int capacity, int* count) {
    if ((!data && size) || badArguments(found, capacity, count)) return FLIC_E_ARGUMENT;
    *count = 0;
    FlicSource source;
    source.data = static_cast<const uint8_t*>(data);
    source.size = size;
    return checkHandle(libflic::openMemoryHandle(&source), found, capacity, count);
}

extern "C" int flic_list_chunks(const char* path, flic_chunk* found, int capacity, int* count) {
    if (!path || badArguments(found, capacity, count)) return FLIC_E_ARGUMENT;
    *count = 0;
    Checker c;
    c.decodePages = false;
    c.listed = found;
    c.listCapacity = capacity;
    int rc = walkHandle(krnFileOpen(path, KRN_OPEN_READ, KRN_PERMISSION_READ), c);
    *count = c.listCount;
    return rc;
}
