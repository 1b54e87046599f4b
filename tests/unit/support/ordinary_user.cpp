/*
 * Runs a check in a forked child and carries its answer string back over a pipe. As root, the
 * parent first gives the tree away, while it still has the right to, and the child drops its
 * identity before the check runs. The parent reads to end of file and only then collects the exit
 * status, so an answer longer than the pipe holds cannot leave both sides waiting for each other.
 */
#include "ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr uid_t nobody = 65534;

bool hand_over(const std::string& tree_root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (::lchown(tree_root.c_str(), nobody, nobody) != 0) return false;
    for (auto it = fs::recursive_directory_iterator(tree_root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (::lchown(it->path().c_str(), nobody, nobody) != 0) return false;
    return !ec;
}

bool write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string as_ordinary_user(const std::string& tree_root, const std::function<std::string()>& check) {
    if (::geteuid() == 0 && !hand_over(tree_root)) return "the test files could not be handed to uid 65534";
    int answer[2];
    if (::pipe(answer) != 0) return "no pipe";
    // Empties the stdio buffers so that the child does not inherit pending text and print it a
    // second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(answer[0]);
        std::string result;
        // Groups first, then gid, then uid: once the uid is no longer 0, the other two calls would
        // be refused.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            result = "could not become uid 65534";
        else
            result = check();
        _exit(write_all(answer[1], result) ? 0 : 1);
    }
    ::close(answer[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(answer[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result + " (the child did not end well)";
    return result;
}
