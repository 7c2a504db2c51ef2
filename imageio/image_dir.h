// image_dir.h -- the still images of a folder, in the order of their names.
#pragma once

#include <string>
#include <vector>

#include "imageio/picture.h"

namespace imageio {

// The PNG and JPEG files of dir (by extension: .png, .jpg, .jpeg, in any
// case; hidden files are left out), ordered by name with runs of digits
// compared as numbers, so frame2.png comes before frame10.png and a
// numbered sequence keeps its order. Errors name dir.
Error listImageDir(const std::string& dir, std::vector<std::string>* images);

// Whether a compares before b in that order.
bool nameOrder(const std::string& a, const std::string& b);

}  // namespace imageio
