// progress.h -- a progress line on stderr for long jobs: "label: page N/M",
// shown once the job has run for a second and only when stderr is a
// terminal, refreshed at most ten times a second, cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pages {

class Progress {
public:
    // An empty label shows nothing.
    Progress(const std::string& label, int32_t total, const char* unit = "page");
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void update(int32_t done);
    // For jobs that learn their total as they go.
    void update(int32_t done, int32_t total);

private:
    using Clock = std::chrono::steady_clock;
    std::string label_;
    int32_t total_;
    const char* unit_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_, last_;
};

}  // namespace pages
