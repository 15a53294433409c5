// Page side of the shell's page bridge: window.__qelto_invoke(cmd, args) sends one call to the
// shell and returns a promise of its answer. Installed at document start, before page scripts.
// Messages: {"id", "cmd", "args"} out; {"id", "ok", "value" | "error"} back.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__qelto_invoke')) return;

  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const pending = new Map();
  let next_id = 1;

  // Turns an answer (its text, or the object already parsed) into the call's outcome.
  const settle = (answer, resolve, reject) => {
    let parsed = answer;
    if (typeof parsed === 'string') {
      try {
        parsed = parse(parsed);
      } catch {
        reject(new Error('malformed bridge answer'));
        return;
      }
    }
    if (parsed !== null && typeof parsed === 'object' && parsed.ok === true) {
      resolve(parsed.value);
    } else {
      const error = parsed !== null && typeof parsed === 'object' ? parsed.error : undefined;
      reject(new Error(typeof error === 'string' ? error : 'malformed bridge answer'));
    }
  };

  let send = null;
  const webkit_handler = window.webkit?.messageHandlers?.qelto_bridge;
  const webview = window.chrome?.webview;
  if (webkit_handler && typeof webkit_handler.postMessage === 'function') {
    // WebKitGTK: postMessage returns a promise of the shell's reply, the answer text.
    const post = webkit_handler.postMessage.bind(webkit_handler);
    send = (id, text, resolve, reject) => {
      Promise.resolve(post(text)).then(
          (answer) => settle(answer, resolve, reject),
          (failure) => reject(new Error(String(failure?.message ?? failure))));
    };
  } else if (webview && typeof webview.postMessage === 'function' &&
             typeof webview.addEventListener === 'function') {
    // WebView2: the shell posts the answer back; it is matched to its call by id.
    const post = webview.postMessage.bind(webview);
    webview.addEventListener('message', (event) => {
      let answer = event.data;
      if (typeof answer === 'string') {
        try {
          answer = parse(answer);
        } catch {
          return;
        }
      }
      if (answer === null || typeof answer !== 'object') return;
      const call = pending.get(answer.id);
      if (!call) return;
      pending.delete(answer.id);
      settle(answer, call.resolve, call.reject);
    });
    send = (id, text, resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        post(text);
      } catch (failure) {
        pending.delete(id);
        throw failure;
      }
    };
  }
  if (send === null) return;  // not inside the shell: no bridge

  const invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
    const id = next_id++;
    send(id, stringify({ id, cmd: String(cmd), args }), resolve, reject);
  });
  Object.defineProperty(window, '__qelto_invoke', {
    value: Object.freeze(invoke),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
