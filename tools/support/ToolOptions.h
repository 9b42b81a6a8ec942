// Command-line pieces the tools share: the usage error and the number forms of options.
#pragma once

#include <string>

#include "Framework/SysUtils.h"

// A command line the tool cannot run with; an empty message asks for the usage text alone.
class EUsage : public Exception {
public:
    using Exception::Exception;
};

// A decimal number of at least least, in int range; raises EUsage naming option otherwise.
int WholeNumber(const std::string& option, const std::string& text, int least);

struct TPixelSize {
    int width = 0;
    int height = 0;
};

// "WxH" with both numbers 1 or more; raises EUsage naming option otherwise.
TPixelSize PixelSize(const std::string& option, const std::string& text);
