// The link-click script and the page bridge helper in a real engine (headless Chromium), with
// stand-in transports that record what the page sends to the shell.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';

import { launch_chromium } from '../web/lib/chromium.mjs';

const script = (name) => readFileSync(new URL(`../../src/policy/${name}`, import.meta.url), 'utf8');
const page_bridge_js = script('page_bridge.js');
const link_click_js = script('link_click.js');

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

// Every click ends at a listener of the page's own, registered after the link-click script: it
// records whether the click was prevented, then prevents it so that the test page stays.
pages.set('/links', `<!doctype html><body>
<a id="blank" href="/next?q=1#h" target="_blank">blank</a>
<a id="blank_upper" href="https://example.com/" target="_BLANK">upper</a>
<a id="plain" href="https://example.com/plain">plain</a>
<a id="no_href" target="_blank">no href</a>
<a id="empty_href" href="" target="_blank">empty href</a>
<a id="mail" href="mailto:till@example.com" target="_blank">mail</a>
<a id="tel" href="tel:+15550100" target="_blank">tel</a>
<a id="https_upper" href="HTTPS://EXAMPLE.com/A" target="_blank">upper scheme</a>
<a id="ftp" href="ftp://example.com/f" target="_blank">ftp</a>
<a id="js" href="javascript:void(0)" target="_blank">js</a>
<a id="file" href="file:///etc/hosts" target="_blank">file</a>
<a id="data" href="data:text/plain,x" target="_blank">data</a>
<a id="prevented" href="https://example.com/p" target="_blank">prevented by the page</a>
<a id="outer" href="https://example.com/outer" target="_blank"><b id="inner_b">b</b></a>
<abbr id="abbr" href="https://example.com/abbr" target="_blank">abbr</abbr>
<svg><a id="svg_link" href="/svg" target="_blank"><text id="svg_text" y="10">svg</text></a></svg>
<div id="host"></div>
<script>
  window.__clicks = [];
  document.getElementById('prevented').addEventListener('click', (e) => e.preventDefault());
  // An inner element named A without an address, inside a link: the first A decides.
  const nested = document.createElement('a');
  nested.id = 'nested_no_href';
  nested.textContent = 'nested';
  document.getElementById('outer').appendChild(nested);
  const root = document.getElementById('host').attachShadow({ mode: 'open' });
  root.innerHTML = '<a href="https://example.com/shadow" target="_blank"><span id="in_shadow">s</span></a>';
  window.__shadow_span = root.getElementById('in_shadow');
  window.addEventListener('click', (e) => {
    window.__clicks.push(e.defaultPrevented);
    e.preventDefault();
  });
</script></body>`);

// Dispatches a synthetic click on the element with the given id (or the shadow root's span) and
// reports whether the link-click script prevented it and the calls the page sent.
async function click(page, id, options = {}) {
  return page.evaluate(async ([id, options]) => {
    window.__sent.length = 0;
    window.__clicks.length = 0;
    const target = id === 'in_shadow' ? window.__shadow_span : document.getElementById(id);
    target.dispatchEvent(new MouseEvent('click', {
      bubbles: true, cancelable: true, composed: true, button: 0, ...options }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    return { prevented: window.__clicks[0], sent: window.__sent.map((t) => JSON.parse(t)) };
  }, [id, options]);
}

describe('link-click script', () => {
  let session;
  before(async () => {
    session = await open('/links', [fake_webview2, page_bridge_js, link_click_js]);
  });
  after(() => session.context.close());

  test('takes new-tab clicks to the four protocols and sends the resolved address', async () => {
    const cases = [
      ['blank', {}, `${origin}/next?q=1#h`],
      ['blank_upper', { ctrlKey: true }, 'https://example.com/'],
      ['plain', { shiftKey: true }, 'https://example.com/plain'],
      ['plain', { ctrlKey: true, shiftKey: true }, 'https://example.com/plain'],
      ['empty_href', {}, `${origin}/links`],
      ['mail', {}, 'mailto:till@example.com'],
      ['tel', {}, 'tel:+15550100'],
      ['https_upper', {}, 'https://example.com/A'],
      ['in_shadow', {}, 'https://example.com/shadow'],
      ['inner_b', {}, 'https://example.com/outer'],
      ['svg_text', {}, `${origin}/svg`],
    ];
    for (const [id, options, url] of cases) {
      const result = await click(session.page, id, options);
      assert.equal(result.prevented, true, id);
      assert.equal(result.sent.length, 1, id);
      const [call] = result.sent;
      assert.equal(typeof call.id, 'number', id);
      assert.deepEqual({ cmd: call.cmd, args: call.args },
                       { cmd: 'opener.open_url', args: { url } }, id);
    }
  });

  test('leaves every other click to the web view', async () => {
    const cases = [
      ['blank', { button: 1 }],
      ['blank', { button: 2 }],
      ['blank', { metaKey: true }],
      ['blank', { altKey: true }],
      ['plain', { ctrlKey: true, altKey: true }],
      ['blank_upper', {}],
      ['plain', {}],
      ['no_href', {}],
      ['no_href', { ctrlKey: true }],
      ['nested_no_href', {}],
      ['abbr', {}],
      ['ftp', {}],
      ['js', {}],
      ['file', {}],
      ['data', { ctrlKey: true }],
    ];
    for (const [id, options] of cases) {
      const result = await click(session.page, id, options);
      assert.deepEqual(result, { prevented: false, sent: [] }, `${id} ${JSON.stringify(options)}`);
    }
  });

  test('ignores a click the page has already prevented', async () => {
    const result = await click(session.page, 'prevented');
    assert.deepEqual(result.sent, []);
  });

  test('a real mouse click with Ctrl held is taken and no tab opens', async () => {
    let popups = 0;
    session.context.on('page', () => popups++);
    await session.page.evaluate(() => { window.__sent.length = 0; });
    await session.page.click('#plain', { modifiers: ['Control'] });
    await session.page.waitForFunction(() => window.__sent.length === 1);
    const [call] = await session.page.evaluate(() => window.__sent.map((t) => JSON.parse(t)));
    assert.deepEqual(call.args, { url: 'https://example.com/plain' });
    assert.equal(popups, 0);
  });

  test('a refused call opens nothing and shows no unhandled rejection', async () => {
    const { page } = session;
    await page.evaluate(() => {
      window.__unhandled.length = 0;
      window.__answer = (call) => ({ id: call.id, ok: false,
                                     error: 'Command opener.open_url not allowed by ACL' });
    });
    const result = await click(page, 'blank');
    assert.equal(result.prevented, true);
    await page.waitForTimeout(50);
    assert.deepEqual(await page.evaluate(() => window.__unhandled), []);
    assert.deepEqual(session.errors, []);
    await page.evaluate(() => { delete window.__answer; });
  });
});

pages.set('/framed', `<!doctype html><body>
<iframe id="frame" srcdoc='<a id="blank" href="https://example.com/f" target="_blank">x</a>
  <script>window.__clicks = [];
  window.addEventListener("click", (e) => { window.__clicks.push(e.defaultPrevented); e.preventDefault(); });
  </script>'></iframe></body>`);

test('the link-click script does nothing inside a frame', async () => {
  const session = await open('/framed', [fake_webview2, page_bridge_js, link_click_js]);
  try {
    const frame = session.page.frames().find((f) => f !== session.page.mainFrame());
    await frame.waitForFunction(() => Array.isArray(window.__clicks));
    const result = await click(frame, 'blank');
    assert.deepEqual(result, { prevented: false, sent: [] });
  } finally {
    await session.context.close();
  }
});

pages.set('/no_bridge', `<!doctype html><body>
<a id="blank" href="https://example.com/" target="_blank">x</a>
<script>window.__sent = []; window.__clicks = [];
window.addEventListener('click', (e) => { window.__clicks.push(e.defaultPrevented); e.preventDefault(); });
</script></body>`);

test('without a bridge transport nothing is defined and clicks are left alone', async () => {
  const session = await open('/no_bridge', [page_bridge_js, link_click_js]);
  try {
    assert.equal(await session.page.evaluate(() => '__qelto_invoke' in window), false);
    assert.deepEqual(await click(session.page, 'blank'), { prevented: false, sent: [] });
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
