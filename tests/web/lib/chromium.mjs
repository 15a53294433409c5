// Launches the system's Chromium through playwright-core (no browser download).
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

function find_chromium() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* try the next name */ }
  }
  throw new Error('no Chromium found on PATH (set CHROMIUM_PATH)');
}

export async function launch_chromium() {
  return chromium.launch({
    executablePath: find_chromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
