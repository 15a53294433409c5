// qelto-inspect policy, run as a brand builder would: one JSON line per address.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

const binary = process.env.QELTO_INSPECT;

function inspect(args, input) {
  const run = spawnSync(binary, ['policy', ...args], { input: input ?? '', encoding: 'utf8' });
  return { status: run.status, lines: run.stdout.split('\n').filter((l) => l !== ''),
           stderr: run.stderr };
}

const start = 'https://www.ostrelpos.com';

test('one line per address with the deciding rule and what each hook does', () => {
  const rows = [
    ['https://www.ostrelpos.com/x', 'https://www.ostrelpos.com/x', true, 'start-origin', 'none'],
    ['qelto://qelto.localhost/index.html', 'qelto://qelto.localhost/index.html', true,
     'local-scheme', 'none'],
    ['https://qelto.localhost/', 'https://qelto.localhost/', true, 'local-host', 'none'],
    ['https://APP.ostrelpos.com:8443', 'https://app.ostrelpos.com:8443/', true, 'home-domain',
     'none'],
    ['https://js.paystack.co/', 'https://js.paystack.co/', true, 'payment-domain', 'none'],
    ['https://www.paypal.com/', 'https://www.paypal.com/', true, 'payment-host', 'none'],
    ['https://accounts.google.com/', 'https://accounts.google.com/', true, 'sign-in-host',
     'none'],
    ['http://www.ostrelpos.com/', 'http://www.ostrelpos.com/', false, 'refused', 'system'],
    ['mailto:till@example.com', 'mailto:till@example.com', false, 'refused', 'system'],
    ['about:blank', 'about:blank', false, 'refused', 'none'],
    ['https://exa mple.com/', null, false, 'unparsable', 'none'],
  ];
  const run = inspect(['--start', start, ...rows.map((r) => r[0])]);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.lines.length, rows.length);
  run.lines.forEach((line, i) => {
    const [input, href, allowed, rule, handoff] = rows[i];
    assert.deepEqual(JSON.parse(line), {
      input, href, allowed, rule, handoff,
      navigation: allowed ? 'proceed' : 'cancel',
      new_window: allowed ? 'load-in-main' : 'refuse',
    });
  });
});

test('--start changes the home domain; standard input is read when no address is given', () => {
  const run = inspect(['--start', 'https://www.www.till.example'],
                      'https://till.example/\r\nhttps://www.ostrelpos.com/\n\n');
  assert.equal(run.status, 0, run.stderr);
  const rows = run.lines.map((l) => JSON.parse(l));
  assert.deepEqual(rows.map((r) => [r.input, r.rule]), [
    ['https://till.example/', 'home-domain'],
    ['https://www.ostrelpos.com/', 'refused'],
    ['', 'unparsable'],
  ]);
});

test('--lists shows what the lists let in', () => {
  const run = inspect(['--lists', '--start', start]);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(run.lines.map((l) => JSON.parse(l)), [{
    local_page_scheme: 'qelto',
    local_page_host: 'qelto.localhost',
    start: 'https://www.ostrelpos.com/',
    home_domain: 'ostrelpos.com',
    payment_domains: ['paystack.com', 'paystack.co', 'flutterwave.com'],
    payment_hosts: ['checkout.stripe.com', 'www.paypal.com', 'www.sandbox.paypal.com'],
    sign_in_hosts: ['accounts.google.com', 'appleid.apple.com'],
  }]);
});

test('odd input still gives one valid JSON line; a bad start address is an error', () => {
  const odd = inspect(['--start', start, 'https://x/\u0001"\\', '\u00ff']);
  assert.equal(odd.status, 0, odd.stderr);
  assert.equal(odd.lines.length, 2);
  for (const line of odd.lines) JSON.parse(line);

  const bad = inspect(['--start', 'not a url', 'https://example.com/']);
  assert.equal(bad.status, 2);
  assert.deepEqual(bad.lines, []);
  assert.match(bad.stderr, /not a valid address/);
  assert.equal(inspect(['--start']).status, 2);
  assert.equal(inspect(['--bogus']).status, 2);
});
