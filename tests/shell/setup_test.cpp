// The setup step and the context builder: the main window takes its title and settings from the
// application's fixed context, and the context builder fills that context from what it is
// handed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "config/main_window.hpp"
#include "src/platform/fixed_context.hpp"
#include "src/platform/platform.hpp"
#include "src/shell/context_builder.hpp"
#include "src/shell/setup.hpp"

namespace qelto {
namespace {

// An application object that records the window it is asked to create.
class recording_application final : public platform::application {
 public:
  explicit recording_application(fixed_context context) : context_(std::move(context)) {}

  const fixed_context& context() const override { return context_; }
  web_window* find_window(std::string_view) override { return nullptr; }
  void open_with_system(std::string_view) override {}
  std::optional<std::string> create_window(platform::window_spec options) override {
    created = std::move(options);
    return error;
  }

  std::optional<platform::window_spec> created;
  std::optional<std::string> error;

 private:
  fixed_context context_;
};

TEST(Setup, MainWindowTakesTitleAndSettingsFromTheFixedContext) {
  config::identity_record identity = config::identity;
  identity.product_name = "Another Product";
  fixed_context context = build_fixed_context(identity, {});
  context.main_window = {.inner_width = 640,
                         .inner_height = 480,
                         .min_inner_width = 320,
                         .min_inner_height = 240,
                         .background = "#102030",
                         .fullscreen = true};
  recording_application app(std::move(context));
  EXPECT_FALSE(setup(app, "https://www.start.test"));
  ASSERT_TRUE(app.created);
  const platform::window_spec& window = *app.created;
  EXPECT_EQ(window.label, config::main_window::label);
  EXPECT_EQ(window.first_page, "index.html");
  EXPECT_EQ(window.title, "Another Product");
  EXPECT_EQ(window.inner_width, 640);
  EXPECT_EQ(window.inner_height, 480);
  EXPECT_EQ(window.min_inner_width, 320);
  EXPECT_EQ(window.min_inner_height, 240);
  EXPECT_EQ(window.background.red, 0x10);
  EXPECT_EQ(window.background.green, 0x20);
  EXPECT_EQ(window.background.blue, 0x30);
  EXPECT_EQ(window.background.alpha, 255);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_TRUE(window.navigation_hook);
  EXPECT_TRUE(window.new_window_hook);
}

TEST(Setup, ReturnsTheWindowBuildersErrorUnchanged) {
  recording_application app(build_fixed_context(config::identity, {}));
  app.error = "unable to create the data folder /x";
  EXPECT_EQ(setup(app, "https://www.start.test"), "unable to create the data folder /x");
}

TEST(ContextBuilder, CarriesTheHandedIdentityAndTheMainWindowsSettings) {
  config::identity_record identity = config::identity;
  identity.identifier = "com.example.other";
  const fixed_context context = build_fixed_context(identity, {});
  EXPECT_EQ(context.identity.identifier, "com.example.other");
  EXPECT_EQ(context.identity.product_name, config::identity.product_name);
  EXPECT_EQ(context.main_window.inner_width, config::main_window::settings.inner_width);
  EXPECT_EQ(context.main_window.background, config::main_window::settings.background);
  EXPECT_EQ(context.main_window.fullscreen, config::main_window::settings.fullscreen);
}

}  // namespace
}  // namespace qelto
