// The web page's figures, measured in headless chromium against the built
// site served on 127.0.0.1: the download's compressed size, the time to the
// first prompt on a second visit, how fast the page answers while a program
// runs, how soon Ctrl+C ends a run, and the loop, arith and primes workloads
// run in the page. Prints one "name value" line per figure (medians).
// Usage: node bench/web_page.mjs [site folder]   (default build-web/site)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { serveSite } from '../tests/web/site_server.mjs';

const SITE = path.resolve(process.argv[2] || 'build-web/site');
const BENCH = path.dirname(new URL(import.meta.url).pathname);
const ROUNDS = Number(process.env.RUNS || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What a first visit downloads, gzip-compressed as a static host sends it.
let gz = 0;
for (const f of ['index.html', 'pelko.js', 'pelko.wasm', 'pelko-page.js', 'pelko-page.css', 'xterm.js', 'xterm.css'])
  gz += zlib.gzipSync(fs.readFileSync(path.join(SITE, f)), { level: 9 }).length;
console.log(`download_gzip_bytes ${gz}`);

const server = await serveSite(SITE);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await browser.newPage();
// Notes in the page when its terminal first shows the prompt, and when a
// Ctrl+C reaches it and the prompt comes back after it.
await page.evaluateOnNewDocument(() => {
  const lastRow = () => {
    const t = window.pelkoTerm, b = t.buffer.active;
    for (let y = t.rows - 1; y >= 0; --y) {
      const s = b.getLine(b.viewportY + y).translateToString(true).trimEnd();
      if (s) return s;
    }
    return '';
  };
  const watch = setInterval(() => {
    if (window.pelkoTerm && lastRow() === '>') { window.promptAt = performance.now(); clearInterval(watch); }
  }, 1);
  window.watchStop = () => new Promise((resolve) => {
    const t0 = performance.now();
    const w = setInterval(() => { if (lastRow() === '>') { clearInterval(w); resolve(performance.now() - t0); } }, 1);
  });
  window.lastRow = lastRow;
  window.doneShown = () => {
    const t = window.pelkoTerm, b = t.buffer.active;
    for (let y = 0; y < t.rows; ++y) if (b.getLine(b.viewportY + y).translateToString(true).startsWith('* Done *')) return true;
    return false;
  };
});

async function visit() {
  await page.goto(base);
  await page.waitForFunction(() => window.promptAt, { timeout: 20000, polling: 5 });
  return page.evaluate(() => window.promptAt);
}
async function typeLine(text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

await visit();  // the first visit fills the cache and the store
const prompt = [];
for (let i = 0; i < ROUNDS; ++i) prompt.push(await visit());
console.log(`prompt_second_visit_ms ${median(prompt).toFixed(0)}`);

// While 10 GOTO 10 runs: a round trip into the page, and Ctrl+C to the prompt.
await typeLine('10 GOTO 10');
const answer = [], stop = [];
for (let i = 0; i < ROUNDS; ++i) {
  await typeLine('RUN');
  await sleep(300);
  for (let k = 0; k < 10; ++k) {
    const t0 = performance.now();
    await page.evaluate(() => 0);
    answer.push(performance.now() - t0);
  }
  const stopped = page.evaluate(() => window.watchStop());
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  stop.push(await stopped);
}
console.log(`answer_while_running_ms ${median(answer).toFixed(1)}`);
console.log(`ctrl_c_to_prompt_ms ${median(stop).toFixed(1)}`);

// The workloads in the page: from RUN to the prompt after "* Done *".
await typeLine('NEW');
for (const w of ['loop', 'arith', 'primes']) {
  const text = fs.readFileSync(path.join(BENCH, w + '.bas'), 'latin1').trim().split('\n');
  for (const line of text) await typeLine(line);
  const times = [];
  for (let i = 0; i < ROUNDS; ++i) {
    await typeLine('ScrClear');
    await page.waitForFunction(() => window.lastRow() === '>' && !window.doneShown(), { polling: 5 });
    const done = page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      const w = setInterval(() => { if (window.doneShown() && window.lastRow() === '>') { clearInterval(w); resolve(performance.now() - t0); } }, 1);
    }));
    await typeLine('RUN');
    times.push(await done);
  }
  console.log(`page_${w}_ms ${median(times).toFixed(0)}`);
  await typeLine('NEW');
}

await browser.close();
server.close();
