// Exceptions, assertions and string formatting shared by every module.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace vornek {

// The root of the library's class tree: a virtual destructor and the class name that
// messages and streams quote.
class TObject {
public:
    virtual ~TObject() = default;
    // The dynamic class name, as the error messages that quote a class want it.
    std::string ClassName() const;
};

// Base of every exception the system raises; Message() is the text shown to the user.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }
    // For a handler that adds to the message (the file being read, say) before it raises
    // the same exception again.
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }
    std::string ClassName() const;

private:
    std::string message_;
};

// The dynamic class name of any exception object: ClassName for the system's own.
std::string ExceptionClassName(const std::exception& e);

// Operating-system failure: "OS Error : " followed by the system's text.
class EOSError : public Exception {
public:
    explicit EOSError(const std::string& systemText) : Exception("OS Error : " + systemText) {}
};

// A broken invariant or an unbalanced begin/end pair.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// text with each line break (LF CR as the texts here write them, also CR LF, LF or CR)
// turned into the single LF that terminals and boxes break lines at.
std::string SingleLineBreaks(const std::string& text);

// message with the file it is about named: unchanged when it names the file already (in
// double quotes, or at the start of its second line). A message of a fixed sentence and a
// detail on the lines after it keeps the sentence first, for callers that compare it, and
// gets the file name before the detail ("<sentence>\n<file>: <detail>"); a message of one
// line gets it in front ("<file>: <message>").
std::string MessageNamingFile(const std::string& message, const std::string& fileName);

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// Raises EAssertionFailed with "<text> (<file>, line <n>)"; text defaults to "Assertion failure".
[[noreturn]] void AssertFailed(const char* text, const char* file, int line);

#define VORNEK_ASSERT(cond) \
    do { if (!(cond)) ::vornek::AssertFailed(nullptr, __FILE__, __LINE__); } while (0)
#define VORNEK_ASSERT_MSG(cond, text) \
    do { if (!(cond)) ::vornek::AssertFailed((text), __FILE__, __LINE__); } while (0)

} // namespace vornek
