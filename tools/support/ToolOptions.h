// Command-line pieces the tools share: the usage error and the number forms of options.
#pragma once

#include <string>

#include "Framework/SysUtils.h"

using namespace vornek;

// A command line the tool cannot run with; an empty message asks for the usage text alone.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// Exit code of a command line the tool cannot run with.
constexpr int kUsageError = 2;

// Answers a usage error: the usage text alone on standard output when that was all that was asked
// (exit code 0), otherwise "tool: message" and the usage text on standard error (kUsageError).
int ReportUsage(const char* tool, const EUsage& error, const char* usage);

// A decimal number of at least least, in int range; raises EUsage naming option otherwise.
int WholeNumber(const std::string& option, const std::string& text, int least);

struct TPixelSize {
    int width = 0;
    int height = 0;
};

// "WxH" with both numbers 1 or more; raises EUsage naming option otherwise.
TPixelSize PixelSize(const std::string& option, const std::string& text);
