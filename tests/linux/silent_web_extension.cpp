// A web-process extension that loads and does nothing: it stands for a broken extension in the
// window test that shows what the window does when no top-level request is ever reported.
#include <webkit/webkit-web-process-extension.h>

extern "C" __attribute__((visibility("default"))) void webkit_web_process_extension_initialize(
    WebKitWebProcessExtension*) {}
