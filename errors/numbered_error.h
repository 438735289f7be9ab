#pragma once

#include <stdexcept>
#include <string>

namespace orvantis {

// A run-time error of the launcher's own: the system's error number and a
// description. Its kinds differ only in where they arise; reporting treats them alike.
class NumberedError : public std::runtime_error {
 public:
  NumberedError(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long number() const { return number_; }
  std::string description() const { return what(); }

 private:
  long number_;
};

}  // namespace orvantis
