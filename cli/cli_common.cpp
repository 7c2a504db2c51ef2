// cli_common.cpp -- failures, the module, argument and page parsing.
#include "cli/cli_common.h"

#include <filesystem>
#include <memory>

namespace cli {

void fail(const std::string& subject, const std::string& what, int32_t code) { throw Failure{subject, what, code}; }

void check(int32_t code, const std::string& subject, const std::string& doing) {
    if (code == FLT_SUCCESS) return;
    std::string what = flichost::resultText(code);
    fail(subject, doing.empty() ? what : doing + ": " + what, code);
}

void usageError(const std::string& command, const std::string& message) { throw UsageError{command, message}; }

const flichost::Module& module() {
    static std::unique_ptr<flichost::Module> loaded;
    if (!loaded) {
        auto m = std::make_unique<flichost::Module>();
        std::string path = flichost::Module::defaultPath();
        std::string error;
        if (!m->load(path, &error)) fail(path, "cannot load the filter module: " + error, flichost::HOST_ERR_NO_MODULE);
        loaded = std::move(m);
    }
    return *loaded;
}

ParsedArgs parseArgs(const std::string& command, const std::vector<std::string>& args,
                     const std::set<std::string>& flags, const std::set<std::string>& valued,
                     size_t minPositional, size_t maxPositional) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            parsed.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        if (valued.count(name)) {
            if (eq != std::string::npos) {
                parsed.values[name] = a.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                parsed.values[name] = args[++i];
            } else {
                usageError(command, name + " needs a value");
            }
        } else if (flags.count(a)) {
            parsed.flags.insert(a);
        } else {
            usageError(command, "unknown option " + a);
        }
    }
    if (parsed.positional.size() < minPositional) usageError(command, "missing arguments");
    if (parsed.positional.size() > maxPositional) usageError(command, "too many arguments");
    return parsed;
}

int32_t parseCount(const std::string& command, const std::string& what, const std::string& text, int32_t limit) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        usageError(command, what + " must be a number: " + text);
    long value = std::stol(text);
    if (value >= limit) usageError(command, what + " is too large: " + text);
    return static_cast<int32_t>(value);
}

int32_t parsePage(const std::string& command, const std::string& text) {
    if (text == "last") return kLastPage;
    int32_t page = parseCount(command, "page", text, 1000000);
    if (page < 1) usageError(command, "pages count from 1");
    return page;
}

void parsePageRange(const std::string& command, const std::string& text, int32_t* first, int32_t* last) {
    size_t dash = text.find('-');
    if (dash == std::string::npos) {
        *first = *last = parsePage(command, text);
        return;
    }
    *first = parsePage(command, text.substr(0, dash));
    std::string end = text.substr(dash + 1);
    *last = end.empty() ? kLastPage : parsePage(command, end);
    if (*first == kLastPage) usageError(command, "--pages " + text + " must start at a page number");
    if (*last != kLastPage && *last < *first) usageError(command, "--pages " + text + " runs backwards");
}

void openFlic(flichost::FlicFile& file) { check(file.open(), file.path()); }

void refuseExisting(const std::string& path, bool force) {
    std::error_code ec;
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(path), ec)))
        fail(path, "exists already (use --force to overwrite)", 0);
}

}  // namespace cli
