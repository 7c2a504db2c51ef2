// jpeg_read.h -- reading JPEG images (libjpeg) as 8-bit RGBA pictures.
#pragma once

#include <cstdio>
#include <string>

#include "imageio/picture.h"

namespace imageio {

// Reads the JPEG in file, from its start; grey, YCbCr and RGB JPEGs come as
// opaque RGBA. Errors name the file as path; a build without libjpeg says
// it has none.
Error readJpegStream(std::FILE* file, const std::string& path, Picture* image);

}  // namespace imageio
