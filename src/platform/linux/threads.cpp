// Worker threads with an explicit stack, thread names, and the fail-fast end of the process.
#include <pthread.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/platform/platform.hpp"

namespace qelto::platform {
namespace {

// Linux keeps thread names to 15 bytes and a terminator.
constexpr std::size_t thread_name_capacity = 16;

struct thread_start {
  std::string name;
  std::function<void()> work;
};

void* run_thread(void* argument) {
  auto* start = static_cast<thread_start*>(argument);
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->work();
  return nullptr;
}

std::string error_text(int code) {
  std::array<char, 256> buffer{};
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  return strerror_r(code, buffer.data(), buffer.size());
}

}  // namespace

std::optional<std::string> run_on_thread(std::string_view name, std::size_t stack_bytes,
                                         std::function<void()> work) {
  thread_start start{std::string(name.substr(0, thread_name_capacity - 1)), std::move(work)};
  pthread_attr_t attributes;
  if (const int code = pthread_attr_init(&attributes); code != 0) return error_text(code);
  // The stack size is set on the attributes, so neither ulimit -s nor any environment setting of
  // the C library's default thread stack changes it.
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (code == 0) code = pthread_create(&thread, &attributes, run_thread, &start);
  pthread_attr_destroy(&attributes);
  if (code != 0) return error_text(code);
  pthread_join(thread, nullptr);
  return std::nullopt;
}

std::string current_thread_name() {
  std::array<char, thread_name_capacity> name{};
  if (pthread_getname_np(pthread_self(), name.data(), name.size()) != 0) return "<unnamed>";
  return name.data();
}

void fail_fast() {
  std::abort();
}

}  // namespace qelto::platform
