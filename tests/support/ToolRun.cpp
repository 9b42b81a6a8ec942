/*
 * Starts a program from the test's own folder as a child process, waits for it, then reads back
 * what it printed from two temporary files. The files live in a TTempDir that goes away on return,
 * after both have been read.
 */
#include "support/ToolRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/TempFiles.h"

std::string BinDirectory()
{
    char path[4096];
    // readlink adds no terminator, so n gives the length; a failure leaves an empty folder name.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.find_last_of('/'));
}

TToolRun RunTool(const std::string& name, const std::vector<std::string>& arguments, const std::string& folder)
{
    // Output goes to files rather than pipes, so a chatty program cannot block on a full pipe.
    TTempDir capture;
    const std::string outName = capture.File("out");
    const std::string errName = capture.File("err");
    const std::string program = BinDirectory() + "/" + name;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    TToolRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed set-up or exec ends as exit code 127; _exit keeps the child from running the
        // test program's exit handlers or flushing its copied buffers.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadFileBytes(outName);
    run.err = ReadFileBytes(errName);
    return run;
}
