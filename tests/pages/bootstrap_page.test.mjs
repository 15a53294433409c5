// The bootstrap page's behaviour in a real engine: headless Chromium loads the brand template,
// filled with a loopback start address, from one local server, which also answers the page's
// probe path the way the shell does (it asks the start address, another local server, itself).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch_chromium } from '../web/lib/chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const web_dir = process.env.QELTO_WEB_DIR ?? join(here, '..', '..', 'web');
const template = readFileSync(join(web_dir, 'index.template.html'), 'utf8');

// The build's fill is plain substitution of these three placeholders; the start address here is
// a loopback http address, which the build's own check would refuse for a real brand.
function fill(start) {
  return template.replaceAll('@NAME@', 'Ostrel').replaceAll('@ACCENT@', '#1c1917')
    .replaceAll('@START@', start);
}

const time_limit = { timeout: 30000 };

function listen(handler) {
  return new Promise((resolve) => {
    const server = http.createServer(handler);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}
const address_of = (server) => `http://127.0.0.1:${server.address().port}/`;

// The hosted application's stand-in: answers, refuses or holds each request as told, and
// records every request it sees.
class app_server {
  constructor({ hardened = true } = {}) {
    this.hardened = hardened;
    this.requests = [];
    this.held = [];
    this.answer = { status: 200 };
    this.drop_next = 0;  // requests whose connection is closed without an answer
  }
  async start() {
    this.server = await listen((request, response) => {
      if (request.url !== '/') {  // the engine's own requests, such as /favicon.ico
        response.writeHead(404);
        response.end();
        return;
      }
      const seen = { mode: request.headers['sec-fetch-mode'], url: request.url,
                     conditional: 'if-none-match' in request.headers ||
                                  'if-modified-since' in request.headers };
      this.requests.push(seen);
      if (this.drop_next > 0) {
        this.drop_next -= 1;
        request.socket.destroy();
        return;
      }
      if (this.answer.hold) {
        this.held.push(response);
        return;
      }
      app_server.reply(response, this.answer.status, this.hardened);
    });
    this.address = address_of(this.server);
    return this;
  }
  static reply(response, status, hardened = true) {
    // Long cache lifetimes: a probe must still reach the network. A hardening header that made
    // the engine refuse a cross-origin probe: the page no longer fetches the start address.
    response.writeHead(status, { 'Content-Type': 'text/html', 'Cache-Control': 'public, max-age=31536000',
                                 'ETag': '"app-1"', 'Last-Modified': 'Mon, 01 Jan 2024 00:00:00 GMT',
                                 ...(hardened ? { 'Cross-Origin-Resource-Policy': 'same-origin' } : {}) });
    response.end(`<!doctype html><title>app</title><p id="app">status ${status}</p>`);
  }
  release(status = 200) {
    this.answer = { status };
    for (const response of this.held.splice(0)) app_server.reply(response, status, this.hardened);
  }
  // The probe stand-in's own requests: a browser's carry a fetch mode.
  probes() { return this.requests.filter((r) => r.mode === undefined); }
  navigations() { return this.requests.filter((r) => r.mode === 'navigate'); }
  close() {
    for (const response of this.held.splice(0)) response.destroy();
    this.server.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

// The shell's side of the probe path: any HTTP answer of the start address (redirects not
// followed) is 204, anything else 503; at most 10 s.
function ask_start_address(start) {
  return new Promise((resolve) => {
    const request = http.get(start, { headers: { 'Cache-Control': 'no-cache', 'Pragma': 'no-cache' } },
      (answer) => { answer.destroy(); resolve(204); });
    request.setTimeout(10000, () => request.destroy());
    request.on('error', () => resolve(503));
  });
}

// Serves the filled page at /p/<start address>/index.html, its probe path beside it (the page
// asks the relative address "probe"), and a plain /before page. Each ask of a probe path is
// recorded.
let page_server;
let browser;
const probe_asks = [];
before(async () => {
  page_server = await listen(async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const parts = url.pathname.split('/');
    if (parts[1] === 'p' && parts[3] === 'index.html') {
      response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
      response.end(fill(decodeURIComponent(parts[2])));
    } else if (parts[1] === 'p' && parts[3] === 'probe') {
      probe_asks.push({ mode: request.headers['sec-fetch-mode'],
                        conditional: 'if-none-match' in request.headers });
      const status = await ask_start_address(decodeURIComponent(parts[2]));
      // Cache lifetimes that the page's "no-store" must override.
      response.writeHead(status, { 'Cache-Control': 'public, max-age=31536000', 'ETag': '"probe"' });
      response.end();
    } else {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><title>before</title><p>before</p>');
    }
  });
  browser = await launch_chromium();
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => page_server?.close(resolve));
});

const bootstrap_address = (start) =>
  `${address_of(page_server)}p/${encodeURIComponent(start)}/index.html`;

async function until(condition, what, limit_ms = 10000) {
  const deadline = Date.now() + limit_ms;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 400));

async function with_page(body) {
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await body(page, context);
  } finally {
    await context.close();
  }
}

async function offline_screen_shown(page) {
  return page.evaluate(() => !document.getElementById('off').hidden);
}

for (const status of [200, 404, 503]) {
  test(`an answer with status ${status} replaces the page with the start address`, time_limit, async () => {
    const app = await new app_server().start();
    app.answer = { status };
    try {
      await with_page(async (page) => {
        await page.goto(`${address_of(page_server)}before`);
        await page.goto(bootstrap_address(app.address));
        await page.waitForURL(app.address);
        assert.equal(await page.textContent('#app'), `status ${status}`);
        assert.equal(app.probes().length, 1);
        assert.equal(app.navigations().length, 1);
        // location.replace: the bootstrap page is not in the history.
        await page.goBack();
        assert.equal(page.url(), `${address_of(page_server)}before`);
      });
    } finally {
      await app.close();
    }
  });
}

test('a refused connection shows the offline screen with its icon and texts', time_limit, async () => {
  const closed = await new app_server().start();
  const refused_address = closed.address;
  await closed.close();
  await with_page(async (page) => {
    await page.goto(bootstrap_address(refused_address));
    await page.waitForSelector('#off:not([hidden])');
    assert.equal(await page.textContent('h1'), "Can't reach Ostrel");
    assert.equal(await page.textContent('main p'),
                 "Check your internet connection. It will open again as soon as you're back online.");
    assert.equal(await page.textContent('#retry'), 'Try again');
    assert.equal(await page.getAttribute('main svg path', 'd'),
                 'M2 8.8a15 15 0 0 1 20 0M5 12.4a10 10 0 0 1 14 0M8.5 15.9a5 5 0 0 1 7 0M12 19.5h.01M3 3l18 18');
    const icon = await page.$eval('main svg', (svg) => {
      const style = getComputedStyle(svg);
      const box = svg.getBoundingClientRect();
      return { stroke: style.stroke, width: box.width, height: box.height };
    });
    assert.deepEqual(icon, { stroke: 'rgb(28, 25, 23)', width: 40, height: 40 });
    assert.equal(await page.title(), 'Ostrel');
  });
});

test('"Try again" starts exactly one probe while one is pending', time_limit, async () => {
  const app = await new app_server().start();
  app.drop_next = 1;  // the first probe fails: offline screen
  try {
    await with_page(async (page) => {
      await page.goto(bootstrap_address(app.address));
      await page.waitForSelector('#off:not([hidden])');
      assert.equal(app.probes().length, 1);
      app.answer = { hold: true };
      for (let i = 0; i < 4; i += 1) await page.click('#retry');
      await until(() => app.probes().length >= 2, 'the retry probe');
      await settle();
      assert.equal(app.probes().length, 2, 'clicks during a pending probe started another');
      assert.ok(await offline_screen_shown(page), 'the offline screen stays during a retry');
      app.release(200);
      await page.waitForURL(app.address);
      assert.equal(app.probes().length, 2);
    });
  } finally {
    await app.close();
  }
});

test('an "online" event starts a probe without a click', time_limit, async () => {
  const app = await new app_server().start();
  app.drop_next = 1;
  try {
    await with_page(async (page, context) => {
      await page.goto(bootstrap_address(app.address));
      await page.waitForSelector('#off:not([hidden])');
      assert.equal(app.probes().length, 1);
      await settle();
      assert.equal(app.probes().length, 1, 'no probe without a trigger before the periodic retry');
      // The engine's own connectivity change raises the "online" event.
      await context.setOffline(true);
      await context.setOffline(false);
      await page.waitForURL(app.address);
      assert.equal(app.probes().length, 2);
    });
  } finally {
    await app.close();
  }
});

test('an "online" event during the first probe is ignored', time_limit, async () => {
  const app = await new app_server().start();
  app.answer = { hold: true };
  try {
    await with_page(async (page) => {
      await page.goto(bootstrap_address(app.address));
      await until(() => app.probes().length === 1, 'the first probe');
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await settle();
      assert.equal(app.probes().length, 1);
      assert.equal(await offline_screen_shown(page), false);
      app.release(200);
      await page.waitForURL(app.address);
      assert.equal(app.probes().length, 1);
    });
  } finally {
    await app.close();
  }
});

test('every probe is asked afresh, past a cached copy, and reaches the start address', time_limit, async () => {
  const app = await new app_server().start();
  try {
    await with_page(async (page) => {
      // Put the start address in the HTTP cache with a long lifetime.
      await page.goto(app.address);
      assert.equal(app.requests.length, 1);
      const asked_before = probe_asks.length;
      for (let round = 1; round <= 3; round += 1) {
        await page.goto(bootstrap_address(app.address));
        await page.waitForURL(app.address);
        await until(() => app.probes().length === round, `probe ${round}`);
      }
      const asks = probe_asks.slice(asked_before);
      assert.equal(asks.length, 3);
      // A same-origin fetch of the page's own probe path, never revalidated from a cache.
      for (const ask of asks) assert.deepEqual(ask, { mode: 'cors', conditional: false });
      for (const probe of app.probes()) assert.equal(probe.conditional, false);
    });
  } finally {
    await app.close();
  }
});

test('a shell that does not answer the probe path: the page asks the start address itself', time_limit, async () => {
  // The page table's answer for a path it does not know: the bootstrap page, 200.
  const not_a_probe = (route) => route.fulfill({ status: 200, body: 'not a probe' });
  const plain = await new app_server({ hardened: false }).start();
  const hardened = await new app_server().start();
  try {
    await with_page(async (page) => {
      await page.route('**/probe', not_a_probe);
      await page.goto(bootstrap_address(plain.address));
      await page.waitForURL(plain.address);
      assert.equal(plain.requests.filter((r) => r.mode === 'no-cors').length, 1);
      assert.equal(plain.navigations().length, 1);
    });
    // What the page did before it asked the shell: the engine refuses the answer of a server
    // that sends Cross-Origin-Resource-Policy, and the offline screen shows for a server that is up.
    await with_page(async (page) => {
      await page.route('**/probe', not_a_probe);
      await page.goto(bootstrap_address(hardened.address));
      await page.waitForSelector('#off:not([hidden])');
      assert.equal(hardened.requests.filter((r) => r.mode === 'no-cors').length, 1);
      assert.equal(hardened.navigations().length, 0);
    });
  } finally {
    await plain.close();
    await hardened.close();
  }
});

// The page's timers run on a paused fake clock (the network stays real): the clock is installed
// and paused before the page loads, so the page starts paused and each step below moves its time
// exactly. The blank page's clock runs between the two calls: a pause a minute ahead is still
// ahead of it however slow the machine is (the page loaded after starts at that time, unmoved).
async function with_paused_clock_page(address, body) {
  await with_page(async (page, context) => {
    const installed = Date.now();
    await page.clock.install({ time: installed });
    await page.clock.pauseAt(installed + 60000);
    await page.goto(address);
    await body(page, context);
  });
}

test('a probe that hangs is given up after 10 s: offline screen, then "Try again" works', time_limit, async () => {
  const app = await new app_server().start();
  app.answer = { hold: true };
  try {
    await with_paused_clock_page(bootstrap_address(app.address), async (page) => {
      await until(() => app.probes().length === 1, 'the first probe');
      await page.clock.runFor(8500);
      await settle();
      assert.equal(await offline_screen_shown(page), false, 'given up before 10 s');
      await page.clock.runFor(2000);
      await page.waitForSelector('#off:not([hidden])');
      assert.equal(page.url(), bootstrap_address(app.address));
      // The aborted probe no longer counts as pending: a click probes again.
      app.answer = { status: 200 };
      await page.click('#retry');
      await page.waitForURL(app.address);
      assert.equal(app.probes().length, 2);
    });
  } finally {
    await app.close();
  }
});

test('the offline screen probes again by itself every 15 s, one probe at a time', time_limit, async () => {
  const app = await new app_server().start();
  app.drop_next = 2;  // the first probe and the first periodic one fail
  try {
    await with_paused_clock_page(bootstrap_address(app.address), async (page) => {
      await page.waitForSelector('#off:not([hidden])');
      assert.equal(app.probes().length, 1);
      await page.clock.runFor(13000);
      await settle();
      assert.equal(app.probes().length, 1, 'probed again before 15 s');
      await page.clock.runFor(2500);
      await until(() => app.probes().length === 2, 'the first periodic probe');
      await settle();
      assert.ok(await offline_screen_shown(page));
      // A periodic probe that hangs: the next tick finds it pending and starts nothing.
      app.answer = { hold: true };
      await page.clock.runFor(15000);
      await until(() => app.probes().length === 3, 'the second periodic probe');
      await page.clock.runFor(8000);  // 23 s after the tick of 15 s: the held probe is pending
      await settle();
      assert.equal(app.probes().length, 3, 'a tick started a second probe while one was pending');
      app.release(200);
      await page.waitForURL(app.address);
      assert.equal(app.probes().length, 3);
    });
  } finally {
    await app.close();
  }
});
