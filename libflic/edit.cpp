// edit.cpp -- flic_edit_*: a file's pages changed in a private temporary
// (the packer's compact edit, its speed set, or the whole file packed)
// that is renamed over the file once complete.
#include "libflic/internal.h"

#include <cstdlib>
#include <cstring>

#include "flic/flic_format.h"
#include "kernel/kernel.h"
#include "pack/pack.h"

namespace {

// Changes pages, speed or packing of a file by writing a complete new file. Page calls become one
// flic_edit, which is checked against the frame count and stamp read from the file and translated
// into the packer's record. The in-place calls run their work through editThrough, which supplies
// the target path and commits only on success; flic_edit_write hands the packer the caller's own
// path instead. Gathered rows must live until the packer is done, so the function that started the
// edit frees them, on failure too.
const char kEdited[] = "edited";
enum { COPY_BLOCK = 64 * 1024 };

// What an edit needs to know of the file before it starts.
struct FileFacts {
    int frames = 0;
    bool stamp = false;
};

// Opening the file also serves as a check: one that flic_open refuses ends the edit with that code
// before a temporary is made.
int factsOf(const char* path, FileFacts* facts) {
    flic_file* f = nullptr;
    int rc = flic_open(path, &f);
    if (rc != FLIC_OK) return rc;
    flic_info info;
    flic_get_info(f, &info);
    flic_close(f);
    facts->frames = info.frames;
    facts->stamp = info.stamp_width > 0;
    return FLIC_OK;
}

// Makes the result as the file `kEdited` of temporary, then puts it over path.
template <typename Make>
int editThrough(const char* path, Make make) {
    libflic::Temporary temporary;
    int rc = temporary.create(path);
    if (rc != FLIC_OK) return rc;
    std::string edited = temporary.path(kEdited);
    rc = make(edited.c_str());
    // Needs the finished file, so it follows make and precedes the commit; a failure in either
    // step skips the commit and is what the caller gets.
    if (rc == FLIC_OK) rc = temporary.keepAccess(kEdited);
    return rc == FLIC_OK ? temporary.commit(kEdited) : rc;
}

// The image's rows as one block of width-byte rows in *gathered (freed by
// the caller) unless they are already.
int gatherRows(const flic_image* image, const uint8_t** rows, uint8_t** gathered) {
    *gathered = nullptr;
    size_t width = (size_t)image->width;
    // Rows already packed are lent, not copied. *gathered then stays null, which std::free
    // accepts.
    if (image->stride == (ptrdiff_t)width) {
        *rows = image->indices;
        return FLIC_OK;
    }
    *gathered = static_cast<uint8_t*>(std::malloc(width * (size_t)image->height));
    if (!*gathered) return FLIC_E_NO_MEMORY;
    // The stride is signed, so a bottom-up image works: with width 3 and stride -4, row 2 is read
    // from indices - 8 and lands at byte 6 of the block.
    for (int r = 0; r < image->height; ++r)
        std::memcpy(*gathered + r * width, image->indices + r * image->stride, width);
    *rows = *gathered;
    return FLIC_OK;
}

bool badImage(const flic_image* image) {
    if (!image || !image->indices || !image->palette) return true;
    if (image->width < 1 || image->height < 1) return true;
    // Refuses a stride whose size, in either direction, is below the width: for width 320, 300 and
    // -300 fail while -320 passes.
    return image->stride < image->width && -image->stride < image->width;
}

// An insert may name the place just after the last page, so a file of 10 frames takes 1 to 11
// there but 1 to 10 for the other kinds. A page out of range is reported ahead of a full file.
int checkedPage(int kind, int page, const FileFacts& facts) {
    int highest = kind == FLIC_PACK_INSERT ? facts.frames + 1 : facts.frames;
    if (page < 1 || page > highest) return FLIC_E_PAGE;
    if (kind == FLIC_PACK_INSERT && facts.frames >= FLIC_MAX_FRAMES) return FLIC_E_FULL;
    return FLIC_OK;
}

// The packer's kind of each of ours.
const int32_t kKinds[] = {0, FLIC_PACK_INSERT, FLIC_PACK_REPLACE, FLIC_PACK_DELETE};

// FLIC_EDIT_NO_STAMP wins; with neither flag set, the page is stamped if the file has a stamp now.
bool stampsPageOne(int stampFlags, const FileFacts& facts) {
    if (stampFlags & FLIC_EDIT_NO_STAMP) return false;
    return (stampFlags & FLIC_EDIT_STAMP) || facts.stamp;
}

// The packer's record of one page edit (page 0 appends), checked against
// the file; *gathered holds the image's rows when they had to be gathered.
int prepareEdit(const char* path, const flic_edit* e, FlicPackEdit* edit, uint8_t** gathered) {
    *gathered = nullptr;
    if (!path || !e || e->kind < FLIC_EDIT_INSERT || e->kind > FLIC_EDIT_DELETE) return FLIC_E_ARGUMENT;
    bool withImage = e->kind != FLIC_EDIT_DELETE;
    int flags = e->stamp_flags;
    // Unknown flag bits and the two stamp flags together are refused. A delete skips the image
    // test, as its image may be null.
    if ((withImage && badImage(e->image)) || (flags & ~(FLIC_EDIT_STAMP | FLIC_EDIT_NO_STAMP)) ||
        flags == (FLIC_EDIT_STAMP | FLIC_EDIT_NO_STAMP))
        return FLIC_E_ARGUMENT;
    FileFacts facts;
    int rc = factsOf(path, &facts);
    if (rc != FLIC_OK) return rc;
    std::memset(edit, 0, sizeof *edit);
    // The range test on kind above keeps this index inside kKinds, whose order must follow the
    // FLIC_EDIT_ values.
    edit->kind = kKinds[e->kind];
    // Only an insert turns page 0 into an append: with 10 frames it becomes page 11. For the other
    // kinds 0 goes on to checkedPage and is refused.
    edit->page = e->page == 0 && e->kind == FLIC_EDIT_INSERT ? facts.frames + 1 : e->page;
    rc = checkedPage(edit->kind, edit->page, facts);
    if (rc != FLIC_OK) return rc;
    edit->withStamp = stampsPageOne(flags, facts);
    // A delete leaves the image fields as the memset made them.
    if (!withImage) return FLIC_OK;
    edit->width = e->image->width;
    edit->height = e->image->height;
    // The palette is borrowed, as are rows that needed no gathering, so the caller's image must
    // stay valid until packing ends.
    edit->palette = e->image->palette;
    return gatherRows(e->image, &edit->indices, gathered);
}

int packEdit(const char* path, const FlicPackEdit* edit, const char* out) {
    FlicPackReport report;
    return libflic::codeOf(packEditFlic(path, out, edit, &report));
}

int editPage(const char* path, int kind, int page, const flic_image* image, int stampFlags) {
    flic_edit e = {kind, page, image, stampFlags};
    FlicPackEdit edit;
    uint8_t* gathered = nullptr;
    int rc = prepareEdit(path, &e, &edit, &gathered);
    if (rc == FLIC_OK) rc = editThrough(path, [&](const char* target) { return packEdit(path, &edit, target); });
    std::free(gathered);
    return rc;
}

// The file at from copied to to, byte for byte.
int32_t copyFile(const char* from, const char* to) {
    int32_t in = krnFileOpen(from, KRN_OPEN_READ, KRN_PERMISSION_READ);
    if (in < 0) return FLT_ERR_OPEN_READ;
    int32_t out = krnFileOpen(to, KRN_OPEN_CREATE, KRN_PERMISSION_WRITE);
    int32_t rc = out < 0 ? FLT_ERR_OPEN : FLT_SUCCESS;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(COPY_BLOCK));
    if (rc == FLT_SUCCESS && !block) rc = FLT_ERR_NO_MEMORY;
    // n starts at 1 only to enter the loop; a read of 0 bytes ends it as success. A write shorter
    // than the block read counts as a failure.
    for (int32_t n = 1; rc == FLT_SUCCESS && n > 0;) {
        n = krnFileRead(in, block, COPY_BLOCK);
        if (n < 0) rc = FLT_ERR_READ;
        else if (n > 0 && krnFileWrite(out, block, (uint32_t)n) != n) rc = FLT_ERR_WRITE;
    }
    std::free(block);
    if (out >= 0) krnFileClose(out);
    krnFileClose(in);
    return rc;
}

}  // namespace

extern "C" int flic_edit_append(const char* path, const flic_image* image, int stamp_flags) {
    return editPage(path, FLIC_EDIT_INSERT, 0, image, stamp_flags);
}

extern "C" int flic_edit_insert(const char* path, int page, const flic_image* image, int stamp_flags) {
    // Page 0 would mean append further down, so anything below 1 becomes -1, which checkedPage
    // refuses with FLIC_E_PAGE.
    return editPage(path, FLIC_EDIT_INSERT, page < 1 ? -1 : page, image, stamp_flags);
}

extern "C" int flic_edit_replace(const char* path, int page, const flic_image* image, int stamp_flags) {
    return editPage(path, FLIC_EDIT_REPLACE, page < 1 ? -1 : page, image, stamp_flags);
}

extern "C" int flic_edit_delete(const char* path, int page, int stamp_flags) {
    return editPage(path, FLIC_EDIT_DELETE, page < 1 ? -1 : page, nullptr, stamp_flags);
}

extern "C" int flic_edit_write(const char* path, const flic_edit* edit, const char* out) {
    // The packer reads path while it writes out, so the same name for both is refused. A null path
    // passes here and is caught by prepareEdit.
    if (!out || (path && !std::strcmp(path, out))) return FLIC_E_ARGUMENT;
    FlicPackEdit packed;
    uint8_t* gathered = nullptr;
    int rc = prepareEdit(path, edit, &packed, &gathered);
    if (rc == FLIC_OK) rc = packEdit(path, &packed, out);
    std::free(gathered);
    return rc;
}

extern "C" int flic_edit_set_speed(const char* path, int delay_ms) {
    if (!path || delay_ms < 0) return FLIC_E_ARGUMENT;
    FileFacts facts;
    // Only the result code matters here: it stops the call if the file does not open as a FLIC.
    int rc = factsOf(path, &facts);
    if (rc != FLIC_OK) return rc;
    return editThrough(path, [&](const char* target) {
        FlicPackReport report;
        int32_t r = copyFile(path, target);
        // setFlicSpeed takes a single path and changes that file, hence the copy made first; path
        // itself is untouched until the commit.
        if (r == FLT_SUCCESS) r = setFlicSpeed(target, (uint32_t)delay_ms, &report);
        return libflic::codeOf(r);
    });
}

extern "C" int flic_edit_pack(const char* path) {
    if (!path) return FLIC_E_ARGUMENT;
    FileFacts facts;
    int rc = factsOf(path, &facts);
    if (rc != FLIC_OK) return rc;
    return editThrough(path, [&](const char* target) {
        FlicPackOptions options;
        std::memset(&options, 0, sizeof options);
        options.neverLarger = 1;
        FlicPackReport report;
        return libflic::codeOf(packFlic(path, target, &options, &report));
    });
}
