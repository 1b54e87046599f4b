// The programs' command lines: answered without a terminal, in pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// status is the exit code, or -1 when the program was ended by a signal.
struct run_result {
    int status = -1;
    std::string out, err;
};

// Reads from the current offset to the end of the file and closes fd, so the caller must not use
// it again.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs a program with standard input from /dev/null and both outputs into files (no terminal).
run_result run(const std::string& program, const std::vector<std::string>& args) {
    // Files take the output, not pipes, so the program can't block on a full pipe while the parent
    // waits for it to end.
    char out_name[] = "/tmp/muvo-cl-out.XXXXXX", err_name[] = "/tmp/muvo-cl-err.XXXXXX";
    const int out = mkstemp(out_name), err = mkstemp(err_name);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setsid();  // no controlling terminal either
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stream buffers that the
        // child inherited, which would otherwise run or be flushed a second time.
        _exit(127);
    }
    run_result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The child wrote through the same open file descriptions, so their offset stands at the end
    // of its output; without the rewind drain would read nothing.
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    r.out = drain(out);
    r.err = drain(err);
    unlink(out_name);
    unlink(err_name);
    return r;
}

TEST(CommandLine, AnsweredWithoutTheTerminal) {
    const std::string muvo = std::string(MUVO_DIST_DIR) + "/muvo";
    const std::string init = std::string(MUVO_DIST_DIR) + "/MUVOINIT.PGM";
    const std::string dat = std::string(MUVO_DIST_DIR) + "/MUVO.DAT";
    // in_out and in_err are parts to be found, but an empty one demands an empty stream. Help and
    // version go to standard output with status 0; a refused command line goes to standard error
    // with 2 and leaves standard output empty.
    struct {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string in_out, in_err;  // "" for an empty stream
    } cases[] = {
        {muvo, {"--help"}, 0, "Settings of this copy (portable layout): " + dat, ""},
        {muvo, {"--help"}, 0, "MUVO_DRIVES", ""},
        {muvo, {"--version"}, 0, "Settings: " + dat, ""},
        {muvo, {"--version"}, 0, "Muvora  Ver.  1.06", ""},
        {muvo, {"--bogus"}, 2, "", "muvo: unknown option --bogus\nUsage: muvo"},
        {muvo, {"--version=3"}, 2, "", "muvo: option --version takes no value\n"},
        {muvo, {"--help", "x"}, 2, "", "muvo: --help takes no arguments\n"},
        {muvo, {"file.map"}, 2, "", "muvo: unknown option file.map\n"},
        {init, {"--help"}, 0, "Usage: MUVOINIT.PGM [--help]", ""},
        {init, {"--x"}, 2, "", "MUVOINIT: unknown option --x\nUsage: MUVOINIT.PGM"},
    };
    for (const auto& c : cases) {
        const run_result r = run(c.program, c.args);
        const std::string what = c.program + " " + c.args[0];
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        if (c.in_out.empty())
            EXPECT_EQ(r.out, "") << what;
        else
            EXPECT_NE(r.out.find(c.in_out), std::string::npos) << what << "\n" << r.out;
        if (c.in_err.empty())
            EXPECT_EQ(r.err, "") << what;
        else
            EXPECT_NE(r.err.find(c.in_err), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << what << ": no terminal codes";
    }
}

}  // namespace
