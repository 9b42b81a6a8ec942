// Helpers the loading benchmarks share: the library's import of a file into a free form,
// and running a program (a tool, or the benchmark itself) as a user would.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"

extern char** environ;

// What an import loaded.
struct TLoadedCounts {
    int meshObjects = 0;
    int triangles = 0;
};

// The library's import of file into a free form with a material library, as the tools do.
inline TLoadedCounts LibraryImport(const std::string& file)
{
    vornek::TGLMaterialLibrary library(nullptr);
    vornek::TGLFreeForm form(nullptr);
    form.SetMaterialLibrary(&library);
    form.LoadFromFile(file);
    return {form.MeshObjects()->Count(), form.MeshObjects()->TriangleCount()};
}

// Runs program with the arguments, its standard output into output (when given; thrown
// away otherwise). False when it could not be started or did not exit with 0.
inline bool RunProgram(const std::string& program, std::vector<std::string> arguments, std::string* output = nullptr)
{
    int pipeEnds[2] = {-1, -1};
    if (output && pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipeEnds[1]);
        char buffer[256];
        ssize_t n = 0;
        while (spawned && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<size_t>(n));
        close(pipeEnds[0]);
    }
    int status = 0;
    return spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
