// result_names.cpp -- names and short descriptions of result codes: the
// module's, the kernel's and the host's own.
#include "host/flic_host.h"

namespace flichost {

namespace {

struct ResultEntry {
    int32_t code;
    const char* name;
    const char* text;
};

const ResultEntry kResults[] = {
    {FLT_SUCCESS, "FLT_SUCCESS", "success"},
    {FLT_ERR_NO_MEMORY, "FLT_ERR_NO_MEMORY", "out of memory"},
    {FLT_ERR_SEEK, "FLT_ERR_SEEK", "cannot seek in the file"},
    {FLT_ERR_WRITE, "FLT_ERR_WRITE", "cannot write the file"},
    {FLT_ERR_READ, "FLT_ERR_READ", "the file ends early or cannot be read"},
    {FLT_ERR_NO_FILENAME, "FLT_ERR_NO_FILENAME", "no file name given"},
    {FLT_ERR_FORMAT, "FLT_ERR_FORMAT", "not a FLIC file, or a malformed one"},
    {FLT_ERR_OPEN_READ, "FLT_ERR_OPEN_READ", "cannot open the file for reading"},
    {FLT_ERR_OPEN, "FLT_ERR_OPEN", "cannot open the file for reading and writing"},
    {FLT_ERR_BITS_PER_PIXEL, "FLT_ERR_BITS_PER_PIXEL", "only 8 bits per pixel can be saved"},
    {FLT_ERR_NO_STAMP, "FLT_ERR_NO_STAMP", "the file has no postage stamp"},
    {FLT_ERR_NO_FILEDATA, "FLT_ERR_NO_FILEDATA", "no per-file data block given"},
    {FLT_ERR_BAD_PAGE, "FLT_ERR_BAD_PAGE", "no such page"},
    {FLT_ERR_SIZE, "FLT_ERR_SIZE", "image sizes disagree or are too large"},
    {KRN_ERR_ARGUMENT, "KRN_ERR_ARGUMENT", "the kernel refused a size or bit depth"},
    {KRN_ERR_ROW, "KRN_ERR_ROW", "a row outside the bitmap"},
    {KRN_ERR_STATE, "KRN_ERR_STATE", "a bitmap without storage"},
    {HOST_ERR_NO_MODULE, "HOST_ERR_NO_MODULE", "the filter module is not loaded"},
    {HOST_ERR_BAD_IMAGE, "HOST_ERR_BAD_IMAGE", "the image's size and pixel count disagree"},
    {HOST_ERR_ROW, "HOST_ERR_ROW", "a row outside the image was asked for"},
};

const ResultEntry* find(int32_t code) {
    for (const ResultEntry& e : kResults)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

std::string resultName(int32_t code) {
    const ResultEntry* e = find(code);
    return e ? e->name : "code " + std::to_string(code);
}

std::string resultText(int32_t code) {
    const ResultEntry* e = find(code);
    if (e) return e->text;
    // A callback of the host returning 0 or any other value stops the module.
    return code > 0 ? "unexpected result" : "failed";
}

}  // namespace flichost
