// gif_write.h -- an animated GIF written to a stream (giflib): the screen
// with the first page's palette as its global colour table, looping for
// ever, then each frame drawing what changed since the page before, then the
// trailer. Frames are encoded apart from the stream, so that many can be
// encoded at once and put in order.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/picture.h"

struct GifFileType;

namespace imageio {

// Milliseconds as a GIF's hundredths of a second, rounded to the nearest,
// never so short that browsers would show it longer.
uint16_t gifDelayCs(uint32_t ms);

// The file's own writer: the header, screen, loop extension and trailer
// through giflib, the frames' bytes as gifFrame made them, all to the stream
// in order, so a failed write keeps the system's reason. Errors name the
// file as name.
class GifStream {
public:
    GifStream() = default;
    ~GifStream();  // closes the GIF unless finished
    GifStream(const GifStream&) = delete;
    GifStream& operator=(const GifStream&) = delete;

    Error open(FILE* file, const std::string& name);
    // The screen of width x height over global, and the loop extension for
    // an animation that plays times in all (0: for ever).
    Error start(uint32_t width, uint32_t height, const Palette& global, uint32_t plays = 0);
    Error put(const std::vector<uint8_t>& frame);
    // The trailer; a failed close of the complete file is an error too.
    Error finish();

private:
    static int writeBytes(GifFileType* gif, const uint8_t* bytes, int length);
    size_t write(const uint8_t* bytes, size_t length);
    Error failure(int gifError) const;
    Error check(int result) const;

    FILE* file_ = nullptr;
    std::string name_;
    GifFileType* gif_ = nullptr;
    int writeError_ = 0;
};

// One frame as the file holds it: page (indexed, 256 entries) drawn over
// previous (an empty picture for the first) in the smallest of the ways to
// draw it, with its graphics control extension, image descriptor, its
// palette as a local table when a drawn colour needs it, and the LZW data.
// *ownTable tells whether it carries that table.
Error gifFrame(const Picture& page, const Picture& previous, const Palette& global, uint16_t delayCs,
               const std::string& name, std::vector<uint8_t>* out, bool* ownTable);

}  // namespace imageio
