#include "src/platform/windows/single_instance.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "src/handoff/payload.hpp"
#include "src/platform/windows/wide_text.hpp"
#include "tests/windows/test_process.hpp"

namespace qelto::platform::windows {
namespace {

using namespace std::chrono_literals;

class no_windows : public application_handle {
 public:
  web_window* find_window(std::string_view) override { return nullptr; }
  void open_with_system(std::string_view) override {}
};

struct received_launch {
  std::vector<std::string> arguments;
  std::string working_directory;
};

// Each test gets identifiers of its own, so that runs and tests never meet.
std::string unique_identifier(const char* test) {
  return std::string("com.example.qelto-test.") + test + "." +
         std::to_string(GetCurrentProcessId());
}

TEST(InstanceNames, AreTheIdentifierWithTheThreeSuffixes) {
  const instance_names names = names_for("com.ostrelpos.desktop");
  EXPECT_EQ(names.mutex, L"com.ostrelpos.desktop-sim");
  EXPECT_EQ(names.window_class, L"com.ostrelpos.desktop-sic");
  EXPECT_EQ(names.window_title, L"com.ostrelpos.desktop-siw");
}

TEST(HandoffWindow, IsAHiddenTopLevelWindowWithTheFixedStyles) {
  no_windows app;
  const instance_names names = names_for(unique_identifier("styles"));
  auto claimed = claim_instance(names, app, [](auto&, auto, auto) {});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<instance_lock>>(claimed));
  HWND window = std::get<std::unique_ptr<instance_lock>>(claimed)->handoff_window();

  EXPECT_EQ(FindWindowW(names.window_class.c_str(), names.window_title.c_str()), window);
  EXPECT_EQ(GetParent(window), nullptr);
  // The system keeps WS_CLIPSIBLINGS on every top-level window.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~WS_CLIPSIBLINGS,
            static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(
      static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)),
      static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT));
  // Asked for at 0, 0 with size 0 × 0; the system may grow the size to its minimum tracking size.
  RECT bounds{};
  GetWindowRect(window, &bounds);
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_NE(GetWindowLongPtrW(window, GWLP_USERDATA), 0);  // the creation data

  // Teardown gives up the names: a new claim is a first instance again.
  claimed = second_instance{};
  EXPECT_EQ(FindWindowW(names.window_class.c_str(), names.window_title.c_str()), nullptr);
  auto again = claim_instance(names, app, [](auto&, auto, auto) {});
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<instance_lock>>(again));
}

struct message_case {
  const char* name;
  ULONG_PTR dw_data;
  std::string payload;
  bool null_data;
  std::optional<received_launch> expected;  // nothing: the handler must not be called
};

TEST(HandoffWindow, AnswersEveryCopyDataWithOneAndCallsTheHandlerForBothForms) {
  using namespace std::string_literals;
  const message_case cases[] = {
      {"current form", 1543, "C:\\w\0C:\\Ostrel.exe\0x"s, false,
       received_launch{{"C:\\Ostrel.exe", "x"}, "C:\\w"}},
      {"empty payload", 1543, "", false, received_launch{{}, ""}},
      {"null data with a size", 1543, "", true, received_launch{{}, ""}},
      {"legacy form up to its NUL", 1542, "C:\\w|a||b\0|ignored"s, false,
       received_launch{{"a", "", "b"}, "C:\\w"}},
      {"unknown dwData", 7, "C:\\w\0a"s, false, std::nullopt},
  };
  no_windows app;
  std::vector<received_launch> calls;
  const instance_names names = names_for(unique_identifier("messages"));
  auto claimed = claim_instance(
      names, app, [&calls](application_handle& handle, auto arguments, auto working_directory) {
        EXPECT_EQ(handle.find_window("main"), nullptr);  // the application handle it was given
        calls.push_back({std::move(arguments), std::move(working_directory)});
      });
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<instance_lock>>(claimed));
  HWND window = std::get<std::unique_ptr<instance_lock>>(claimed)->handoff_window();

  for (const auto& c : cases) {
    calls.clear();
    COPYDATASTRUCT data{};
    data.dwData = c.dw_data;
    data.cbData = c.null_data ? 32 : static_cast<DWORD>(c.payload.size());
    data.lpData = c.null_data ? nullptr : const_cast<char*>(c.payload.data());
    EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1) << c.name;
    if (!c.expected) {
      EXPECT_TRUE(calls.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].working_directory, c.expected->working_directory) << c.name;
    EXPECT_EQ(calls[0].arguments, c.expected->arguments) << c.name;
  }
}

TEST(HandoffWindow, AClosingInstanceRefusesEveryLaunchAndCallsNothing) {
  using namespace std::string_literals;
  no_windows app;
  int calls = 0;
  const instance_names names = names_for(unique_identifier("leaving"));
  auto claimed = claim_instance(names, app, [&calls](auto&, auto, auto) { ++calls; });
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<instance_lock>>(claimed));
  auto& lock = *std::get<std::unique_ptr<instance_lock>>(claimed);
  lock.leaving();
  for (const ULONG_PTR form : {ULONG_PTR{1543}, ULONG_PTR{1542}}) {
    const std::string payload = "C:\\w\0C:\\Ostrel.exe"s;
    COPYDATASTRUCT data{form, static_cast<DWORD>(payload.size()),
                        const_cast<char*>(payload.data())};
    EXPECT_EQ(SendMessageW(lock.handoff_window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)),
              handoff_refused_leaving);
  }
  EXPECT_EQ(calls, 0);
}

std::string read_file(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(Handoff, SecondProcessHandsOverAndTheFirstRestoresItsMainWindow) {
  const std::wstring identifier = to_wide(unique_identifier("processes"));
  const std::wstring result_file = test::beside_test_program(identifier + L".result");
  DeleteFileW(result_file.c_str());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (identifier + L"-ready").c_str());

  test::child_process first(L"first " + identifier + L" \"" + result_file + L"\"");
  ASSERT_TRUE(first.started());
  ASSERT_EQ(WaitForSingleObject(ready, 30'000), WAIT_OBJECT_0) << "first instance not ready";
  CloseHandle(ready);

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring working_directory = temp;
  if (working_directory.size() > 3 && working_directory.back() == L'\\')
    working_directory.pop_back();
  test::child_process second(L"second " + identifier + L" https://x.test/a \"two words\" \"\"",
                             working_directory.c_str());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(30s), 0u);  // handed over, created no window (3 if it had)
  ASSERT_EQ(first.wait(30s), 0u);

  const std::string host_path = to_utf8(test::beside_test_program(L"windows_host.exe"));
  EXPECT_EQ(read_file(result_file), "cwd=" + to_utf8(working_directory) + "\narg=" + host_path +
                                        "\narg=second\narg=" + to_utf8(identifier) +
                                        "\narg=https://x.test/a\narg=two words\narg=\n"
                                        "iconic=0\nvisible=1\nforeground=1\n");
  DeleteFileW(result_file.c_str());
}

TEST(Handoff, WithoutAHandoffWindowTheSecondProcessGivesUpAfterAboutASecond) {
  const std::string identifier = unique_identifier("nowindow");
  // Only the lock exists, as while a first instance is still starting.
  HANDLE lock = CreateMutexW(nullptr, TRUE, names_for(identifier).mutex.c_str());
  ASSERT_NE(lock, nullptr);

  const auto started = std::chrono::steady_clock::now();
  test::child_process second(L"second " + to_wide(identifier));
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(30s), 0u);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_GE(elapsed, 950ms);  // 39 waits of 25 ms between 40 searches
  // Far less than the wait above, with room for a Wine process start on a loaded machine (8.9 s
  // seen in a full run); the exact searches and waits are checked through the seam below.
  EXPECT_LT(elapsed, 20s);
  CloseHandle(lock);
}

// This process plays an instance that is closing: it handles the messages sent to it (as the
// close's wait for the browser process does) for `hold`, then lets go of its lock, and goes on
// handling them until the launch has ended or `limit` has passed.
std::optional<DWORD> launch_while_closing(const std::string& identifier,
                                          std::chrono::milliseconds hold,
                                          std::chrono::milliseconds limit,
                                          std::chrono::milliseconds& took) {
  no_windows app;
  auto claimed = claim_instance(names_for(identifier), app, [](auto&, auto, auto) {
    ADD_FAILURE() << "a closing instance took the launch";
  });
  if (!std::holds_alternative<std::unique_ptr<instance_lock>>(claimed)) return std::nullopt;
  std::get<std::unique_ptr<instance_lock>>(claimed)->leaving();

  const auto started = std::chrono::steady_clock::now();
  test::child_process launch(L"second " + to_wide(identifier));
  if (!launch.started()) return std::nullopt;
  std::optional<DWORD> code;
  while (!code && std::chrono::steady_clock::now() - started < limit) {
    if (std::chrono::steady_clock::now() - started >= hold) claimed = second_instance{};
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    code = launch.wait(10ms);
  }
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started);
  return code;
}

TEST(Handoff, ALaunchDuringTheCloseRunsOnItsOwnOnceTheClosingInstanceLetsGo) {
  std::chrono::milliseconds took{};
  // Let go after 1.5 s: the launch became the running instance (5), after that and not before.
  EXPECT_EQ(launch_while_closing(unique_identifier("closing"), 1500ms, 30s, took), 5u);
  EXPECT_GE(took, 1500ms);
  // Never let go: the launch ends as a handed-over one does, after its wait of 10 s.
  EXPECT_EQ(launch_while_closing(unique_identifier("stuck"), 60s, 30s, took), 0u);
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 25s);
}

// What a later launch asks of the system, in order; the handoff window is a made-up handle.
class recording_system : public handoff_system {
 public:
  explicit recording_system(int searches_until_found) : searches_left_(searches_until_found) {}

  HWND find_window(const wchar_t* window_class, const wchar_t* title) override {
    calls.push_back("find " + to_utf8(window_class) + " " + to_utf8(title));
    return --searches_left_ == 0 ? target : nullptr;
  }
  void sleep(DWORD milliseconds) override {
    calls.push_back("sleep " + std::to_string(milliseconds));
  }
  DWORD window_process(HWND window) override {
    calls.push_back(std::string("owner of ") + (window == target ? "target" : "another"));
    return 4321;
  }
  void allow_set_foreground_window(DWORD process) override {
    calls.push_back("allow foreground " + std::to_string(process));
  }
  std::optional<LRESULT> send_message_timeout(HWND window, UINT message, LPARAM l_param, UINT flags,
                                              UINT timeout_ms) override {
    calls.push_back(std::string("send ") + (window == target ? "target" : "another") +
                    (message == WM_COPYDATA ? " WM_COPYDATA" : " another message") +
                    (flags == SMTO_NORMAL ? " SMTO_NORMAL " : " other flags ") +
                    std::to_string(timeout_ms) + " ms");
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l_param);
    sent = handoff::decode_message(data->dwData, data->lpData, data->cbData);
    return handoff_taken;
  }

  HWND target = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
  std::vector<std::string> calls;
  std::optional<handoff::launch> sent;

 private:
  int searches_left_;
};

TEST(HandOff, AllowsTheOwnerTheForegroundThenSendsWithATenSecondTimeout) {
  const instance_names names = names_for("com.example.qelto-test.seam");
  recording_system system(3);
  EXPECT_EQ(hand_off(names, system), handoff_outcome::taken);
  const std::string find = "find com.example.qelto-test.seam-sic com.example.qelto-test.seam-siw";
  EXPECT_EQ(system.calls,
            (std::vector<std::string>{find, "sleep 25", find, "sleep 25", find, "owner of target",
                                      "allow foreground 4321",
                                      "send target WM_COPYDATA SMTO_NORMAL 10000 ms"}));
  // The payload is this process's own launch: its working directory and command line.
  ASSERT_TRUE(system.sent);
  wchar_t directory[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, directory);
  EXPECT_EQ(system.sent->working_directory, to_utf8(directory));
  ASSERT_FALSE(system.sent->arguments.empty());
  EXPECT_NE(system.sent->arguments[0].find("windows_tests.exe"), std::string::npos);
}

TEST(HandOff, GivesUpAfterFortySearchesWithoutAskingAnythingElse) {
  recording_system system(0);  // never found
  EXPECT_EQ(hand_off(names_for("com.example.qelto-test.absent"), system),
            handoff_outcome::no_window);
  ASSERT_EQ(system.calls.size(), 40u + 39u);
  for (std::size_t i = 0; i < system.calls.size(); ++i) {
    EXPECT_EQ(system.calls[i].rfind(i % 2 == 0 ? "find " : "sleep 25", 0), 0u) << i;
  }
  EXPECT_FALSE(system.sent);
}

}  // namespace
}  // namespace qelto::platform::windows
