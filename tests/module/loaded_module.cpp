// loaded_module.cpp -- the entry points as the module's tests call them:
// those of the built module (flicfilter.dll, libflicfilter.so), loaded once
// by the host library as any host loads it. The test build renames the
// tests' calls (fltLoad becomes loaded_fltLoad), so the definitions below,
// written with the plain names, are the renamed ones the tests reach.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/flic_host.h"

namespace {

const flichost::EntryPoints& entries() {
    static flichost::Module module;
    static const bool loaded = [] {
        std::string error;
        if (module.load(flichost::Module::defaultPath(), &error)) return true;
        std::fprintf(stderr, "module tests: %s\n", error.c_str());
        std::abort();
    }();
    (void)loaded;
    return module.entries();
}

}  // namespace

extern "C" {
int32_t FLT_CALL fltInfo(FltInfoArgs* args) { return entries().info(args); }
int32_t FLT_CALL fltLoad(FltLoadArgs* args) { return entries().load(args); }
int32_t FLT_CALL fltSave(FltSaveArgs* args) { return entries().save(args); }
int32_t FLT_CALL fltGetStamp(FltStampArgs* args) { return entries().getStamp(args); }
int32_t FLT_CALL fltDeletePage(FltDeleteArgs* args) { return entries().deletePage(args); }
int32_t FLT_CALL fltFreeData(FlicDecodeRecord* record, uint32_t ignored) { return entries().freeData(record, ignored); }
}
