// command_table.cpp -- every command of the flic tool in one table: its
// name, help texts and handler, in the order help lists them.
#include "cli/command_table.h"

#include <iterator>

namespace cli {

namespace {

// A command that needs an image library this build lacks keeps its entry
// and its help, without a handler.
#if FLIC_HAVE_PNG
#define NEEDS_PNG(handler) handler, "PNG"
#else
// This branch is also taken when FLIC_HAVE_PNG is not defined at all, since the preprocessor reads
// an unknown name in #if as 0. The argument is dropped before the compiler proper sees it:
// NEEDS_PNG(cmdSheet) becomes nullptr, "PNG", so the table holds no reference to cmdSheet and the
// program links without the sources that define it. The library's name stays in the row beside the
// null handler, which tells a command that cannot run in this build from one that needs no
// library, whose last field is nullptr.
#define NEEDS_PNG(handler) nullptr, "PNG"
#endif
#if FLIC_HAVE_GIF
// Expands to the last two initialisers of a row, the handler and the library's name, so it has to
// stand at the end of the braces with nothing after it: NEEDS_GIF(cmdGif) becomes cmdGif, "GIF".
// The name is given here too, although the library is present, so a name in the last field does
// not by itself mean that the command is unavailable; only the handler field tells that. The
// switch is separate from the PNG one, and a build may have either library without the other. The
// convert row hangs on NEEDS_PNG alone, so its handler stays in a build with PNG and without GIF.
#define NEEDS_GIF(handler) handler, "GIF"
#else
// Keeps the same two fields as the branch above, so that the rows using it need no #if of their
// own and their initialisers still line up with the members of Command. With cmdGif the row ends
// in nullptr, "GIF": findCommand still finds "gif" and its help can still be shown, but there is
// nothing to call. Whoever runs a command must therefore test the handler first, because calling
// through a null function pointer is undefined behaviour.
#define NEEDS_GIF(handler) nullptr, "GIF"
#endif

// Fields are matched by position: name, usage, one-line summary, long help, example, handler,
// library name or nullptr. Adjacent string literals join into one, which is how the long texts are
// built; each of their lines carries its own \n, and a comma lost between two fields would merge
// them and shift the rest of the row. Names must be unique, as findCommand stops at the first
// match. The texts repeat numbers set in the handlers, so both change together: sample's 24 frames
// of 160x120, sheet's 8 columns, and its cell height + 18, which is the 14-pixel strip plus the
// 4-pixel gap.
const Command kCommands[] = {
    {"info", "flic info [--json] [--frames] FILE...", "describe FLI or FLC files",
     "Prints the format (FLI or FLC), width, height, depth, number of frames, the\n"
     "speed field, the frame delay in milliseconds and the frames a second, the\n"
     "size of one decoded image, the kinds of chunk its frames hold (the\n"
     "compression line, such as \"PSTAMP, COLOR_256, BYTE_RUN, DELTA_FLC\", as\n"
     "they first appear), and whether the file has a postage stamp and its\n"
     "size. With --json, one JSON object per file and line, with the keys file,\n"
     "format, width, height, depth, frames, speed, delay_ms, fps (null for a\n"
     "delay of 0), size_bytes, compression, has_stamp,\n"
     "stamp_width and stamp_height (null without a stamp), and short_by. A file\n"
     "shorter than its header's size field says so (\"cut short\"; short_by, the\n"
     "bytes it lacks, 0 for none): flic check tells where. A file that cannot be\n"
     "described is reported and the others still are (exit 1). --frames lists\n"
     "every frame: its number, type, offset, size and count of sub-chunks, and\n"
     "under it each sub-chunk's type, offset and size (with --json the key\n"
     "chunks: a list of frames, each with its list of chunks).\n",
     "flic info --json movie.flc", cmdInfo, nullptr},
    {"check", "flic check [--json] [--quiet] FILE...", "find what is damaged in FLI or FLC files, and where",
     "Walks every frame and sub-chunk of each file as the readers step through\n"
     "it, and decodes every page, and prints one line per thing wrong: where\n"
     "(the header, or the frame, the page it shows and its offset, and the\n"
     "sub-chunk's type and offset) and what (\"ends 3,112 bytes early: size field\n"
     "says 64,006, file holds 60,894\", a size below its header, a sub-chunk\n"
     "type no decoder reads, a page that does not decode). A frame or header\n"
     "whose size counts a few bytes that no sub-chunk needs is a note: every\n"
     "page still reads. A sound file prints \"no damage found\"; with --quiet\n"
     "nothing, and notes are left out. With --json,\n"
     "one object per file and line: file, damaged, and damage, a list of\n"
     "objects with kind, frame, page, offset, chunk_type, declared, held,\n"
     "harmless and text. Exit 1 when any file is damaged or cannot be checked.\n",
     "flic check movie.flc", cmdCheck, nullptr},
    {"decode", "flic decode FILE [--quiet]", "decode every page, print a summary",
     "Loads every page in order, as a viewer stepping through the animation\n"
     "would, and prints one line: the number of pages and the size. Nothing is\n"
     "written. A page that does not decode is a failure.\n",
     "flic decode movie.flc", cmdDecode, nullptr},
    {"framehash", "flic framehash [--palette-shift N] [--module] [--quiet] FILE", "SHA-256 of every page",
     "Prints one line per page: the page number, the SHA-256 of the index plane\n"
     "(width x height bytes, top row first) and of the palette (768 bytes, red,\n"
     "green, blue of entries 0 to 255). --palette-shift N shifts every palette\n"
     "component right by N bits before hashing (2 compares 6-bit palettes).\n"
     "--module loads the pages through the filter module instead of the C\n"
     "library; the lines are the same. --quiet drops the progress.\n",
     "flic framehash movie.fli", cmdFramehash, nullptr},
    {"export", "flic export FILE OUTDIR [--pages A-B] [--keep-going] [--force] [--quiet]", "write pages as indexed PNGs",
     "Writes every page, or pages A to B (\"A\", \"A-B\" or \"A-\", where \"last\" is\n"
     "the last page: \"last\", \"5-last\"), as 8-bit indexed\n"
     "PNG files OUTDIR/page-0001.png and on, each with the 256 colours of its\n"
     "page. OUTDIR is made when missing; existing page files are overwritten only\n"
     "with --force. The pages appear together once all are written, so a failure\n"
     "leaves none. On a terminal a long export shows its progress on stderr\n"
     "(not with --quiet, which also drops the closing summary). With\n"
     "--keep-going the pages before the first that does not decode are written,\n"
     "the one that failed is said, and the exit code is 1.\n",
     "flic export movie.flc frames --pages 1-10", NEEDS_PNG(cmdExport)},
    {"stamp", "flic stamp FILE OUT.png [--force]", "write the postage stamp as a PNG",
     "Writes the file's postage stamp (a thumbnail of at most 100 x 63 in the\n"
     "216-colour six-cube palette) as an 8-bit indexed PNG; OUT.png \"-\" is\n"
     "standard output. A file without a stamp is a failure (FLT_ERR_NO_STAMP).\n"
     "OUT.png is overwritten only with --force.\n",
     "flic stamp movie.flc thumb.png", NEEDS_PNG(cmdStamp)},
    {"sheet", "flic sheet FILE OUT.png [--pages A-B] [--columns N] [--scale S] [--keep-going] [--force] [--quiet]",
     "draw pages side by side, numbered, as one PNG",
     "Draws every page, or pages A to B, in rows of N cells (8 by default, fewer\n"
     "for fewer pages) with the page number under each, and writes the sheet as\n"
     "an RGB PNG. --scale S (a number up to 16, such as 0.25 or 2) sizes each\n"
     "cell to S times the page, picking the nearest pixel. Cells are 4 pixels\n"
     "apart and from the edges, with a 14-pixel strip for the number: C columns\n"
     "and R rows make 4 + C * (cell width + 4) by 4 + R * (cell height + 18)\n"
     "pixels. OUT.png \"-\" is standard output; a file is overwritten only with\n"
     "--force. --keep-going draws the pages before the first that does not\n"
     "decode, says which failed, and exits 1.\n",
     "flic sheet movie.flc sheet.png --pages 1-16 --columns 4 --scale 0.5", NEEDS_PNG(cmdSheet)},
    {"gif", "flic gif FILE OUT.gif [--delay MS] [--pages A-B] [--keep-going] [--force] [--quiet]",
     "write the pages as an animated GIF",
     "Writes every page (or pages A to B) as one frame of an animated GIF that\n"
     "loops for ever, as the FLIC does. The first is drawn whole over its\n"
     "palette, the global colour table; each later frame draws only the\n"
     "rectangle that changed, over the page before, opaque or see-through where\n"
     "unchanged, whichever is smaller; a page like the one before is one\n"
     "see-through pixel. A frame carries its page's palette only when a colour\n"
     "it draws needs it. Each frame shows for the file's frame delay, or MS\n"
     "milliseconds with --delay, rounded to 1/100 s and never below 2/100 s; a\n"
     "file of speed 0 shows 100 ms a frame, said on stderr. OUT.gif \"-\" is\n"
     "standard output; a file is overwritten only with --force. --keep-going\n"
     "writes the pages before the first that does not decode, says which\n"
     "failed, and exits 1.\n",
     "flic gif movie.flc movie.gif", NEEDS_GIF(cmdGif)},
    {"create",
     "flic create OUT.flc IMAGE... [--speed MS | --fps N] [--palette per-page | --palette FILE.png] [--no-pack] "
     "[--no-stamp] [--dither] [--resize] [--force] [--quiet]",
     "make an FLC file from PNGs and JPEGs",
     "Makes a new FLC file from PNG and JPEG images; a folder given as IMAGE\n"
     "stands for its PNG and JPEG files, in the order of their names (runs of\n"
     "digits compared as numbers). The first image becomes page 1, with a postage stamp\n"
     "made from it unless --no-stamp; every further image is appended. Indexed\n"
     "PNGs are taken as they are. Grey, RGB and RGBA images (alpha over black)\n"
     "share one palette: exactly their colours when all of them together have\n"
     "at most 256, else 256 quantised from one histogram of every image (each\n"
     "image is read at most twice, one at a time; indexed ones before the first\n"
     "other once). --palette per-page gives each image\n"
     "its own palette (exact up to 256 colours, else quantised); --palette\n"
     "FILE.png maps every image, indexed ones too, to FILE.png's palette.\n"
     "--dither dithers what is quantised. All images must have the size of the\n"
     "first, or with --resize are scaled to it; the limit of 4000 pages is\n"
     "checked before any work, sizes as the images are read (a failure leaves\n"
     "no file). The file is written packed,\n"
     "in one pass over the images, byte for byte as flic pack would pack it;\n"
     "--no-pack saves the module's own frames instead (a new file, then one\n"
     "append per image, slower the longer the file). --speed MS sets\n"
     "the delay between frames in milliseconds, --fps N to 1000 / N ms\n"
     "(nearest); without either it is 100 ms (10 fps). An existing OUT.flc is overwritten\n"
     "only with --force. Progress on a terminal unless --quiet.\n",
     "flic create movie.flc frame1.png frame2.png frame3.png --fps 15", NEEDS_PNG(cmdCreate)},
    {"append", "flic append FILE IMAGE [--dither] [--no-wait] [--no-pack]", "add a page at the end",
     "Adds IMAGE (a PNG, converted as by create) as the new last page of the FLC\n"
     "file (FLC only, at most 4000 pages). An image of another size is resized to\n"
     "the file's size, and a note says so on stderr. The new frame and the one\n"
     "after it are written compactly, as pack writes frames; the other pages'\n"
     "frames stay as they are. --no-pack has the module save its own frames\n"
     "(larger); the same holds for insert, replace and delete.\n",
     "flic append movie.flc frame4.png", NEEDS_PNG(cmdAppend)},
    {"insert", "flic insert FILE PAGE IMAGE [--stamp | --no-stamp] [--dither] [--no-wait] [--no-pack]", "insert a page before PAGE",
     "Inserts IMAGE before page PAGE (1 to the number of pages + 1, or \"last\");\n"
     "the page after the last one appends. A new page 1 gets a postage stamp made\n"
     "from it when the file had one, or with --stamp; --no-stamp leaves it out.\n"
     "Images of another size are resized as by append.\n",
     "flic insert movie.flc 2 title.png", NEEDS_PNG(cmdInsert)},
    {"replace", "flic replace FILE PAGE IMAGE [--stamp | --no-stamp] [--dither] [--no-wait] [--no-pack]", "replace page PAGE",
     "Puts IMAGE in place of page PAGE (a number or \"last\"). A new page 1 gets a\n"
     "postage stamp made from it when the file had one, or with --stamp (page 1\n"
     "only); --no-stamp leaves it out. Images of another size are resized as by\n"
     "append.\n",
     "flic replace movie.flc 1 cover.png --stamp", NEEDS_PNG(cmdReplace)},
    {"delete", "flic delete FILE PAGE [--no-stamp] [--no-wait] [--no-pack]", "remove page PAGE",
     "Removes page PAGE (a number or \"last\") from the file. When page 1 goes\n"
     "from a file with a postage stamp, the new page 1 gets one unless\n"
     "--no-stamp.\n",
     "flic delete movie.flc last", cmdDelete, nullptr},
    {"pack", "flic pack FILE [--no-wait] [--quiet]", "store a FLI or FLC file compactly",
     "Rewrites the file in its own variant (an FLI stays an FLI, an FLC an FLC)\n"
     "so that every frame after the first is the smallest of a delta, a\n"
     "run-length image and a plain copy of the pixels, with colours only where\n"
     "the palette changes and only the entries that change. Every page stays as\n"
     "it was; page 1 keeps its postage stamp; the ring frame brings back page\n"
     "1's image and colours; the speed field is kept. An FLI whose colour chunks\n"
     "hold components that are not multiples of 4 (which an FLI's 6-bit colours\n"
     "cannot hold) is left as it was and the command fails; flic convert makes\n"
     "an FLC of it. The file is replaced only when the whole file was packed.\n"
     "--quiet drops the closing summary.\n",
     "flic pack movie.flc", cmdPack, nullptr},
    {"convert",
     "flic convert IN OUT [--pages A-B] [--resize WxH] [--speed MS | --fps N] [--loop N] "
     "[--palette per-page | --palette FILE.png] [--no-pack] [--no-stamp] [--dither] [--keep-going] [--force] [--quiet]",
     "convert between FLI, FLC, GIF, WebP, images and numbered PNGs",
     "IN is a FLI or FLC file, a GIF, a WebP (animated or not), a PNG or JPEG\n"
     "image, a folder of PNG and JPEG images (in the order of their names, runs\n"
     "of digits compared as numbers) or a numbered sequence (frames/%04d.png,\n"
     "from 0 to 4 on, as FFmpeg writes them); OUT is chosen by its name: .flc\n"
     "(packed as by flic pack, from images in one pass as by create; --no-pack\n"
     "keeps the module's frames for image input), .fli (320x200 at most; colours\n"
     "rounded to 6 bits, said so), .gif (as by flic gif), .webp (an animated\n"
     "WebP of lossless frames: every page's colours exactly) or a PNG pattern,\n"
     "whose folder is made when missing. From a FLIC file the speed, the\n"
     "indices and the palettes are kept exactly. A GIF's or WebP's frames are\n"
     "composited as a viewer shows them (transparency over black, local colour\n"
     "tables, disposal; undrawn pixels show the background colour); a GIF frame\n"
     "whose colours are in its colour table keeps that table, others are taken\n"
     "as RGB images. The most common delay becomes the speed (the FLIC has\n"
     "one), said so when they differ; delays of 0 and 1/100 s count as 1/10 s.\n"
     "A GIF that ends without its trailer keeps the whole images before the end.\n"
     "Images and RGB frames are taken as by flic create (--palette, --dither):\n"
     "each image file is read at most twice, and once when all are indexed.\n"
     "--pages A-B (\"A\", \"A-B\", \"A-\", with \"last\" for the last) converts those\n"
     "pages or images only, numbered from 1 in OUT. --resize WxH (or --size WxH)\n"
     "scales every page to W x H, picking the nearest pixel, as create --resize\n"
     "scales. --loop N, for GIF and WebP outputs, plays the animation N times\n"
     "(0, the default: for ever). The limit of 4000 images, existing outputs\n"
     "and, where the source tells them, sizes are checked before any work.\n"
     "--speed and --fps set the delay; images without either get 100 ms (10\n"
     "fps). Outputs are overwritten only with --force. On a terminal a long job\n"
     "shows progress (not with --quiet, which also drops notes and the summary).\n"
     "--keep-going, for a FLIC file to a GIF, WebP or PNGs, writes the pages\n"
     "before the first that does not decode, says which failed, and exits 1.\n",
     "flic convert a.fli frames/%04d.png", NEEDS_PNG(cmdConvert)},
    {"speed", "flic speed FILE MS [--no-wait] | flic speed FILE --fps N [--no-wait]", "set the delay between frames",
     "Sets the file's speed field in place: MS milliseconds between frames, or\n"
     "1000 / N ms with --fps N (nearest). An FLC counts milliseconds; an FLI\n"
     "counts 1/70 s, so the delay is rounded to the nearest 1/70 s (never to 0)\n"
     "and a note says so. Nothing else in the file changes.\n",
     "flic speed movie.flc --fps 15", cmdSpeed, nullptr},
    {"sample", "flic sample OUT.flc [--frames N] [--size WxH] [--speed MS | --fps N] [--no-pack] [--no-stamp]"
                " [--force] [--quiet]",
     "write a built-in example animation",
     "Writes a generated animation: rings spreading from a wandering centre over\n"
     "a palette ramp, and a bouncing ball, N frames (24 by default, at most 4000)\n"
     "of W x H pixels (160x120 by default) that loop smoothly. Page 1 gets a\n"
     "postage stamp unless --no-stamp; the file is packed as by create, and\n"
     "--no-pack saves the module's own frames through it; --speed and --fps as\n"
     "for create. An existing OUT.flc is overwritten only with --force.\n"
     "Progress on a terminal unless --quiet.\n",
     "flic sample demo.flc --frames 36 --size 320x200", cmdSample, nullptr},
};

}  // namespace

// The array is in an unnamed namespace, so other sources reach the rows only through this function
// and findCommand, and both have to be defined in this file, below the array. The end is one past
// the last row and is worked out from the array's own type, so a row added to or taken from the
// table is picked up here with no count to keep in step. Walking from begin to end gives the rows
// as they are written above, including those whose handler is null. The convert row's help and
// example contain %04d, so code that prints these texts must pass them as arguments, not as a
// printf format.
CommandList commandTable() { return {std::begin(kCommands), std::end(kCommands)}; }

// Looks a command up by its exact name, comparing case and length too: "gif" finds its row, while
// "GIF", "gi" and an empty name find none. The result points into the static table itself, so it
// stays valid for the whole run, must not be freed, and is the same address on each call with the
// same name. Finding a row does not mean that the command can run: in a build without the GIF
// library "gif" is still found, with a null handler. Callers have two things to check in turn, the
// pointer returned here and then the handler in the row.
const Command* findCommand(const std::string& name) {
    // The loop variable has to stay a reference. The address returned below is then that of the
    // table's own element; with a plain Command c it would be the address of a copy that is gone
    // once the function returns. Rows are tried from the top and the first equal name ends the
    // search, so a second row of the same name could never be reached. For "check" the first row,
    // "info", differs and the second is returned. A plain scan is enough for a table this short,
    // and it leaves the rows free to stand in the order wanted for help instead of sorted by name.
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    // Reached only after each row has been compared and none was equal, as for "packs", which
    // differs from "pack" by its last letter, or for an option such as "--quiet" given where a
    // name belongs. Null therefore means an unknown name and nothing else; a known command whose
    // library is not in this build has already returned its row above. Nothing is printed or
    // thrown here, so reporting the unknown name is left to the caller, which must test for null
    // before it reads any field.
    return nullptr;
}

}  // namespace cli
