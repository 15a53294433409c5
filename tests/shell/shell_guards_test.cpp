// Values and an order that nothing else would catch changing: the context builder's thread, the
// text of its failure, and the registrations the shell makes before the application is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/platform/platform.hpp"
#include "src/shell/register_services.hpp"
#include "src/shell/second_launch.hpp"
#include "src/shell/shell_constants.hpp"

namespace qelto {
namespace {

TEST(ContextBuilderThread, HasEightMebibytesOfStackAndSaysSoWhenItCannotStart) {
  EXPECT_EQ(context_builder_stack_bytes, 8u * 1024 * 1024);
  EXPECT_EQ(context_builder_thread_name, "build-context");
  EXPECT_EQ(thread_failure_text, "unable to create thread with 8MiB stack: ");
}

// The platform gives the thread exactly the stack the shell asks for.
TEST(ContextBuilderThread, RunsWithTheShellsOwnStackAndName) {
  std::string name;
  const auto error =
      platform::run_on_thread(context_builder_thread_name, context_builder_stack_bytes,
                              [&name] { name = platform::current_thread_name(); });
  EXPECT_FALSE(error);
  EXPECT_EQ(name, context_builder_thread_name);
}

using handler_pointer = void (*)(application_handle&, std::vector<std::string>, std::string);

// Records what the shell registers, in order, as platform::app_builder would receive it.
class recording_builder {
 public:
  recording_builder& register_single_instance(platform::second_launch_handler handler) {
    calls.push_back("single instance");
    single_instance_handler = std::move(handler);
    return *this;
  }
  recording_builder& register_system_opener() {
    calls.push_back("system opener");
    return *this;
  }
  recording_builder& set_setup(platform::setup_step step) {
    calls.push_back("setup");
    setup = std::move(step);
    return *this;
  }

  std::vector<std::string> calls;
  platform::second_launch_handler single_instance_handler;
  platform::setup_step setup;
};

TEST(RegisterServices, SingleInstanceThenSystemOpenerThenSetup) {
  recording_builder builder;
  register_services(builder, "https://start.test/");
  EXPECT_EQ(builder.calls, (std::vector<std::string>{"single instance", "system opener", "setup"}));
  // The second-launch handler is the shell's own, not a stand-in.
  const handler_pointer* handler = builder.single_instance_handler.target<handler_pointer>();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(*handler, &on_second_launch);
  EXPECT_TRUE(builder.setup);
}

}  // namespace
}  // namespace qelto
