// jpeg_read.cpp -- JPEG decoding with libjpeg. libjpeg reports errors by
// longjmp from its error handler, so the function that calls it keeps no
// C++ objects of its own between setjmp and the calls.
#include "imageio/jpeg_read.h"

#include "flic/flt_result.h"

#if FLIC_HAVE_JPEG

#include <csetjmp>
#include <vector>

#include <jpeglib.h>

namespace imageio {

namespace {

struct ErrorState {
    jpeg_error_mgr manager;  // first: libjpeg's err points here
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
    ErrorState* state = reinterpret_cast<ErrorState*>(info->err);
    (*info->err->format_message)(info, state->message);
    std::longjmp(state->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// 0 on success, else the message is in state->message; pixels are the
// caller's, sized here once the header is read.
int readWithLibjpeg(std::FILE* file, ErrorState* state, Picture* image) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&state->manager);
    state->manager.error_exit = onError;
    state->manager.emit_message = onMessage;
    if (setjmp(state->jump)) {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (static_cast<uint64_t>(info.image_width) * info.image_height > kMaxImagePixels) {
        std::snprintf(state->message, sizeof state->message, "image too large");
        jpeg_destroy_decompress(&info);
        return -1;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image->width = info.output_width;
    image->height = info.output_height;
    image->pixels.resize(static_cast<size_t>(image->width) * image->height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->pixels.data() + static_cast<size_t>(info.output_scanline) * image->width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

}  // namespace

Error readJpegStream(std::FILE* file, const std::string& path, Picture* image) {
    ErrorState state{};
    *image = Picture();
    if (readWithLibjpeg(file, &state, image) != 0)
        return filesafe::failure(path, std::string("cannot read the JPEG image: ") + state.message, 0, FLT_ERR_OPEN_READ);
    if (image->width == 0 || image->height == 0) return filesafe::failure(path, "empty image", 0, FLT_ERR_OPEN_READ);
    return Error();
}

}  // namespace imageio

#else

namespace imageio {

Error readJpegStream(std::FILE*, const std::string& path, Picture*) {
    return filesafe::failure(path, "JPEG is not built into this flic", 0, FLT_ERR_OPEN_READ);
}

}  // namespace imageio

#endif
