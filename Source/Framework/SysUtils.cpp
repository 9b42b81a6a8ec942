/*
 * Produces readable class names, adjusts message texts and does printf-style formatting. The
 * class-name functions all go through Demangle, and AssertFailed builds its text with Format,
 * which passes its arguments on to FormatV.
 */
#include "Framework/SysUtils.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>

namespace vornek {

namespace {

// The class's name as the program writes it: archives and messages name the library's classes
// without the library's namespace, as they were named before it had one.
std::string Demangle(const char* mangled)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. When it
    // fails, the mangled name is used as it is.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string text = status == 0 && name ? std::string(name.get()) : std::string(mangled);
    static const char prefix[] = "vornek::";
    if (text.compare(0, sizeof prefix - 1, prefix) == 0)
        text.erase(0, sizeof prefix - 1);
    return text;
}

} // namespace

std::string TObject::ClassName() const { return Demangle(typeid(*this).name()); }

std::string Exception::ClassName() const { return Demangle(typeid(*this).name()); }

std::string ExceptionClassName(const std::exception& e) { return Demangle(typeid(e).name()); }

std::string MessageNamingFile(const std::string& message, const std::string& fileName)
{
    const size_t lineEnd = message.find('\n');
    // lineEnd + 1 is at most the message's length, so compare stays in range even when the break
    // is the last character.
    if (message.find('"' + fileName + '"') != std::string::npos ||
        (lineEnd != std::string::npos && message.compare(lineEnd + 1, fileName.size() + 1, fileName + ":") == 0))
        return message;
    if (lineEnd == std::string::npos)
        return fileName + ": " + message;
    return message.substr(0, lineEnd + 1) + fileName + ": " + message.substr(lineEnd + 1);
}

std::string SingleLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            out += c;
            continue;
        }
        // A break is one character or an LF CR / CR LF pair.
        const char partner = c == '\n' ? '\r' : '\n';
        // The second half of a pair is skipped, but equal characters count separately: "a\r\n\nb"
        // becomes "a\n\nb".
        if (i + 1 < text.size() && text[i + 1] == partner)
            ++i;
        out += '\n';
    }
    return out;
}

std::string FormatV(const char* fmt, va_list args)
{
    va_list copy;
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the second
    // pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // Covers both an empty result and a negative size, which reports a formatting error.
    if (size <= 0)
        return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    // The extra byte is for the terminator, which lands on the string's own.
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}

void AssertFailed(const char* text, const char* file, int line)
{
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    throw EAssertionFailed(Format("%s (%s, line %d)", text && *text ? text : "Assertion failure", base, line));
}

} // namespace vornek
