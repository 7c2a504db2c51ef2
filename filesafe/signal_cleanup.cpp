// signal_cleanup.cpp -- a list of paths that a signal handler may walk: nodes
// are published whole and never freed or reused, only their live flag
// changes, so the handler reads nothing that is being written.
#include "filesafe/signal_cleanup.h"
#include "filesafe/utf8_files.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace filesafe {

struct CleanupEntry {
    std::atomic<bool> live;
    bool directory;
    CleanupEntry* next;
    char path[1];  // allocated to the path's length
};

namespace {

std::atomic<CleanupEntry*> gHead{nullptr};
std::mutex gAdding;

const int kSignals[] = {
    SIGINT, SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
#if defined(SIGBREAK)
    SIGBREAK,
#endif
};

extern "C" void onSignal(int sig) {
    for (CleanupEntry* e = gHead.load(); e; e = e->next)
        if (e->live.load()) e->directory ? removeDirNow(e->path) : removeFileNow(e->path);
    // The default action again: the process ends as killed by sig.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#if !defined(_WIN32)
sigset_t cleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}
#endif

}  // namespace

void installSignalCleanup() {
#if defined(_WIN32)
    for (int sig : kSignals) std::signal(sig, onSignal);
#else
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    action.sa_mask = cleanupSignals();
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG, and
    // the command cleans up as after any failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int sig : kSignals) {
        // A signal ignored when the tool started (nohup) stays ignored.
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
#endif
}

CleanupEntry* addCleanup(const std::string& path, bool directory) {
    void* memory = std::malloc(sizeof(CleanupEntry) + path.size());
    if (!memory) return nullptr;
    CleanupEntry* entry = static_cast<CleanupEntry*>(memory);
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    new (&entry->live) std::atomic<bool>(true);
    entry->directory = directory;
    std::lock_guard<std::mutex> lock(gAdding);
    entry->next = gHead.load();
    gHead.store(entry);
    return entry;
}

void dropCleanup(CleanupEntry* entry) {
    if (entry) entry->live.store(false);
}

#if defined(_WIN32)
SignalsHeld::SignalsHeld() {}
SignalsHeld::~SignalsHeld() {}
#else
SignalsHeld::SignalsHeld() {
    sigset_t set = cleanupSignals();
    held_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}
SignalsHeld::~SignalsHeld() {
    if (!held_) return;
    sigset_t set = cleanupSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
#endif

}  // namespace filesafe
