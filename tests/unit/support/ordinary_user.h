#pragma once
// Runs a check where file permissions bind, even when the tests run as root (as in CI).
#include <functional>
#include <string>

// Runs `check` in a child process. When the tests run as root, the child first becomes uid and
// gid 65534 with no supplementary groups, and everything under `tree_root` is handed to that user
// (modes stay as they are, so a 0555 directory is read-only for its new owner). The child's
// answer comes back through a pipe: "" when all is well, else what went wrong.
std::string as_ordinary_user(const std::string& tree_root, const std::function<std::string()>& check);
