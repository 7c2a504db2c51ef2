// page_image.h -- PNG files made into pages for saving, and pages written
// as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filesafe/output_file.h"
#include "host/flic_host.h"
#include "imageio/picture.h"

namespace cli {

// Reads the PNG and converts it (see quantize.h); failures end the command.
// Says on stderr when the colours had to be quantised.
flichost::Image loadPageImage(const std::string& path, bool dither);
// The same for an image already read, named name in messages.
flichost::Image pageFromImage(const imageio::Picture& png, const std::string& name, bool dither);
// An indexed picture of 256 entries as a page, its storage taken over.
flichost::Image pageOf(imageio::Picture&& picture);

// Refuses an image larger than a FLIC file's 16-bit sizes hold.
void checkPageSize(const std::string& path, uint32_t width, uint32_t height);

// Every image a file that exists, is no directory and can be read, found
// without opening it (each is opened only to be read); failures end the
// command. Sizes are checked as the images are read.
void checkImageFiles(const std::vector<std::string>& images);

// The images given, each folder among them replaced by its images (see
// listImageDir); a folder without any is a failure.
std::vector<std::string> expandImageDirs(const std::vector<std::string>& given);

// The page scaled to width x height by the nearest pixel, sampled at each
// pixel's centre, as a page of another size is fitted to a file's.
flichost::Image scaledPage(const flichost::Image& page, int32_t width, int32_t height);

// A page as an indexed PNG with its 256 colours into out, which is then
// closed.
filesafe::Error writePagePng(filesafe::OutputFile& out, const flichost::Image& page);

}  // namespace cli
