/*
 * Parses the numeric option values and reports usage errors. The parsers raise EUsage, and
 * ReportUsage turns a caught one into output and an exit code.
 */
#include "support/ToolOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "support/TerminalText.h"

using namespace vornek;

int WholeNumber(const std::string& option, const std::string& text, int least)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol alone would accept leading blanks, a sign or trailing text, so the first character
    // must be a digit and the parse must reach the end: "+5" and "12a" are refused.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end || errno == ERANGE || v < least ||
        v > INT_MAX)
        throw EUsage(option + " needs a whole number of " + std::to_string(least) + " or more, not \"" + text + "\"");
    return static_cast<int>(v);
}

TPixelSize PixelSize(const std::string& option, const std::string& text)
{
    // Splits at the first x; in "640x480x2" the height part "480x2" is then refused by
    // WholeNumber.
    const size_t x = text.find('x');
    if (x == std::string::npos)
        throw EUsage(option + " needs WxH, not \"" + text + "\"");
    return {WholeNumber(option, text.substr(0, x), 1), WholeNumber(option, text.substr(x + 1), 1)};
}

int ReportUsage(const char* tool, const EUsage& error, const char* usage)
{
    if (error.Message().empty()) {
        std::fputs(usage, stdout);
        return 0;
    }
    std::fprintf(stderr, "%s: %s\n", tool, TerminalText(error.Message()).c_str());
    std::fputs(usage, stderr);
    return kUsageError;
}
