// line_encoders.cpp -- one row into one BYTE_RUN line and the changed pixel
// pairs of one row into DELTA_FLC packets. Memory only.
#include "encode/encode.h"

#include <string.h>

enum { MAX_PACKET = 127, MAX_SKIP_WORDS = 127 };

// The pending state of encodeByteRunLine: run of v counted in r, literal of
// l bytes starting at row[start], packets in p, output at out.
typedef struct ByteRunState {
    const uint8_t* row;
    uint8_t* out;
    uint32_t p;
    int32_t r, l, start;
    uint8_t v;
} ByteRunState;

static void flushRun(ByteRunState* s) {
    *s->out++ = (uint8_t)s->r;
    *s->out++ = s->v;
    ++s->p;
    s->r = 0;
}

static void flushLiteral(ByteRunState* s) {
    *s->out++ = (uint8_t)(0x100 - s->l);
    memcpy(s->out, s->row + s->start, (size_t)s->l);
    s->out += s->l;
    ++s->p;
    s->l = 0;
}

// Appends row[i] to the pending literal.
static void addLiteral(ByteRunState* s, int32_t i) {
    if (s->l == 0) s->start = i;
    ++s->l;
}

static void byteRunEqual(ByteRunState* s) {
    if (s->r == 0 && s->l > 0) {
        // The previous byte left the literal and starts the run.
        --s->l;
        s->r = 1;
        if (s->l > 0) flushLiteral(s);
    }
    ++s->r;
    if (s->r == MAX_PACKET) flushRun(s);
}

static void byteRunDiffers(ByteRunState* s, int32_t i) {
    if (s->r == 1) {
        addLiteral(s, i - 1);
        s->r = 0;
    } else if (s->r >= 2) {
        flushRun(s);
    }
    s->v = s->row[i];
    addLiteral(s, i);
    if (s->l == MAX_PACKET) flushLiteral(s);
}

int32_t encodeByteRunLine(const uint8_t* row, uint8_t* line, int32_t width, uint32_t* size) {
    ByteRunState s = {row, line + 1, 0, 0, 0, 0, width > 0 ? row[0] : (uint8_t)0};
    for (int32_t i = 0; i < width; ++i) {
        if (row[i] == s.v) byteRunEqual(&s);
        else byteRunDiffers(&s, i);
    }
    if (s.r != 0) flushRun(&s);
    if (s.l != 0) flushLiteral(&s);
    line[0] = (uint8_t)s.p;
    *size = (uint32_t)(s.out - line);
    return FLT_SUCCESS;
}

int32_t markChangedWords(uint16_t* previous, const uint16_t* next, int32_t n) {
    int32_t changed = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (previous[k] != next[k]) {
            previous[k] = next[k];
            changed = 1;
        } else {
            previous[k] = 0;
        }
    }
    return changed;
}

static uint16_t wordAt(const uint8_t* row, int32_t k) {
    return flicGetU16(row + 2 * k);
}

// A word is written when it changed, or when its new value is 0 (a mark of
// 0 cannot tell an unchanged word from one that changed to 0).
static int32_t isWritten(const uint16_t* marks, const uint8_t* next, int32_t k) {
    return marks[k] != 0 || wordAt(next, k) == 0;
}

static uint8_t* putPacket(uint8_t* out, uint32_t skipWords, uint8_t count, uint16_t word) {
    out[0] = (uint8_t)(2 * skipWords);
    out[1] = count;
    out[2] = (uint8_t)word;
    out[3] = (uint8_t)(word >> 8);
    return out + 4;
}

// Skips of more than 127 words go first as pure column skips (skip 254,
// count 0, no word) so the skip byte never wraps.
static uint8_t* putLongSkips(uint8_t* out, uint32_t* skipWords, uint16_t* count) {
    while (*skipWords > MAX_SKIP_WORDS) {
        out[0] = (uint8_t)(2 * MAX_SKIP_WORDS);
        out[1] = 0;
        out += 2;
        *skipWords -= MAX_SKIP_WORDS;
        ++*count;
    }
    return out;
}

// The length of the run of equal written words starting at k (1: no run).
static int32_t runLength(const uint16_t* marks, const uint8_t* next, int32_t k, int32_t n) {
    uint16_t v = wordAt(next, k);
    int32_t r = 1;
    while (k + r < n && r < MAX_PACKET && isWritten(marks, next, k + r) && wordAt(next, k + r) == v) ++r;
    return r;
}

int32_t encodeDeltaLine(uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* packets, uint32_t* size,
                        uint16_t* count) {
    *count = 0;
    int32_t n = width / 2;
    uint16_t* marks = (uint16_t*)(void*)previous;
    if (!markChangedWords(marks, (const uint16_t*)(const void*)next, n)) return 0;
    uint8_t* out = packets;
    uint32_t skipWords = 0;
    for (int32_t k = 0; k < n;) {
        if (!isWritten(marks, next, k)) {
            ++skipWords;
            ++k;
            continue;
        }
        out = putLongSkips(out, &skipWords, count);
        uint16_t v = wordAt(next, k);
        int32_t r = runLength(marks, next, k, n);
        if (r >= 2) out = putPacket(out, skipWords, (uint8_t)(0x100 - r), v);
        else out = putPacket(out, skipWords, v == 0 ? 0x01 : 0xFF, v);
        ++*count;
        skipWords = 0;
        k += r;
    }
    *size = (uint32_t)(out - packets);
    return 1;
}
