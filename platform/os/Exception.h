#pragma once
// The root of every error the system raises. Messages are CP949 bytes, like
// every other string of the engine and the ledger.
#include <exception>
#include <string>
#include <utility>

namespace orrisel {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace orrisel
