#pragma once

// COM (OLE) on the calling thread for exactly as long as one object lives.

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

namespace orvantis::win32 {

// Enters a single-threaded apartment when made, and leaves it when destroyed, so
// that the scope says when COM ends. Every COM object the thread uses must be
// released before that: declare the apartment before the objects that hold them,
// and C++ destroys them first.
class ComApartment {
 public:
  ComApartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    // Every successful entry, S_FALSE (already in one) included, is left once.
    if (entered_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // False when this thread is in a multithreaded apartment already, or COM failed.
  bool Entered() const { return entered_; }

 private:
  bool entered_;
};

}  // namespace orvantis::win32
