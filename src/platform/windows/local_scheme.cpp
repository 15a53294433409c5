// The local origin: requests under the local page host are answered from the page table, and
// the bootstrap page's probe after a check of the start address (start_probe.cpp).
#include "src/platform/windows/webview2_core.hpp"

#include <shlwapi.h>

namespace qelto::platform::windows {

com_ptr<ICoreWebView2WebResourceResponse> page_response(ICoreWebView2Environment& environment,
                                                        const local_answer& answer) {
  com_ptr<IStream> body = com_ptr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
  com_ptr<ICoreWebView2WebResourceResponse> response;
  environment.CreateWebResourceResponse(body.get(), answer.status, to_wide(answer.reason).c_str(),
                                        to_wide(answer.headers).c_str(), response.put());
  return response;
}

void webview_core::attach_local_scheme() {
  ICoreWebView2& view = *live_.view.get();
  const std::weak_ptr<webview_core> weak = weak_from_this();
  // Requests under the local page host are answered here: the probe after a check of the start
  // address (later, through the event's deferral), everything else from the page table within
  // the event.
  // Every source's requests (frames of other origins, shared and service workers included)
  // where the runtime can filter by source; the old call misses some, which then go to the
  // network, where the local host is loopback.
  const auto view22 = live_.view.query<ICoreWebView2_22>(IID_ICoreWebView2_22);
  for (const std::string& filter : local_request_filters()) {
    if (view22) {
      view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          to_wide(filter).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    } else {
      view.AddWebResourceRequestedFilter(to_wide(filter).c_str(),
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
  }
  add_handler(live_.view, &ICoreWebView2::add_WebResourceRequested,
              &ICoreWebView2::remove_WebResourceRequested,
              make_callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebResourceRequestedEventArgs*>(
                  IID_ICoreWebView2WebResourceRequestedEventHandler,
                  [weak, environment = live_.environment, table = settings_.pages](
                      ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    com_ptr<ICoreWebView2WebResourceRequest> request;
                    args->get_Request(request.put());
                    if (!request || table == nullptr) return S_OK;
                    wchar_t* uri = nullptr;
                    request->get_Uri(&uri);
                    const std::string address = take_co_task_string(uri);
                    if (is_start_probe_address(address, "https")) {
                      if (const auto core = weak.lock()) core->answer_start_probe(*sender, *args);
                      return S_OK;
                    }
                    if (!is_local_request(address)) return S_OK;  // the network answers it
                    const auto response =
                        page_response(*environment.get(), answer_local_request(*table, address));
                    args->put_Response(response.get());
                    return S_OK;
                  }));
}

}  // namespace qelto::platform::windows
