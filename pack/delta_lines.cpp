// delta_lines.cpp -- the packer's DELTA_FLC, DELTA_FLI and BYTE_RUN lines:
// the cheapest packets for one row, chosen by their cost along the row.
//
// The delta lines are made of packets that each pass over unchanged columns
// (the skip byte) and then store units (bytes in DELTA_FLI, pixel pairs in
// DELTA_FLC, at any column) either as they stand (a literal) or as one unit
// repeated (a run); a BYTE_RUN line is the same without skips, its packets
// led by a count byte alone. A small dynamic programme walks the columns
// from the first changed one, keeping the cheapest cost of three states at
// each: free between packets, inside a literal, inside a run. A literal or
// run that reaches its limit (127 units, a DELTA_FLI run 128) goes on in a
// new packet, which the walk counts; a skip past 255 columns takes a packet
// of nothing, which it does not.
#include "pack/pack_internal.h"

#include <string.h>

// The walk's steps are inlined into one walk for each unit size.
#if defined(__GNUC__)
#define WALK_STEP static inline __attribute__((always_inline))
#else
#define WALK_STEP static inline
#endif

enum { FREE = 0, LITERAL = 1, RUN = 2, STATES = 3 };
enum { FROM_ORIGIN = 0, FROM_PASSED, FROM_LITERAL, FROM_RUN };
enum { MAX_SKIP = 255, DELTA_HEADER = 2, BYTE_RUN_HEADER = 1, MAX_BYTE_RUN = 127, UNREACHED = 0x3FFFFFFF };

typedef struct LineFormat {
    int32_t unit;          // bytes of one unit
    int32_t maxLiteral;    // units of one literal packet
    int32_t maxRun;        // units of one run packet
    int32_t countBytes;    // the line's packet count field
    int32_t maxPackets;    // what that field holds
} LineFormat;

static const LineFormat kFlcLine = {2, 127, 127, 2, 0x3FFF};
static const LineFormat kFliLine = {1, 127, 128, 1, 255};

// The work area of width w: at each column, how the free state was reached
// (and, passed over unchanged columns, the column the passing began at),
// and where the literal and the run that end there start; then the packets
// found. The costs roll along the walk: only the states at the current
// column and the unit after it are ever needed.
typedef struct LinePlan {
    uint8_t* freeHow;
    int32_t* passedFrom;
    int32_t* start[STATES];  // of LITERAL and RUN
    int32_t* spans;          // start, end, state of each packet stretch, last first
} LinePlan;

uint32_t packLineWorkBytes(int32_t width) {
    uint32_t n = (uint32_t)width + 4u;
    return 6u * n * (uint32_t)sizeof(int32_t) + n + 8u;
}

static LinePlan planOf(uint8_t* work, int32_t width) {
    uint32_t n = (uint32_t)width + 4u;
    LinePlan p;
    p.passedFrom = (int32_t*)(void*)work;
    p.start[FREE] = 0;
    p.start[LITERAL] = p.passedFrom + n;
    p.start[RUN] = p.start[LITERAL] + n;
    p.spans = p.start[RUN] + n;
    p.freeHow = (uint8_t*)(p.spans + 3 * n);
    return p;
}

// The unit at x repeats the one before it.
WALK_STEP int32_t repeats(const uint8_t* next, int32_t x, int32_t unit) {
    return next[x] == next[x - unit] && (unit == 1 || next[x + 1] == next[x - 1]);
}

// The costs of the states at column x (index 0) and at x + 1 (index 1,
// for pairs), with the starts of their packets, and of the free state at x.
typedef struct Costs {
    uint32_t literal[2], run[2];
    int32_t literalStart[2], runStart[2];
    uint32_t free;
} Costs;

// Where the walk may jump from column x, an unchanged one: when going on
// with any literal or run in hand is no cheaper than starting afresh, every
// packet that starts before the next changed column y is matched by one
// starting at y - unit or later, so the walk goes on from there (end at
// the latest). x itself when there is nothing to gain.
WALK_STEP int32_t jumpTarget(int32_t unit, const Costs* c, const uint8_t* previous, const uint8_t* next, int32_t x,
                                 int32_t end) {
    uint32_t fresh = c->free + DELTA_HEADER + (uint32_t)unit;
    for (int32_t z = 0; z < unit; ++z)  // the packets in hand: one for each alignment
        if (c->literal[z] < c->free + DELTA_HEADER || c->run[z] < fresh) return x;
    int32_t y = x + 1;
    while (y < end && previous[y] == next[y]) ++y;
    int32_t to = y < end ? y - unit : end;
    return to > x + unit ? to : x;
}

// Walks the columns from origin (free, cost 0) to end, leaving the back
// links in the plan; returns the cost of the free state at end, and in
// *beforeLast that at column width - 1 when the walk passes it. A null
// previous row passes no column (a BYTE_RUN line). unit and header (a
// packet's bytes before its data) are constants in each caller, so the walk
// is made for them.
WALK_STEP uint32_t walkColumns(int32_t unit, uint32_t header, int32_t maxLiteral, int32_t maxRun, const LinePlan* p,
                               const uint8_t* previous, const uint8_t* next, int32_t width, int32_t origin, int32_t end,
                               uint32_t* beforeLast) {
    uint8_t* freeHow = p->freeHow;
    int32_t* passedFrom = p->passedFrom;
    int32_t* literalStart = p->start[LITERAL];
    int32_t* runStart = p->start[RUN];
    const uint32_t data = (uint32_t)unit;  // a unit's bytes in a packet
    Costs c = {{UNREACHED, UNREACHED}, {UNREACHED, UNREACHED}, {0, 0}, {0, 0}, 0};
    uint8_t how = FROM_ORIGIN;
    int32_t root = origin;  // where the free state last came from anything but passing
    *beforeLast = UNREACHED;
    for (int32_t x = origin;; ++x) {
        if (c.literal[0] < c.free) c.free = c.literal[0], how = FROM_LITERAL;  // a packet may end at any unit boundary
        if (c.run[0] < c.free) c.free = c.run[0], how = FROM_RUN;
        freeHow[x] = how;
        if (how == FROM_PASSED) passedFrom[x] = root;
        else root = x;
        if (x == width - 1) *beforeLast = c.free;
        if (x == end) return c.free;
        uint32_t free = UNREACHED;
        if (previous && x < width && previous[x] == next[x]) {
            int32_t to = jumpTarget(unit, &c, previous, next, x, end);
            if (to > x) {
                c.literal[0] = c.literal[1] = c.run[0] = c.run[1] = UNREACHED;
                how = FROM_PASSED;
                x = to - 1;
                continue;
            }
            free = c.free;
        }
        uint32_t literal = UNREACHED, run = UNREACHED, fresh = c.free + header + data;
        int32_t literalFrom = c.literalStart[0], runFrom = c.runStart[0];
        if (x + unit <= width) {
            int32_t literalUnits = (x - c.literalStart[0]) / unit, runUnits = (x - c.runStart[0]) / unit;
            literal = c.literal[0] + data + (literalUnits % maxLiteral == 0 ? header : 0);
            if (fresh < literal) literal = fresh, literalFrom = x;
            if (c.run[0] < UNREACHED && repeats(next, x, unit))
                run = c.run[0] + (runUnits % maxRun == 0 ? header + data : 0);
            if (fresh < run) run = fresh, runFrom = x;
            literalStart[x + unit] = literalFrom;
            runStart[x + unit] = runFrom;
        }
        if (unit == 1) {
            c.literal[0] = literal, c.literalStart[0] = literalFrom;
            c.run[0] = run, c.runStart[0] = runFrom;
        } else {
            c.literal[0] = c.literal[1], c.literal[1] = literal;
            c.literalStart[0] = c.literalStart[1], c.literalStart[1] = literalFrom;
            c.run[0] = c.run[1], c.run[1] = run;
            c.runStart[0] = c.runStart[1], c.runStart[1] = runFrom;
        }
        c.free = free;
        how = FROM_PASSED;
    }
}

static uint32_t walkBytes(const LinePlan* p, const uint8_t* previous, const uint8_t* next, int32_t width,
                          int32_t origin, int32_t end, uint32_t* beforeLast) {
    return walkColumns(1, DELTA_HEADER, kFliLine.maxLiteral, kFliLine.maxRun, p, previous, next, width, origin, end,
                       beforeLast);
}

static uint32_t walkPairs(const LinePlan* p, const uint8_t* previous, const uint8_t* next, int32_t width,
                          int32_t origin, int32_t end, uint32_t* beforeLast) {
    return walkColumns(2, DELTA_HEADER, kFlcLine.maxLiteral, kFlcLine.maxRun, p, previous, next, width, origin, end,
                       beforeLast);
}

static uint32_t walkImageRow(const LinePlan* p, const uint8_t* row, int32_t width) {
    uint32_t beforeLast = 0;
    return walkColumns(1, BYTE_RUN_HEADER, MAX_BYTE_RUN, MAX_BYTE_RUN, p, 0, row, width, 0, width, &beforeLast);
}

// Follows the back links from the free state at end to the origin; the
// packet stretches go to p->spans, last first. Returns their number.
static int32_t traceSpans(const LinePlan* p, int32_t end) {
    int32_t n = 0, x = end;
    for (;;) {
        uint8_t how = p->freeHow[x];
        if (how == FROM_ORIGIN) return n;
        if (how == FROM_PASSED) {
            x = p->passedFrom[x];
            continue;
        }
        int32_t state = how == FROM_LITERAL ? LITERAL : RUN;
        p->spans[3 * n] = p->start[state][x];
        p->spans[3 * n + 1] = x;
        p->spans[3 * n + 2] = state;
        ++n;
        x = p->start[state][x];
    }
}

// Writes the stretches as packets after the count field at line; returns
// the end of the line, or null past the format's packet count.
static uint8_t* putPackets(const LineFormat* f, const LinePlan* p, int32_t spans, const uint8_t* next, uint8_t* line) {
    uint8_t* out = line + f->countBytes;
    int32_t packets = 0, column = 0;
    for (int32_t i = spans - 1; i >= 0; --i) {
        int32_t start = p->spans[3 * i], stop = p->spans[3 * i + 1], run = p->spans[3 * i + 2] == RUN;
        int32_t skip = start - column;
        for (; skip > MAX_SKIP; skip -= MAX_SKIP, ++packets) {  // a packet of nothing passes further
            *out++ = MAX_SKIP;
            *out++ = 0;
        }
        for (int32_t units = (stop - start) / f->unit; units > 0; ++packets) {
            int32_t n = units < (run ? f->maxRun : f->maxLiteral) ? units : (run ? f->maxRun : f->maxLiteral);
            *out++ = (uint8_t)skip;
            *out++ = (uint8_t)(run ? 256 - n : n);
            uint32_t bytes = (uint32_t)(run ? 1 : n) * (uint32_t)f->unit;
            memcpy(out, next + start, bytes);
            out += bytes;
            start += n * f->unit;
            units -= n;
            skip = 0;
        }
        column = stop;
    }
    if (packets > f->maxPackets) return 0;
    line[0] = (uint8_t)packets;
    if (f->countBytes == 2) line[1] = (uint8_t)(packets >> 8);
    return out;
}

static uint64_t word64(const uint8_t* at) {
    uint64_t w;
    memcpy(&w, at, sizeof w);
    return w;
}

// The first and last changed columns; 0 when the rows are equal. 32, then
// eight columns at a time, the changed one found in the first differing eight
// (whose bytes count from the low end on a little-endian machine, from the
// high end on another).
static int32_t changedColumns(const uint8_t* previous, const uint8_t* next, int32_t width, int32_t* first,
                              int32_t* last) {
    const uint16_t probe = 1;
    const int32_t little = *(const uint8_t*)&probe == 1;
    int32_t a = 0, b = width;
    uint64_t d = 0;
    while (a + 32 <= width && memcmp(previous + a, next + a, 32) == 0) a += 32;
    while (a + 8 <= width && (d = word64(previous + a) ^ word64(next + a)) == 0) a += 8;
    if (a + 8 <= width && little) a += __builtin_ctzll(d) / 8;
    while (a < width && previous[a] == next[a]) ++a;
    if (a == width) return 0;
    while (b - 32 > a && memcmp(previous + b - 32, next + b - 32, 32) == 0) b -= 32;
    while (b - 8 > a && (d = word64(previous + b - 8) ^ word64(next + b - 8)) == 0) b -= 8;
    if (b - 8 > a && little) b -= __builtin_clzll(d) / 8;
    while (previous[b - 1] == next[b - 1]) --b;
    *first = a;
    *last = b - 1;
    return 1;
}

uint32_t packDeltaFliLine(const uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* line,
                          uint8_t* work) {
    int32_t first = 0, last = 0;
    if (!changedColumns(previous, next, width, &first, &last)) {
        line[0] = 0;
        return 1;
    }
    LinePlan p = planOf(work, width);
    int32_t end = last + 1;
    uint32_t beforeLast = 0;
    walkBytes(&p, previous, next, width, first, end, &beforeLast);
    uint8_t* out = putPackets(&kFliLine, &p, traceSpans(&p, end), next, line);
    return out ? (uint32_t)(out - line) : 0;
}

uint32_t packDeltaFlcLine(const uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* line,
                          uint8_t* work) {
    int32_t first = 0, last = 0;
    if (!changedColumns(previous, next, width, &first, &last)) return 0;
    LinePlan p = planOf(work, width);
    // A pair may start one column before the first change (a change in the
    // last column of an even row has no pair of its own).
    int32_t origin = first > 0 ? first - 1 : 0;
    int32_t end = last + 2 < width ? last + 2 : width;
    uint32_t beforeLast = 0;
    uint32_t cost = walkPairs(&p, previous, next, width, origin, end, &beforeLast);
    // An odd row's last pixel may instead come from the last-pixel word,
    // which is written before the line's packet count (on a tie, packets).
    int32_t lastWord = (width & 1) && last == width - 1 && beforeLast + 2 < cost;
    uint8_t* at = line;
    if (lastWord) {
        *at++ = next[width - 1];
        *at++ = 0x80;
        end = width - 1;
    }
    uint8_t* out = putPackets(&kFlcLine, &p, traceSpans(&p, end), next, at);
    return out ? (uint32_t)(out - line) : 0;
}

// The BYTE_RUN packets of the stretches: a literal of n bytes is the count
// byte -n and the bytes, a run the count n and its byte, each at most 127.
static uint8_t* putImagePackets(const LinePlan* p, int32_t spans, const uint8_t* row, uint8_t* line) {
    uint8_t* out = line + 1;
    uint32_t packets = 0;
    for (int32_t i = spans - 1; i >= 0; --i) {
        int32_t start = p->spans[3 * i], stop = p->spans[3 * i + 1], run = p->spans[3 * i + 2] == RUN;
        for (int32_t left = stop - start; left > 0; ++packets) {
            int32_t n = left < MAX_BYTE_RUN ? left : MAX_BYTE_RUN;
            *out++ = (uint8_t)(run ? n : 256 - n);
            if (run) *out++ = row[start];
            else memcpy(out, row + start, (size_t)n), out += n;
            start += n;
            left -= n;
        }
    }
    line[0] = (uint8_t)packets;  // its count wraps, as readers ignore it
    return out;
}

uint32_t packByteRunLine(const uint8_t* row, int32_t width, uint8_t* line, uint8_t* work) {
    LinePlan p = planOf(work, width);
    walkImageRow(&p, row, width);
    return (uint32_t)(putImagePackets(&p, traceSpans(&p, width), row, line) - line);
}
