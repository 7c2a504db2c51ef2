// list_all.h -- a list from a C library call that stores up to `capacity`
// entries and counts them all.
#pragma once

#include <vector>

namespace cli {

// call(data, capacity, &count) gives a library code; made again with room for
// all when the first room was too small. The list holds what was found.
template <class T, class Call>
int listAll(std::vector<T>& list, size_t room, Call call) {
    list.resize(room);
    int count = 0;
    int rc = call(list.data(), static_cast<int>(list.size()), &count);
    if (rc == 0 && static_cast<size_t>(count) > list.size()) {
        list.resize(static_cast<size_t>(count));
        rc = call(list.data(), count, &count);
    }
    list.resize(rc == 0 ? static_cast<size_t>(count) : 0);
    return rc;
}

}  // namespace cli
