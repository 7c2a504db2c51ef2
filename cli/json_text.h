// json_text.h -- text as a JSON string, for the commands' --json lines.
#pragma once

#include <string>

namespace cli {

// s in double quotes, with quotes, backslashes and control characters escaped.
std::string jsonString(const std::string& s);

}  // namespace cli
