// main.cpp -- the flic tool: picks the command, reports failures (exit 1)
// and usage errors (exit 2).
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "cli/cli_common.h"
#include "cli/command_table.h"
#include "cli/help.h"
#include "filesafe/signal_cleanup.h"
#include "pages/work_step.h"

namespace {

bool isHelpFlag(const std::string& a) { return a == "--help" || a == "-h"; }

int usage(const std::string& command, const std::string& message) {
    std::fprintf(stderr, "flic: %s\n", message.c_str());
    cli::printUsage(command, stderr);
    return 2;
}

int run(int argc, char** argv) {
    if (argc < 2) return usage("", "no command given");
    std::string name = argv[1];
    cli::Args args(argv + 2, argv + argc);
    if (name == "--version" || name == "version") {
        std::printf("flic %s\n", FLIC_VERSION);
        return 0;
    }
    if (isHelpFlag(name) || name == "help") {
        if (args.empty()) {
            cli::printOverview(stdout);
            return 0;
        }
        if (args.size() == 1 && args[0] == "--names") {
            cli::printNames(stdout);
            return 0;
        }
        if (args.size() == 1 && cli::printCommandHelp(args[0], stdout)) return 0;
        return usage("", "no such command: " + args[0]);
    }
    const cli::Command* command = cli::findCommand(name);
    if (!command) return usage("", "no such command: " + name);
    for (const std::string& a : args) {
        if (a == "--") break;
        if (isHelpFlag(a)) {
            cli::printCommandHelp(name, stdout);
            return 0;
        }
    }
    // A build without an image library documents the commands that need it
    // and says so when one is run.
    if (!command->handler) {
        std::fprintf(stderr, "flic: %s: this build has no %s support\n", name.c_str(), command->needs);
        return 1;
    }
    return command->handler(args);
}

int flicMain(int argc, char** argv) {
    filesafe::installSignalCleanup();
    // Every way out below unwinds the stack, so each temporary file is
    // removed by its owner.
    try {
        int status = run(argc, argv);
        if (std::fflush(stdout) != 0) {
            std::perror("flic: standard output");
            return 1;
        }
        return status;
    } catch (const cli::UsageError& e) {
        return usage(e.command, e.command + ": " + e.message);
    } catch (const cli::Failure& f) {
        std::fflush(stdout);
        cli::reportFailure(f);
        return 1;
    } catch (const std::bad_alloc&) {
        // The file and the step the failure left, as far as they were said.
        const pages::FailedStep& step = pages::failedStep();
        if (step.known)
            std::fprintf(stderr, "flic: %s: out of memory while %s\n", step.file.c_str(), step.doing.c_str());
        else
            std::fprintf(stderr, "flic: %s: out of memory\n", argc > 1 ? argv[1] : "flic");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flic: %s\n", e.what());
        return 1;
    }
}

}  // namespace

#if defined(_WIN32)
// flic.exe takes its arguments as the system holds them, in UTF-16, and
// hands them on in UTF-8, the encoding the kernel takes file names in.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args(static_cast<size_t>(argc));
    std::vector<char*> argv(static_cast<size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        args[i].resize(bytes > 0 ? static_cast<size_t>(bytes) : 1);
        WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, &args[i][0], bytes, nullptr, nullptr);
        argv[i] = &args[i][0];
    }
    return flicMain(argc, argv.data());
}
#else
int main(int argc, char** argv) { return flicMain(argc, argv); }
#endif
