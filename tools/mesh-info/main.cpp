// Prints what model files hold, one JSON object per file on its own line, in the order
// given. A file that cannot be loaded gets an error object and the run goes on; the exit
// code is then 1.
//
// mesh-info [--ignore-missing-textures] FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "MeshInfo.h"
#include "support/ToolOptions.h"

using namespace vornek;

namespace {


const char* const kUsage =
    "usage: mesh-info [--ignore-missing-textures] FILE...\n"
    "  --ignore-missing-textures  a texture file that cannot be read is not an error\n";

struct TOptions {
    bool ignoreMissingTextures = false;
    std::vector<std::string> files;
};

TOptions ParseOptions(int argc, char** argv)
{
    TOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && (argument == "--help" || argument == "-h"))
            throw EUsage("");
        if (!optionsEnded && argument == "--ignore-missing-textures")
            options.ignoreMissingTextures = true;
        else if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (!optionsEnded && argument.rfind("--", 0) == 0)
            throw EUsage("unknown option \"" + argument + "\"");
        else
            options.files.push_back(argument);
    }
    if (options.files.empty())
        throw EUsage("no file given");
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const EUsage& e) {
        return ReportUsage("mesh-info", e, kUsage);
    }
    int code = 0;
    TModelReadPtr model;
    for (const std::string& file : options.files) {
        // Frees the previous file's model before this one is read.
        const TInfoJson record = DescribeModelFile(file, options.ignoreMissingTextures, model);
        // Names in a file may be in any 8-bit code page: bytes that are not UTF-8 are replaced.
        std::printf("%s\n", record.dump(-1, ' ', false, TInfoJson::error_handler_t::replace).c_str());
        std::fflush(stdout);
        if (IsErrorRecord(record))
            code = 1;
    }
    // The last file's model is left to the system, which takes back the process's memory in
    // one piece at exit: freeing a large scene item by item would cost a good part of what
    // reading it did. Held from here, it stays reachable to a leak checker.
    static TModelRead* const leftToTheSystem = model.release();
    (void)leftToTheSystem;
    return code;
}
