// image_file.h -- one still image read from a file whose kind its first
// bytes tell: PNG or JPEG.
#pragma once

#include <string>

#include "imageio/picture.h"

namespace imageio {

enum class FileKind { Unknown, Png, Jpeg, Gif, WebP };

// The kind of the file at path by its signature; Unknown also when it
// cannot be read.
FileKind fileKindOf(const std::string& path);

// A PNG or a JPEG; anything else is an error naming the file.
Error readImage(const std::string& path, Picture* image);

}  // namespace imageio
