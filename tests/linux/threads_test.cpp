// The context-builder thread's primitives: explicit stack size, name, and the error path.
#include <pthread.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "src/platform/platform.hpp"

namespace {

constexpr std::size_t eight_mib = std::size_t{8} * 1024 * 1024;

std::size_t own_stack_size() {
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

TEST(RunOnThread, HasTheRequestedStackWhateverTheStackLimitSays) {
  // glibc takes the default thread stack from RLIMIT_STACK: a small one must not leak through.
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &original), 0);
  rlimit small = original;
  small.rlim_cur = 1024 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);

  std::size_t stack = 0;
  std::string name;
  const auto error = qelto::platform::run_on_thread("build-context", eight_mib, [&] {
    stack = own_stack_size();
    name = qelto::platform::current_thread_name();
  });
  setrlimit(RLIMIT_STACK, &original);

  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(stack, eight_mib);
  EXPECT_EQ(name, "build-context");
}

TEST(RunOnThread, KeepsTheFirstFifteenBytesOfALongName) {
  std::string name;
  const auto error =
      qelto::platform::run_on_thread("a-name-longer-than-the-system-allows", eight_mib,
                                     [&] { name = qelto::platform::current_thread_name(); });
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(name, "a-name-longer-t");
}

TEST(RunOnThread, ReportsTheSystemErrorWhenTheThreadCannotBeMade) {
  bool ran = false;
  // More stack than the address space can hold.
  const auto error = qelto::platform::run_on_thread("too-big", SIZE_MAX / 2, [&] { ran = true; });
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(ran);
}

}  // namespace
