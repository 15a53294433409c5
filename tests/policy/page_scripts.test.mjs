// The page bridge helper in a real engine (headless Chromium), with
// stand-in transports that record what the page sends to the shell.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';

import { launch_chromium } from '../web/lib/chromium.mjs';

const script = (name) => readFileSync(new URL(`../../src/policy/${name}`, import.meta.url), 'utf8');
const page_bridge_js = script('page_bridge.js');

// WebView2's window.chrome.webview: records each call text and posts the answer back by message,
// as the shell does. window.__answer(call) decides the answer (default: ok, value null).
const fake_webview2 = `
  window.__sent = [];
  window.__unhandled = [];
  window.addEventListener('unhandledrejection', (e) => window.__unhandled.push(String(e.reason)));
  {
    const listeners = [];
    window.__deliver = (data) => listeners.forEach((l) => l({ data }));
    window.chrome = { webview: {
      postMessage(text) {
        window.__sent.push(text);
        const call = JSON.parse(text);
        const answer = window.__answer ? window.__answer(call) : { id: call.id, ok: true, value: null };
        if (answer !== undefined) setTimeout(() => window.__deliver(answer), 0);
      },
      addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    } };
  }`;

// WebKitGTK's script message handler: postMessage returns a promise of the reply text.
const fake_webkit = `
  window.__sent = [];
  window.webkit = { messageHandlers: { qelto_bridge: {
    postMessage(text) {
      window.__sent.push(text);
      const call = JSON.parse(text);
      return Promise.resolve(JSON.stringify(window.__answer ? window.__answer(call)
                                                            : { id: call.id, ok: true, value: 7 }));
    },
  } } };`;

let browser;
let server;
let origin;
const pages = new Map();

before(async () => {
  server = createServer((request, response) => {
    const body = pages.get(new URL(request.url, 'http://x').pathname);
    response.writeHead(body === undefined ? 404 : 200, { 'content-type': 'text/html' });
    response.end(body ?? 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launch_chromium();
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => server.close(resolve));
});

async function open(path, init_scripts) {
  const context = await browser.newContext();
  for (const text of init_scripts) await context.addInitScript(text);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(origin + path);
  return { page, context, errors };
}

pages.set('/no_bridge', '<!doctype html><body></body>');

test('without a bridge transport nothing is defined', async () => {
  const session = await open('/no_bridge', [page_bridge_js]);
  try {
    assert.equal(await session.page.evaluate(() => '__qelto_invoke' in window), false);
  } finally {
    await session.context.close();
  }
});

pages.set('/blank', '<!doctype html><body></body>');

describe('page bridge helper', () => {
  test('over WebView2: answers matched by id, refusals rejected as Errors', async () => {
    const session = await open('/blank', [fake_webview2, page_bridge_js]);
    try {
      const outcome = await session.page.evaluate(async () => {
        window.__answer = () => undefined;  // hold every answer
        const first = window.__qelto_invoke('opener.open_url', { url: 'https://example.com/' });
        const second = window.__qelto_invoke('app.version');
        const [call_1, call_2] = window.__sent.map((t) => JSON.parse(t));
        // Answers arrive in the other order, as text and as an object, among foreign messages.
        window.__deliver('not json');
        window.__deliver({ id: 999, ok: true, value: 'someone else' });
        window.__deliver(JSON.stringify(
            { id: call_2.id, ok: false, error: 'Command app.version not allowed by ACL' }));
        window.__deliver({ id: call_1.id, ok: true, value: { opened: true } });
        const settled = await Promise.allSettled([first, second]);
        return {
          calls: [call_1, call_2],
          first: settled[0],
          second_is_error: settled[1].reason instanceof Error,
          second_message: settled[1].reason?.message,
        };
      });
      const [call_1, call_2] = outcome.calls;
      assert.deepEqual(call_1, { id: call_1.id, cmd: 'opener.open_url',
                                 args: { url: 'https://example.com/' } });
      assert.deepEqual(call_2, { id: call_2.id, cmd: 'app.version', args: {} });
      assert.notEqual(call_1.id, call_2.id);
      assert.deepEqual(outcome.first, { status: 'fulfilled', value: { opened: true } });
      assert.equal(outcome.second_is_error, true);
      assert.equal(outcome.second_message, 'Command app.version not allowed by ACL');
    } finally {
      await session.context.close();
    }
  });

  test('over WebKitGTK: the reply text settles the call', async () => {
    const session = await open('/blank', [fake_webkit, page_bridge_js]);
    try {
      const outcome = await session.page.evaluate(async () => {
        const granted = await window.__qelto_invoke('opener.open_url', { url: 'tel:1' });
        window.__answer = (call) => ({ id: call.id, ok: false, error: 'Command x not found' });
        const refused = await window.__qelto_invoke('x').catch((e) => [e instanceof Error, e.message]);
        return { granted, refused, sent: window.__sent.map((t) => JSON.parse(t)) };
      });
      assert.equal(outcome.granted, 7);
      assert.deepEqual(outcome.refused, [true, 'Command x not found']);
      assert.deepEqual(outcome.sent.map((c) => c.cmd), ['opener.open_url', 'x']);
    } finally {
      await session.context.close();
    }
  });

  test('invoke is frozen, non-enumerable and cannot be replaced', async () => {
    const session = await open('/blank', [fake_webview2, page_bridge_js]);
    try {
      const outcome = await session.page.evaluate(() => {
        const original = window.__qelto_invoke;
        const descriptor = Object.getOwnPropertyDescriptor(window, '__qelto_invoke');
        window.__qelto_invoke = () => 'replaced';
        let redefined = true;
        try {
          Object.defineProperty(window, '__qelto_invoke', { value: () => 'replaced' });
        } catch {
          redefined = false;
        }
        return {
          enumerable: descriptor.enumerable,
          writable: descriptor.writable,
          configurable: descriptor.configurable,
          frozen: Object.isFrozen(original),
          listed: Object.keys(window).includes('__qelto_invoke'),
          unchanged: window.__qelto_invoke === original,
          redefined,
        };
      });
      assert.deepEqual(outcome, { enumerable: false, writable: false, configurable: false,
                                  frozen: true, listed: false, unchanged: true, redefined: false });
    } finally {
      await session.context.close();
    }
  });
});
