// Node.js's built-in WHATWG URL on the same file as bench/url: new URL(line).href for every line,
// timed after a warm-up. Prints one JSON line: {"ns_per_url", "urls", "parsed", "href_bytes"}.
import { readFileSync } from 'node:fs';

const file = process.argv[2];
const minSeconds = Number(process.argv[3] ?? '2');
const lines = readFileSync(file, 'utf8').split('\n').filter((line) => line.length > 0);

function pass() {
  let parsed = 0;
  let hrefBytes = 0;
  for (const line of lines) {
    try {
      hrefBytes += new URL(line).href.length;
      parsed += 1;
    } catch {
      // Not a URL: counted as a failed parse, as the C++ side does.
    }
  }
  return { parsed, hrefBytes };
}

for (let i = 0; i < 3; i++) pass();  // warm-up: let the JIT settle

let passes = 0;
let result;
const start = process.hrtime.bigint();
let elapsed = 0n;
do {
  result = pass();
  passes += 1;
  elapsed = process.hrtime.bigint() - start;
} while (Number(elapsed) < minSeconds * 1e9);

console.log(JSON.stringify({
  ns_per_url: Number(elapsed) / (passes * lines.length),
  urls: lines.length,
  parsed: result.parsed,
  href_bytes: result.hrefBytes,
}));
