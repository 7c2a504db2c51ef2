// gif_common.h -- what the GIF reader and the GIF writer share.
#pragma once

#include <cstdint>
#include <string>

namespace imageio {

// Browsers show a delay below kBrowserShortestCs hundredths of a second as
// kBrowserShownCs: the reader counts such delays as what is shown, the
// writer never writes one.
constexpr uint16_t kBrowserShortestCs = 2;
constexpr uint16_t kBrowserShownCs = 10;

// giflib's text for an error code; giflib has none for some codes.
std::string gifErrorText(int code);

}  // namespace imageio
