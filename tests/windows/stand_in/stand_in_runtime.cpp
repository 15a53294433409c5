#include "tests/windows/stand_in/stand_in_runtime.hpp"

#include <objbase.h>

#include <cwchar>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "webview2_not_implemented.hpp"

namespace qelto::stand_in {
namespace {

runtime_record the_record;
runtime_options the_options;

template <typename T>
class ref {
 public:
  ref() = default;
  explicit ref(T* pointer, bool add = true) : pointer_(pointer) {
    if (pointer_ != nullptr && add) pointer_->AddRef();
  }
  ref(const ref& other) : ref(other.pointer_) {}
  ref& operator=(ref other) {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ref() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  T* pointer_ = nullptr;
};

// The one reference the stand-in holds on an object of the adapter's (a handler): when it lets go,
// nothing else may still hold the object, or the adapter would keep it alive for ever.
template <typename T>
class kept {
 public:
  kept(T* pointer, const char* what) : pointer_(pointer), what_(what) { pointer_->AddRef(); }
  kept(const kept&) = delete;
  kept& operator=(const kept&) = delete;
  ~kept() {
    if (pointer_->Release() != 0) the_record.adapter_objects_kept.emplace_back(what_);
  }
  T* get() const { return pointer_; }

 private:
  T* pointer_;
  const char* what_;
};
template <typename T>
using kept_ptr = std::shared_ptr<kept<T>>;

// An event's one handler, as the adapter registers one per event.
template <typename Handler>
class one_handler {
 public:
  explicit one_handler(const char* what) : what_(what) {}
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    handler_ = std::make_shared<kept<Handler>>(handler, what_);
    token->value = ++token_;
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    if (token.value == token_) handler_.reset();
    return S_OK;
  }
  void reset() { handler_.reset(); }
  // The handler, held while it runs.
  [[nodiscard]] kept_ptr<Handler> get() const { return handler_; }

 private:
  const char* what_;
  kept_ptr<Handler> handler_;
  INT64 token_ = 0;
};

// IUnknown for the stand-in's objects: the interfaces given (each extending the one before it)
// and a count of live objects for the test to see.
template <typename Stubs>
class object : public Stubs {
 public:
  explicit object(std::initializer_list<const IID*> iids) : iids_(iids) {
    ++the_record.live_objects;
  }
  virtual ~object() { --the_record.live_objects; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* own : iids_) known = known || IsEqualIID(iid, *own);
    if (!known) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Stubs*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::vector<const IID*> iids_;
  ULONG references_ = 1;
};

template <typename T, typename... Args>
ref<T> make(Args&&... args) {
  return ref<T>(new T(std::forward<Args>(args)...), false);
}

wchar_t* co_task_copy(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Answers arrive later, through this thread's messages, as the runtime's do.
constexpr UINT run_task_message = WM_APP + 77;
std::deque<std::function<void()>> posted_tasks;
std::vector<std::function<void()>> held_tasks;

LRESULT CALLBACK task_window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  if (message != run_task_message) return DefWindowProcW(window, message, w_param, l_param);
  if (!posted_tasks.empty()) {
    std::function<void()> task = std::move(posted_tasks.front());
    posted_tasks.pop_front();
    task();
  }
  return 0;
}

HWND task_window() {
  static HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = task_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"qelto_stand_in_tasks";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, L"qelto_stand_in_tasks", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return window;
}

void answer_later(std::function<void()> task, bool held = false) {
  if (held) {
    held_tasks.push_back(std::move(task));
    return;
  }
  posted_tasks.push_back(std::move(task));
  PostMessageW(task_window(), run_task_message, 0, 0);
}

// ---- event arguments -------------------------------------------------------------------------

class navigation_starting_args final
    : public object<ICoreWebView2NavigationStartingEventArgs_not_implemented> {
 public:
  navigation_starting_args(std::wstring uri, UINT64 id)
      : object({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  BOOL cancel_ = FALSE;

 private:
  std::wstring uri_;
  UINT64 id_;
};

class navigation_completed_args final
    : public object<ICoreWebView2NavigationCompletedEventArgs2_not_implemented> {
 public:
  navigation_completed_args(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                            int http_status)
      : object({&IID_ICoreWebView2NavigationCompletedEventArgs,
                &IID_ICoreWebView2NavigationCompletedEventArgs2}),
        id_(id),
        success_(success),
        status_(status),
        http_status_(http_status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override {
    *status = http_status_;
    return S_OK;
  }

 private:
  UINT64 id_;
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  int http_status_;
};

class new_window_args final
    : public object<ICoreWebView2NewWindowRequestedEventArgs_not_implemented> {
 public:
  explicit new_window_args(std::wstring uri)
      : object({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  BOOL handled_ = FALSE;

 private:
  std::wstring uri_;
};

class process_failed_args final
    : public object<ICoreWebView2ProcessFailedEventArgs_not_implemented> {
 public:
  explicit process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : object({&IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class browser_exited_args final
    : public object<ICoreWebView2BrowserProcessExitedEventArgs_not_implemented> {
 public:
  browser_exited_args() : object({&IID_ICoreWebView2BrowserProcessExitedEventArgs}) {}
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
    *kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    *id = the_options.browser_process_id;
    return S_OK;
  }
};

class web_resource_request final : public object<ICoreWebView2WebResourceRequest_not_implemented> {
 public:
  explicit web_resource_request(std::wstring uri)
      : object({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_task_copy(uri_);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

class web_resource_response final
    : public object<ICoreWebView2WebResourceResponse_not_implemented> {
 public:
  explicit web_resource_response(resource_answer answer)
      : object({&IID_ICoreWebView2WebResourceResponse}), answer_(std::move(answer)) {}
  resource_answer answer_;
};

class web_resource_args final
    : public object<ICoreWebView2WebResourceRequestedEventArgs_not_implemented> {
 public:
  web_resource_args(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : object({&IID_ICoreWebView2WebResourceRequestedEventArgs}),
        request_(make<web_resource_request>(std::move(uri))),
        context_(context) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only responses that this runtime made can be handed to it.
    response_ = ref<web_resource_response>(static_cast<web_resource_response*>(response));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = context_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  ref<web_resource_response> response_;
  std::shared_ptr<deferred_answer> deferred_;  // once the deferral is taken

 private:
  ref<web_resource_request> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

// The answer waits until Complete: the response put on the arguments by then is the answer.
class resource_deferral final : public object<ICoreWebView2Deferral_not_implemented> {
 public:
  resource_deferral(ref<web_resource_args> args, std::shared_ptr<deferred_answer> answer)
      : object({&IID_ICoreWebView2Deferral}), args_(std::move(args)), answer_(std::move(answer)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (answer_->completed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    answer_->completed = true;
    if (args_->response_) answer_->answer = args_->response_->answer_;
    return S_OK;
  }

 private:
  ref<web_resource_args> args_;
  std::shared_ptr<deferred_answer> answer_;
};

HRESULT STDMETHODCALLTYPE web_resource_args::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (deferred_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // one deferral per event
  deferred_ = std::make_shared<deferred_answer>();
  *deferral = new resource_deferral(ref<web_resource_args>(this), deferred_);
  return S_OK;
}

class web_message_args final
    : public object<ICoreWebView2WebMessageReceivedEventArgs_not_implemented> {
 public:
  web_message_args(std::wstring source, std::wstring message, bool as_json)
      : object({&IID_ICoreWebView2WebMessageReceivedEventArgs}),
        source_(std::move(source)),
        message_(std::move(message)),
        as_json_(as_json) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_task_copy(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    *json = co_task_copy(as_json_ ? message_ : L"\"" + message_ + L"\"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (as_json_) {  // as the runtime answers for a posted value that is not a string
      *text = nullptr;
      return E_INVALIDARG;
    }
    *text = co_task_copy(message_);
    return S_OK;
  }

 private:
  std::wstring source_;
  std::wstring message_;
  bool as_json_;
};

class accelerator_key_args final
    : public object<ICoreWebView2AcceleratorKeyPressedEventArgs_not_implemented> {
 public:
  explicit accelerator_key_args(const key_event& key)
      : object({&IID_ICoreWebView2AcceleratorKeyPressedEventArgs}), key_(key) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
    *kind = key_.kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    *key = key_.virtual_key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    const bool released = key_.kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP ||
                          key_.kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    *status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{1,
                                               MapVirtualKeyW(key_.virtual_key, MAPVK_VK_TO_VSC),
                                               FALSE,
                                               key_.menu_down ? TRUE : FALSE,
                                               key_.was_down || released ? TRUE : FALSE,
                                               released ? TRUE : FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  BOOL handled_ = FALSE;

 private:
  key_event key_;
};

class permission_requested_args final
    : public object<ICoreWebView2PermissionRequestedEventArgs_not_implemented> {
 public:
  permission_requested_args(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind)
      : object({&IID_ICoreWebView2PermissionRequestedEventArgs}),
        uri_(std::move(uri)),
        kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
};

class content_loading_args final
    : public object<ICoreWebView2ContentLoadingEventArgs_not_implemented> {
 public:
  explicit content_loading_args(UINT64 id)
      : object({&IID_ICoreWebView2ContentLoadingEventArgs}), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
    *error_page = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

// A script dialog of the page: the answer is what Accept and ResultText hold at Complete.
class script_dialog_args final
    : public object<ICoreWebView2ScriptDialogOpeningEventArgs_not_implemented> {
 public:
  script_dialog_args(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message,
                     std::wstring default_text, std::wstring uri)
      : object({&IID_ICoreWebView2ScriptDialogOpeningEventArgs}),
        uri_(std::move(uri)),
        kind_(kind),
        message_(std::move(message)),
        default_text_(std::move(default_text)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
    *message = co_task_copy(message_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
    *text = co_task_copy(default_text_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    accepted_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
    *text = co_task_copy(result_text_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
    result_text_ = text != nullptr ? text : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  std::shared_ptr<dialog_answer> answer_;         // once the deferral is taken
  std::function<void(bool accepted)> completed_;  // the page's own use of the answer

 private:
  friend class dialog_deferral;
  friend class stand_in_webview;
  std::wstring uri_;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::wstring message_;
  std::wstring default_text_;
  bool accepted_ = false;
  std::wstring result_text_;
};

class dialog_deferral final : public object<ICoreWebView2Deferral_not_implemented> {
 public:
  explicit dialog_deferral(ref<script_dialog_args> args)
      : object({&IID_ICoreWebView2Deferral}), args_(std::move(args)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    dialog_answer& answer = *args_->answer_;
    if (answer.completed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    answer.completed = true;
    answer.accepted = args_->accepted_;
    answer.result_text = args_->result_text_;
    if (args_->completed_)
      answer_later([then = args_->completed_, accepted = answer.accepted] { then(accepted); });
    return S_OK;
  }

 private:
  ref<script_dialog_args> args_;
};

HRESULT STDMETHODCALLTYPE script_dialog_args::GetDeferral(ICoreWebView2Deferral** deferral) {
  if (answer_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  answer_ = std::make_shared<dialog_answer>();
  *deferral = new dialog_deferral(ref<script_dialog_args>(this));
  return S_OK;
}

// A web view's settings: the user agent is kept; the rest are the stubs'.
class stand_in_settings final : public object<ICoreWebView2Settings2_not_implemented> {
 public:
  explicit stand_in_settings(std::shared_ptr<webview_record> record)
      : object({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2}),
        record_(std::move(record)) {}
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) override {
    *agent = co_task_copy(agent_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    if (agent == nullptr) return E_INVALIDARG;
    agent_ = agent;
    record_->user_agents.push_back(agent_);
    record_->client_hints = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) override {
    record_->default_script_dialogs = enabled != FALSE;
    return S_OK;
  }

 private:
  std::shared_ptr<webview_record> record_;
  std::wstring agent_ = default_user_agent;
};

// ---- the web view, its controller, its environment ------------------------------------------

class stand_in_webview;
stand_in_webview* latest_webview = nullptr;
class stand_in_controller;
stand_in_controller* latest_controller = nullptr;
class stand_in_environment;
stand_in_environment* latest_environment = nullptr;  // whose controller was made last
int browser_exits_due = 0;  // lost browser processes whose BrowserProcessExited has not come

// An event of the web view or the controller: the one handler registered, as the adapter
// registers one per event.
#define QELTO_STAND_IN_EVENT(NAME, HANDLER)                                                        \
  HRESULT STDMETHODCALLTYPE add_##NAME(HANDLER* handler, EventRegistrationToken* token) override { \
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);                                   \
    NAME##_ = std::make_shared<kept<HANDLER>>(handler, #NAME " handler");                          \
    token->value = ++last_token_;                                                                  \
    NAME##_token_ = token->value;                                                                  \
    count_handlers();                                                                              \
    return S_OK;                                                                                   \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##NAME(EventRegistrationToken token) override {                 \
    if (token.value == NAME##_token_) NAME##_.reset();                                             \
    count_handlers();                                                                              \
    return S_OK;                                                                                   \
  }                                                                                                \
  kept_ptr<HANDLER> NAME##_;                                                                       \
  INT64 NAME##_token_ = 0;

// The interfaces of the web view: ICoreWebView2 up to ICoreWebView2_22, or (an older runtime)
// without the source-kind filters.
std::initializer_list<const IID*> webview_interfaces() {
  static const std::initializer_list<const IID*> all = {
      &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,
      &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,
      &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
      &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
      &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
      &IID_ICoreWebView2_21, &IID_ICoreWebView2_22};
  static const std::initializer_list<const IID*> first = {&IID_ICoreWebView2};
  return the_options.source_kind_filters ? all : first;
}

// The documentation's wildcards: * any run of characters, ? one.
bool wildcard_matches(std::wstring_view pattern, std::wstring_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == L'*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (wildcard_matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  if (text.empty() || (pattern.front() != L'?' && pattern.front() != text.front())) return false;
  return wildcard_matches(pattern.substr(1), text.substr(1));
}

bool filter_matches(const resource_filter& filter, const std::wstring& uri,
                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, request_source source) {
  if (filter.context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && filter.context != context) {
    return false;
  }
  if (!wildcard_matches(filter.uri, uri)) return false;
  if (!filter.source_kinds) {
    // The old call: documents and what they run, but frames of another origin are missed.
    return source == request_source::top_document || source == request_source::same_origin_frame ||
           source == request_source::dedicated_worker;
  }
  const auto kinds = static_cast<unsigned>(*filter.source_kinds);
  switch (source) {
    case request_source::top_document:
    case request_source::same_origin_frame:
    case request_source::other_origin_frame:
    case request_source::dedicated_worker:
      return (kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0;
    case request_source::shared_worker:
      return (kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER) != 0;
    case request_source::service_worker:
      return (kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER) != 0;
  }
  return false;
}

class stand_in_webview final : public object<ICoreWebView2_22_not_implemented> {
 public:
  stand_in_webview() : object(webview_interfaces()), record_(std::make_shared<webview_record>()) {
    the_record.webviews.push_back(record_);
    latest_webview = this;
  }
  ~stand_in_webview() override {
    if (latest_webview == this) latest_webview = nullptr;
  }

  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record_->navigations.emplace_back(uri);
    record_->scripts_at_navigations.push_back(scripts_in_effect_);
    const UINT64 id = ++last_navigation_;
    const page_leave leaving = source_ == L"about:blank" ? page_leave::goes : the_options.leaving;
    if (leaving == page_leave::hangs) return S_OK;  // its beforeunload never returns
    answer_later([self = ref<stand_in_webview>(this), target = std::wstring(uri), id, leaving] {
      self->navigate_away(target, id, leaving == page_leave::asks);
    });
    return S_OK;
  }
  // The navigation's events, around the page's leave question when it asks one.
  void navigate_away(const std::wstring& target, UINT64 id, bool asks) {
    const bool question_first = the_options.leave_question == leave_order::question_first;
    if (asks && question_first) {
      leave_question([self = ref<stand_in_webview>(this), target, id](bool leave) {
        if (leave) self->navigate_away(target, id, false);
      });
      return;
    }
    if (closed_ || starting(target, id)) return;
    if (asks) {
      leave_question([self = ref<stand_in_webview>(this), target, id](bool leave) {
        self->completed(target, id, leave);
      });
      return;
    }
    completed(target, id, true);
  }
  // NavigationStarting; true when cancelled (NavigationCompleted then says so).
  bool starting(const std::wstring& target, UINT64 id);
  void completed(const std::wstring& target, UINT64 id, bool success);
  void leave_question(std::function<void(bool leave)> then);
  UINT64 last_navigation_ = 999;
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (!settings_) settings_ = make<stand_in_settings>(record_);
    settings_->AddRef();
    *settings = settings_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_task_copy(source_);
    return S_OK;
  }
  std::wstring source_ = L"about:blank";
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    ++record_->reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record_->scripts.emplace_back(script);
    // The script takes effect for documents created after its adding completes, which the
    // handler hears later.
    const std::wstring id = L"script-" + std::to_wstring(record_->scripts.size());
    const auto answer =
        handler == nullptr
            ? nullptr
            : std::make_shared<
                  kept<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>>(
                  handler, "document script completion handler");
    answer_later([self = ref<stand_in_webview>(this), answer, id] {
      ++self->scripts_in_effect_;
      if (answer) answer->get()->Invoke(S_OK, id.c_str());
    });
    return S_OK;
  }
  std::size_t scripts_in_effect_ = 0;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    record_->filters.push_back(resource_filter{uri, context, std::nullopt});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    record_->filters.push_back(resource_filter{uri, context, kinds});
    return S_OK;
  }
  [[nodiscard]] bool filtered(const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                              request_source source) const {
    for (const resource_filter& filter : record_->filters) {
      if (filter_matches(filter, uri, context, source)) return true;
    }
    return false;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    record_->posted_messages.emplace_back(message);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) override {
    *id = the_options.browser_process_id;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
    *contains = contains_fullscreen_element_;
    return S_OK;
  }

  QELTO_STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  QELTO_STAND_IN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  QELTO_STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  QELTO_STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  QELTO_STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  QELTO_STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  QELTO_STAND_IN_EVENT(ContainsFullScreenElementChanged,
                       ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  BOOL contains_fullscreen_element_ = FALSE;
  QELTO_STAND_IN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  QELTO_STAND_IN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  QELTO_STAND_IN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)

  // Closing lets go of every handler, as the runtime does.
  void closed() {
    closed_ = true;
    NavigationStarting_ = {};
    NavigationCompleted_ = {};
    NewWindowRequested_ = {};
    ProcessFailed_ = {};
    WebResourceRequested_ = {};
    WebMessageReceived_ = {};
    ContainsFullScreenElementChanged_ = {};
    PermissionRequested_ = {};
    ContentLoading_ = {};
    ScriptDialogOpening_ = {};
    count_handlers();
    if (latest_webview == this) latest_webview = nullptr;
  }

 private:
  void count_handlers() {
    record_->handlers = int(bool(NavigationStarting_)) + int(bool(NavigationCompleted_)) +
                        int(bool(NewWindowRequested_)) + int(bool(ProcessFailed_)) +
                        int(bool(WebResourceRequested_)) + int(bool(WebMessageReceived_)) +
                        int(bool(ContainsFullScreenElementChanged_));
    record_->site_handlers = int(bool(PermissionRequested_)) + int(bool(ContentLoading_));
  }
  std::shared_ptr<webview_record> record_;
  ref<stand_in_settings> settings_;
  bool closed_ = false;
  INT64 last_token_ = 0;
};

class stand_in_controller final : public object<ICoreWebView2Controller2_not_implemented> {
 public:
  explicit stand_in_controller(HWND parent)
      : object({&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2}),
        record_(std::make_shared<controller_record>()),
        webview_(make<stand_in_webview>()) {
    record_->parent = parent;
    record_->own_window = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                          parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    the_record.controllers.push_back(record_);
    latest_controller = this;
  }
  // Released without Close: the runtime lets the web view go too, but that is no Close call.
  ~stand_in_controller() override {
    const int closes = record_->closes;
    Close();
    record_->closes = closes;
  }

  QELTO_STAND_IN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (closed_) {
      *view = nullptr;
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    webview_->AddRef();
    *view = webview_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    record_->bounds.push_back(bounds);
    if (record_->own_window != nullptr) {
      MoveWindow(record_->own_window, bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, TRUE);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = record_->bounds.empty() ? RECT{} : record_->bounds.back();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record_->visibility.push_back(visible != FALSE);
    if (record_->own_window != nullptr)
      ShowWindow(record_->own_window, visible ? SW_SHOW : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    // The real web view's window belongs to the runtime's process: the Win32 focus of this
    // one stays where it is, and only the request is counted.
    ++record_->focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++record_->position_notices;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
    *factor = zoom_factor_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    // Set through the property, the factor changes at once and raises no ZoomFactorChanged.
    record_->zoom_factors.push_back(factor);
    zoom_factor_ = factor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(
      ICoreWebView2ZoomFactorChangedEventHandler* handler, EventRegistrationToken* token) override {
    if (closed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return zoom_changed_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
    return zoom_changed_.remove(token);
  }
  // The user changes the factor: ZoomFactorChanged, when it differs.
  bool zoomed(double factor) {
    const kept_ptr<ICoreWebView2ZoomFactorChangedEventHandler> handler = zoom_changed_.get();
    if (!handler) return false;
    if (factor == zoom_factor_) return true;
    zoom_factor_ = factor;
    ref<ICoreWebView2Controller> self(this);
    handler->get()->Invoke(self.get(), nullptr);
    return true;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    record_->background = colour;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closed_) return S_OK;
    closed_ = true;
    ++record_->closes;
    record_->parent_shown_at_close = IsWindowVisible(record_->parent) != FALSE;
    AcceleratorKeyPressed_ = {};
    count_handlers();
    zoom_changed_.reset();
    if (latest_controller == this) latest_controller = nullptr;
    webview_->closed();
    webview_ = {};
    if (record_->own_window != nullptr) {
      DestroyWindow(record_->own_window);
      record_->own_window = nullptr;
    }
    if (!the_options.close_event.empty()) {
      if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, the_options.close_event.c_str())) {
        SetEvent(event);
        CloseHandle(event);
      }
    }
    return S_OK;
  }

 private:
  void count_handlers() { record_->handlers = int(bool(AcceleratorKeyPressed_)); }
  std::shared_ptr<controller_record> record_;
  ref<stand_in_webview> webview_;
  bool closed_ = false;
  INT64 last_token_ = 0;
  double zoom_factor_ = 1.0;
  one_handler<ICoreWebView2ZoomFactorChangedEventHandler> zoom_changed_{
      "ZoomFactorChanged handler"};
};
#undef QELTO_STAND_IN_EVENT

class stand_in_environment final : public object<ICoreWebView2Environment5_not_implemented> {
 public:
  stand_in_environment()
      : object(the_options.browser_exited_event
                   ? std::initializer_list<const IID*>{&IID_ICoreWebView2Environment,
                                                       &IID_ICoreWebView2Environment2,
                                                       &IID_ICoreWebView2Environment3,
                                                       &IID_ICoreWebView2Environment4,
                                                       &IID_ICoreWebView2Environment5}
                   : std::initializer_list<const IID*>{&IID_ICoreWebView2Environment}) {}
  ~stand_in_environment() override {
    if (latest_environment == this) latest_environment = nullptr;
  }
  HRESULT STDMETHODCALLTYPE
  add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                           EventRegistrationToken* token) override {
    return exited_.add(handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
    return exited_.remove(token);
  }
  // Its browser process and its resources are gone.
  void browser_exited() {
    const kept_ptr<ICoreWebView2BrowserProcessExitedEventHandler> handler = exited_.get();
    if (!handler) return;
    ref<ICoreWebView2Environment> self(this);
    handler->get()->Invoke(self.get(), make<browser_exited_args>().get());
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (!IsWindow(parent)) return E_INVALIDARG;
    const auto answer =
        std::make_shared<kept<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>(
            handler, "controller completion handler");
    ref<stand_in_environment> self(this);
    answer_later(
        [answer, self, parent] {
          const auto controller = make<stand_in_controller>(parent);
          latest_environment = self.get();
          answer->get()->Invoke(S_OK, controller.get());
          if (the_options.crash_on_start) {
            answer_later([] { lose_browser_process(the_options.crash_order); });
          }
        },
        the_options.hold_controllers);
    return S_OK;
  }

 private:
  one_handler<ICoreWebView2BrowserProcessExitedEventHandler> exited_{
      "BrowserProcessExited handler"};

 public:
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    resource_answer answer{
        status, reason != nullptr ? reason : L"", headers != nullptr ? headers : L"", {}};
    if (content != nullptr) {
      char buffer[4096];
      ULONG got = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &got)) && got > 0) {
        answer.body.append(buffer, got);
      }
    }
    *response = new web_resource_response(std::move(answer));
    return S_OK;
  }
};

void record_options(ICoreWebView2EnvironmentOptions* given, environment_record& environment) {
  if (given == nullptr) return;
  LPWSTR arguments = nullptr;
  if (SUCCEEDED(given->get_AdditionalBrowserArguments(&arguments)) && arguments != nullptr) {
    environment.browser_arguments = arguments;
  }
  CoTaskMemFree(arguments);
}

int events_raised_now = 0;  // how deep in handlers of the web view's events this thread is

template <typename Handler, typename Args>
void raise(const kept_ptr<Handler>& handler, const ref<Args>& args) {
  ref<ICoreWebView2> sender(latest_webview);
  ++events_raised_now;
  handler->get()->Invoke(sender.get(), args.get());
  --events_raised_now;
}

}  // namespace

bool inside_event() {
  return events_raised_now > 0;
}

void record_not_implemented(const char* method) {
  the_record.not_implemented.emplace_back(method);
}

runtime_record& record() {
  return the_record;
}
runtime_options& options() {
  return the_options;
}
void reset() {
  held_tasks.clear();
  browser_exits_due = 0;
  const int live = the_record.live_objects;
  the_record = runtime_record{};
  the_record.live_objects = live;
  the_options = runtime_options{};
}

void release_controllers() {
  auto tasks = std::move(held_tasks);
  held_tasks.clear();
  for (auto& task : tasks) task();
}

std::optional<bool> navigation_starting(const std::wstring& uri, UINT64 id) {
  if (latest_webview == nullptr || !latest_webview->NavigationStarting_) return std::nullopt;
  const auto args = make<navigation_starting_args>(uri, id);
  raise(latest_webview->NavigationStarting_, args);
  return args->cancel_ != FALSE;
}

bool navigation_completed(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status,
                          int http_status) {
  if (latest_webview == nullptr || !latest_webview->NavigationCompleted_) return false;
  raise(latest_webview->NavigationCompleted_,
        make<navigation_completed_args>(id, success, status, http_status));
  return true;
}

std::optional<bool> new_window_requested(const std::wstring& uri) {
  if (latest_webview == nullptr || !latest_webview->NewWindowRequested_) return std::nullopt;
  const auto args = make<new_window_args>(uri);
  raise(latest_webview->NewWindowRequested_, args);
  return args->handled_ != FALSE;
}

bool process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    return lose_browser_process(exit_order::failed_first);
  }
  if (latest_webview == nullptr || !latest_webview->ProcessFailed_) return false;
  raise(latest_webview->ProcessFailed_, make<process_failed_args>(kind));
  return true;
}

bool lose_browser_process(exit_order order) {
  if (latest_webview == nullptr || !latest_webview->ProcessFailed_) return false;
  const kept_ptr<ICoreWebView2ProcessFailedEventHandler> handler = latest_webview->ProcessFailed_;
  ref<ICoreWebView2> sender(latest_webview);
  ref<stand_in_environment> environment(latest_environment);
  ++browser_exits_due;
  // The web view closes with its browser process before either report.
  latest_webview->closed();
  const auto failed = [handler, sender] {
    handler->get()->Invoke(
        sender.get(),
        make<process_failed_args>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED).get());
  };
  const auto exited = [environment] {
    if (browser_exits_due > 0) --browser_exits_due;
    if (environment) environment->browser_exited();
  };
  if (order == exit_order::failed_first) {
    failed();
    answer_later(exited);
  } else {
    exited();
    answer_later(failed);
  }
  return true;
}

resource_request_outcome web_resource_requested(const std::wstring& uri,
                                                COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                request_source source) {
  resource_request_outcome outcome;
  if (latest_webview == nullptr || !latest_webview->WebResourceRequested_ ||
      !latest_webview->filtered(uri, context, source)) {
    return outcome;
  }
  const auto args = make<web_resource_args>(uri, context);
  raise(latest_webview->WebResourceRequested_, args);
  outcome.handled = true;
  if (args->response_) outcome.answer = args->response_->answer_;
  outcome.deferred = args->deferred_;
  return outcome;
}

bool web_message_received(const std::wstring& source, const std::wstring& message, bool as_json) {
  if (latest_webview == nullptr || !latest_webview->WebMessageReceived_) return false;
  raise(latest_webview->WebMessageReceived_, make<web_message_args>(source, message, as_json));
  return true;
}

bool contains_fullscreen_element_changed(bool contains) {
  if (latest_webview == nullptr || !latest_webview->ContainsFullScreenElementChanged_) return false;
  latest_webview->contains_fullscreen_element_ = contains ? TRUE : FALSE;
  ref<ICoreWebView2> sender(latest_webview);
  latest_webview->ContainsFullScreenElementChanged_->get()->Invoke(sender.get(), nullptr);
  return true;
}

std::optional<bool> accelerator_key_pressed(const key_event& key) {
  if (latest_controller == nullptr || !latest_controller->AcceleratorKeyPressed_) {
    return std::nullopt;
  }
  const auto args = make<accelerator_key_args>(key);
  ref<ICoreWebView2Controller> sender(latest_controller);
  latest_controller->AcceleratorKeyPressed_->get()->Invoke(sender.get(), args.get());
  return args->handled_ != FALSE;
}

std::optional<COREWEBVIEW2_PERMISSION_STATE> permission_requested(
    const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind) {
  if (latest_webview == nullptr || !latest_webview->PermissionRequested_) return std::nullopt;
  const auto args = make<permission_requested_args>(uri, kind);
  raise(latest_webview->PermissionRequested_, args);
  return args->state_;
}

bool content_loading(const std::wstring& uri, UINT64 id) {
  if (latest_webview == nullptr) return false;
  latest_webview->source_ = uri;
  if (!latest_webview->ContentLoading_) return false;
  raise(latest_webview->ContentLoading_, make<content_loading_args>(id));
  return true;
}

bool stand_in_webview::starting(const std::wstring& target, UINT64 id) {
  if (!NavigationStarting_) return false;
  const auto args = make<navigation_starting_args>(target, id);
  raise(NavigationStarting_, args);
  if (args->cancel_ == FALSE) return false;
  completed(target, id, false);
  return true;
}

void stand_in_webview::completed(const std::wstring& target, UINT64 id, bool success) {
  if (closed_) return;
  if (success) source_ = target;
  if (!NavigationCompleted_) return;
  raise(NavigationCompleted_,
        make<navigation_completed_args>(id, success,
                                        success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                                : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
                                        success ? 200 : 0));
}

void stand_in_webview::leave_question(std::function<void(bool leave)> then) {
  if (closed_ || !ScriptDialogOpening_) {
    then(true);  // the runtime's own question is not played: the page is left
    return;
  }
  const auto args =
      make<script_dialog_args>(COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, L"", L"", source_);
  args->completed_ = std::move(then);
  raise(ScriptDialogOpening_, args);
  // Without a deferral the answer is what the handler left on the arguments.
  if (!args->answer_ && args->completed_) args->completed_(args->accepted_);
}

std::shared_ptr<const dialog_answer> script_dialog_opening(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                           const std::wstring& message,
                                                           const std::wstring& default_text,
                                                           const std::optional<std::wstring>& uri) {
  if (latest_webview == nullptr || !latest_webview->ScriptDialogOpening_) return nullptr;
  const auto args =
      make<script_dialog_args>(kind, message, default_text, uri.value_or(latest_webview->source_));
  raise(latest_webview->ScriptDialogOpening_, args);
  return args->answer_ ? args->answer_ : std::make_shared<dialog_answer>();
}

bool user_zoomed(double factor) {
  return latest_controller != nullptr && latest_controller->zoomed(factor);
}

}  // namespace qelto::stand_in

// The loader's two exports, as the adapter asks for them by name.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* given,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace qelto::stand_in;
  if (handler == nullptr) return E_POINTER;
  if (the_options.version == nullptr) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  environment_record environment;
  environment.default_browser_folder = browser_folder == nullptr;
  environment.data_folder = data_folder != nullptr ? data_folder : L"";
  record_options(given, environment);
  if (browser_exits_due > 0) {
    environment.result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);  // the old one is still going
  } else if (the_options.failing_environments != 0) {
    environment.result = the_options.environment_failure;
    if (the_options.failing_environments > 0) --the_options.failing_environments;
  }
  const HRESULT result = environment.result;
  the_record.environments.push_back(std::move(environment));
  const auto answer =
      std::make_shared<kept<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>>(
          handler, "environment completion handler");
  answer_later([answer, result] {
    if (FAILED(result)) {
      answer->get()->Invoke(result, nullptr);
      return;
    }
    const auto created = make<stand_in_environment>();
    answer->get()->Invoke(S_OK, created.get());
  });
  return S_OK;
}

// clang-format 14 and 19 indent the wrapped name differently: kept as it is.
// clang-format off
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  // clang-format on
  using namespace qelto::stand_in;
  if (the_options.version == nullptr) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = co_task_copy(the_options.version);
  return S_OK;
}
