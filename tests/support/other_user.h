// other_user.h -- runs part of a test as another user: a child process that
// drops root to the user nobody, for whom the test's files are another
// owner's.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Why runAsNobody cannot run here ("" when it can): not root, no user
// nobody, or no processes to fork (Windows).
std::string whyNoOtherUser();

// Runs body in a forked child as nobody, without supplementary groups, and
// gives the child's exit status: body's result, 125 when the child could
// not become nobody, -1 when there is no child.
int runAsNobody(const std::function<int()>& body);

}  // namespace testsupport
