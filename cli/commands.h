// commands.h -- the commands of the flic tool. Each takes the arguments
// after its name and returns the exit code; failures and usage errors are
// thrown as cli::Failure and cli::UsageError.
#pragma once

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

int cmdInfo(const Args& args);
int cmdCheck(const Args& args);
int cmdDecode(const Args& args);
int cmdFramehash(const Args& args);
int cmdExport(const Args& args);
int cmdStamp(const Args& args);
int cmdCreate(const Args& args);
int cmdAppend(const Args& args);
int cmdInsert(const Args& args);
int cmdReplace(const Args& args);
int cmdDelete(const Args& args);
int cmdSample(const Args& args);
int cmdSheet(const Args& args);
int cmdGif(const Args& args);
int cmdPack(const Args& args);
int cmdSpeed(const Args& args);
int cmdConvert(const Args& args);

}  // namespace cli
