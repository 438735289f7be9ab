#include "atk_callback.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace orvantis::atk {
namespace {

int calls = 0;

int Throws(int) { throw std::runtime_error("lost"); }
const char* ThrowsBadAlloc() { throw std::bad_alloc(); }
void ThrowsAnything() { throw 42; }
int Doubles(int value) { return ++calls, 2 * value; }

// A C caller (GLib, ATK, the bridge) sees a callback that failed answer as for a
// gone object, and the exception stops there.
TEST(GuardedCallback, AnExceptionBecomesTheEmptyAnswerAndGoesNoFurther) {
  int (*guardedInt)(int) = Guarded<Throws>;
  EXPECT_EQ(guardedInt(1), 0);
  EXPECT_EQ(Guarded<ThrowsBadAlloc>(), nullptr);
  EXPECT_NO_THROW(Guarded<ThrowsAnything>());
  static_assert(noexcept(Guarded<Throws>(1)));
}

TEST(GuardedCallback, AnAnswerPassesThrough) {
  calls = 0;
  EXPECT_EQ(Guarded<Doubles>(21), 42);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orvantis::atk
