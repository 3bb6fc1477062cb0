// Why a line request was refused: the facility's own finding, a failed
// operation on the chip's node, or a bare error number from the kernel.
#pragma once

#include <string>

namespace linewatch {

class RequestError {
public:
    enum class Form { facility, path, system };
    enum class Finding { notCharacterDevice, invalidOffset };

    static RequestError facility(Finding finding);
    // operation is a fixed word such as "lstat" or "open".
    static RequestError path(const char* operation, std::string path, int number);
    static RequestError system(int number);

    Form form() const { return form_; }
    // The error number for the path and system forms, 0 for the facility's own.
    int number() const { return number_; }
    // Only a bare error number counts: a path error that wraps the same
    // number is a different statement about a different step.
    bool isSystemError(int number) const { return form_ == Form::system && number_ == number; }

    std::string text() const;

private:
    RequestError(Form form, Finding finding, const char* operation, std::string path, int number)
        : form_(form), finding_(finding), operation_(operation), path_(std::move(path)), number_(number) {}

    Form form_;
    Finding finding_;
    const char* operation_;
    std::string path_;
    int number_;
};

}  // namespace linewatch
