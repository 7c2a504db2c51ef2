// result_names.cpp -- names and short descriptions of result codes: the
// module's, the kernel's and the host's own.
#include "host/flic_host.h"

namespace flichost {

namespace {

struct ResultEntry {
    int32_t code;
    const char* name;
    const char* text;
};

const ResultEntry kResults[] = {
#define FLICHOST_RESULT(name, value, text) {name, #name, text},
#include "host/result_list.h"
#undef FLICHOST_RESULT
};

// The list restates each value for readers that cannot see the enums.
#define FLICHOST_RESULT(name, value, text) static_assert(name == (value), #name " in result_list.h");
#include "host/result_list.h"
#undef FLICHOST_RESULT

const ResultEntry* find(int32_t code) {
    for (const ResultEntry& e : kResults)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

std::string resultName(int32_t code) {
    const ResultEntry* e = find(code);
    return e ? e->name : "code " + std::to_string(code);
}

std::string resultText(int32_t code) {
    const ResultEntry* e = find(code);
    if (e) return e->text;
    // A callback of the host returning 0 or any other value stops the module.
    return code > 0 ? "unexpected result" : "failed";
}

}  // namespace flichost
