// End-to-end tests of the web page in a real browser: Debian's chromium
// driven by puppeteer-core, against the built site served on 127.0.0.1. The
// tests read what the terminal shows (window.pelkoTerm) and type as a user.
// Usage: node --test tests/web/page_test.mjs   (PELKO_SITE: the site folder)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { serveSite } from './site_server.mjs';

const SITE = process.env.PELKO_SITE || path.resolve('build-web/site');
const SHOTS = process.env.PELKO_SCREENSHOTS || path.dirname(SITE);
let server, base, browser;

function chromiumPath() {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, 'chromium');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('chromium is not on PATH');
}

// A program on its own source address, for ?src=.
const SOURCE_PROGRAM = '10 PRINT "FROM THE ADDRESS"\n20 PRINT 6*7\n';

before(async () => {
  server = await serveSite(SITE, {
    '/programs/answer.bas': ['text/plain', SOURCE_PROGRAM],
    '/programs/direct.bas': ['text/plain', 'PRINT "RAN AT ONCE"\n'],
  });
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// A fresh profile (its own IndexedDB) and a page in it.
async function openPage(query = '', context = null) {
  const ctx = context || (await browser.createBrowserContext());
  const page = await ctx.newPage();
  await page.setViewport({ width: 1200, height: 800 });
  page.on('pageerror', (e) => console.log('page error:', e.message));
  await page.goto(base + query);
  await waitFor(page, (rows) => rows.at(-1) === '>', 'the first prompt');
  return { page, ctx };
}

// The rows the terminal shows, without trailing blanks, empty rows at the end dropped.
async function screen(page) {
  const rows = await page.evaluate(() => {
    const buf = window.pelkoTerm ? window.pelkoTerm.buffer.active : null;
    if (!buf) return [];
    const out = [];
    for (let y = 0; y < window.pelkoTerm.rows; ++y) out.push(buf.getLine(buf.viewportY + y).translateToString(true).replace(/\s+$/, ""));
    return out;
  });
  while (rows.length && rows.at(-1) === '') rows.pop();
  return rows;
}

async function waitFor(page, check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  let rows = [];
  while (Date.now() < end) {
    rows = await screen(page);
    if (check(rows)) return rows;
    await new Promise((r) => setTimeout(r, 30));
  }
  assert.fail(`${what} did not show; the screen:\n${rows.join('\n')}`);
}

const lastIs = (text) => (rows) => rows.at(-1) === text;
const shows = (re) => (rows) => rows.some((r) => re.test(r));

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await waitFor(page, lastIs('> ' + text), `the typed line "${text}"`);
  await page.keyboard.press('Enter');
}

// Types a line and waits for the prompt after what it did.
async function command(page, text) {
  await typeLine(page, text);
  return waitFor(page, lastIs('>'), `the prompt after ${text}`);
}

async function ctrlC(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
}

// The last number the running program printed on its own row.
async function lastNumber(page) {
  const rows = await screen(page);
  for (let i = rows.length - 1; i >= 0; --i) if (/^\d+$/.test(rows[i])) return Number(rows[i]);
  return 0;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('the page opens with the banner, "* Ready *" and the prompt in 80 columns', async () => {
  const { page, ctx } = await openPage();
  const rows = await screen(page);
  assert.match(rows[1], /^Pelko Interpreter/);
  assert.ok(rows.includes('* Ready *'));
  assert.deepEqual(await page.evaluate(() => [window.pelkoTerm.cols, window.pelkoTerm.rows]), [80, 25]);
  await command(page, 'INFO');
  const info = await screen(page);
  assert.ok(info.some((r) => /Pipes\s+: No/.test(r)), 'no command channel');
  assert.ok(info.some((r) => /Platform\s+: Web browser \(.+\)/.test(r)), 'the browser\'s platform');
  assert.ok(info.some((r) => /Max-Size \(W,H\): 80, 25/.test(r)));
  await page.screenshot({ path: path.join(SHOTS, 'page.png') });
  await ctx.close();
});

test('a program typed and RUN, with the numbers of every machine; editing keys and colours', async () => {
  const { page, ctx } = await openPage();
  await typeLine(page, '10 PRINT "SUM"; 10/3 + 1');
  await typeLine(page, '20 ScrColor(14,1)');
  await typeLine(page, '30 PRINT "X"');
  await command(page, 'RUN');
  await waitFor(page, shows(/^SUM4\.33333333333333333$/), 'the run\'s output');
  await waitFor(page, shows(/^X$/), 'the coloured row');
  // Yellow on blue: the console's colours 14 and 1 are the terminal's bright yellow (11) and blue (4).
  const colours = await page.evaluate(() => {
    const t = window.pelkoTerm, b = t.buffer.active;
    for (let y = 0; y < t.rows; ++y) {
      const line = b.getLine(b.viewportY + y);
      if (line.translateToString(true).trimEnd() === 'X') {
        const cell = line.getCell(0);
        return [cell.getFgColor(), cell.getBgColor()];
      }
    }
    return null;
  });
  assert.deepEqual(colours, [11, 4]);
  // Home, Del and End edit the field as at a terminal.
  await page.keyboard.type('xPRINT 7');
  await page.keyboard.press('Home');
  await page.keyboard.press('Delete');
  await page.keyboard.press('End');
  await page.keyboard.type('*6');
  await waitFor(page, lastIs('> PRINT 7*6'), 'the edited field');
  await page.keyboard.press('Enter');
  await waitFor(page, shows(/^42$/), 'the edited line\'s result');
  // Tab completes a keyword, and Tab on a line number offers the stored line.
  await page.keyboard.type('PRI');
  await page.keyboard.press('Tab');
  await waitFor(page, lastIs('> PRINT'), 'the completed keyword');
  await page.keyboard.press('Escape');
  await waitFor(page, lastIs('>'), 'the field emptied by Esc');
  await page.keyboard.type('10');
  await page.keyboard.press('Tab');
  await waitFor(page, (rows) => /^> 10 print "SUM"/i.test(rows.at(-1)), 'the stored line offered for editing');
  await page.keyboard.press('Escape');
  await waitFor(page, lastIs('>'), 'the field emptied by Esc');
  // A character the console cannot hold enters nothing.
  await page.keyboard.type('€');
  await page.keyboard.type('A');
  await waitFor(page, lastIs('> A'), 'only the Latin-1 key');
  await ctx.close();
});

test('an endless loop keeps the page answering; Ctrl+C stops it and CONTINUE resumes', async () => {
  const { page, ctx } = await openPage();
  await typeLine(page, '10 N = N + 1');
  await typeLine(page, '20 PRINT N');
  await typeLine(page, '30 GOTO 10');
  await typeLine(page, 'RUN');
  await sleep(300);
  const a = await lastNumber(page);
  await sleep(300);
  const b = await lastNumber(page);
  assert.ok(b > a && a > 0, `the output grows while it runs (${a}, then ${b})`);
  // The page itself answers while the program runs.
  const t0 = Date.now();
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  assert.ok(Date.now() - t0 < 1000, 'the page answers within a second');
  await ctrlC(page);
  const stopped = await waitFor(page, lastIs('>'), 'the prompt after Ctrl+C');
  const atStop = await lastNumber(page);
  await sleep(200);
  assert.equal(await lastNumber(page), atStop, 'nothing runs after the stop');
  assert.ok(stopped.length > 0);
  await typeLine(page, 'CONTINUE');
  await waitFor(page, () => true, '');
  await sleep(300);
  const c = await lastNumber(page);
  assert.ok(c > atStop, `CONTINUE goes on from the stop (${atStop}, then ${c})`);
  await ctrlC(page);
  await waitFor(page, lastIs('>'), 'the prompt after the second Ctrl+C');
  await command(page, 'PRINT N > ' + atStop);
  await waitFor(page, shows(/^1$/), 'N went on counting');
  // Output faster than the terminal draws waits for it instead of piling
  // up in the page (which grew past 250 MB in five seconds).
  await command(page, 'NEW');
  await typeLine(page, '10 PRINT "row "; I; " end ' + '='.repeat(50) + '"');
  await typeLine(page, '20 I = I + 1');
  await typeLine(page, '30 GOTO 10');
  await typeLine(page, 'RUN');
  await sleep(3000);
  const heap = (await page.metrics()).JSHeapUsedSize;
  assert.ok(heap < 100 << 20, `the page holds ${heap >> 20} MB while the program writes`);
  await ctrlC(page);
  await waitFor(page, lastIs('>'), 'the prompt after Ctrl+C in a flood of output');
  await ctx.close();
});

test('INPUT, key$ and PAUSE wait without blocking the page; Ctrl+C ends a PAUSE', async () => {
  const { page, ctx } = await openPage();
  await typeLine(page, '10 INPUT A$');
  await typeLine(page, '20 PAUSE 1');
  await typeLine(page, '30 K$ = key$');
  await typeLine(page, '40 PRINT "HELLO "; A$; K$');
  await typeLine(page, 'RUN');
  await sleep(200);
  assert.equal(await page.evaluate(() => 'live'), 'live');
  await page.keyboard.type('WORLD');
  await page.keyboard.press('Enter');
  await sleep(1200);
  assert.equal(await page.evaluate(() => 'live'), 'live');
  await page.keyboard.type('!');
  await waitFor(page, shows(/^HELLO WORLD!$/), 'the answer and the key');
  await waitFor(page, lastIs('>'), 'the prompt after the run');
  await command(page, 'NEW');
  await typeLine(page, '10 PAUSE 60');
  await typeLine(page, 'RUN');
  await sleep(300);
  const t0 = Date.now();
  await ctrlC(page);
  await waitFor(page, lastIs('>'), 'the prompt after Ctrl+C in a PAUSE');
  assert.ok(Date.now() - t0 < 2000, 'Ctrl+C ended the PAUSE at once');
  await ctx.close();
});

test('files stay in the browser: SAVE, reload, LOAD; DIR shows the examples; history after a reload', async () => {
  const { page, ctx } = await openPage();
  await waitFor(page, () => true, '');
  await typeLine(page, '10 PRINT "KEPT"');
  await command(page, 'SAVE "kept"');
  await page.waitForSelector('#file-list a[data-name="kept.bas"]');
  await page.reload();
  await waitFor(page, lastIs('>'), 'the prompt after the reload');
  await command(page, 'LOAD "kept"');
  await command(page, 'RUN');
  await waitFor(page, shows(/^KEPT$/), 'the loaded program\'s output');
  await command(page, 'DIR');
  await waitFor(page, shows(/primes\.bas/), 'the examples in the store');
  await command(page, 'FILECOPY "kept.bas" "copy.bas"');
  await command(page, 'FILEDELETE "kept.bas"');
  await page.waitForSelector('#file-list a[data-name="copy.bas"]');
  assert.equal(await page.$('#file-list a[data-name="kept.bas"]'), null);
  await page.reload();
  await waitFor(page, lastIs('>'), 'the prompt after the second reload');
  await page.keyboard.press('ArrowUp');
  await waitFor(page, lastIs('> FILEDELETE "kept.bas"'), 'the history after a reload');
  await page.keyboard.press('Escape');
  await waitFor(page, lastIs('>'), 'the field emptied by Esc');
  await command(page, 'LOAD "kept"');
  await waitFor(page, shows(/File not found|not found/i), 'the deleted file stays deleted');
  await ctx.close();
});

test('upload and download; files that are no program get the interpreter\'s usual errors', async () => {
  const { page, ctx } = await openPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelko-page-'));
  try {
    fs.writeFileSync(path.join(dir, 'up.bas'), '10 PRINT "UPLOADED"\r\n');
    fs.writeFileSync(path.join(dir, 'junk.bas'), Buffer.from([0, 1, 2, 255, 254, 10, 0, 7]));
    fs.writeFileSync(path.join(dir, 'junk.pkbb'), Buffer.from('not a binary program file at all'));
    fs.writeFileSync(path.join(dir, 'huge.bas'), Buffer.alloc(10 << 20, 'x'));
    const input = await page.$('#upload');
    await input.uploadFile(...['up.bas', 'junk.bas', 'junk.pkbb', 'huge.bas'].map((n) => path.join(dir, n)));
    await page.waitForSelector('#file-list a[data-name="huge.bas"]', { timeout: 20000 });
    await page.click('#terminal');
    await command(page, 'LOAD "up"');
    await command(page, 'RUN');
    await waitFor(page, shows(/^UPLOADED$/), 'the uploaded program\'s output');
    await command(page, 'NEW');
    await command(page, 'LOADBIN "junk"');
    await waitFor(page, shows(/^\* Error:$/), 'LOADBIN\'s error');
    await command(page, 'LOAD "huge"');
    const afterHuge = await screen(page);
    assert.ok(afterHuge.includes('* Error:'), 'LOAD refuses a 10 MB line');
    await command(page, 'LOAD "junk"');
    await command(page, 'PRINT "STILL HERE"');
    await waitFor(page, shows(/^STILL HERE$/), 'the page goes on');

    // A file dropped on the page is stored too.
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['10 PRINT "DROPPED"\n'], 'dropped.bas'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await page.waitForSelector('#file-list a[data-name="dropped.bas"]');
    await page.click('#terminal');
    await command(page, 'LOAD "dropped"');
    await command(page, 'RUN');
    await waitFor(page, shows(/^DROPPED$/), 'the dropped program\'s output');

    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, browserContextId: ctx.id });
    fs.rmSync(path.join(dir, 'up.bas'));
    await page.click('#file-list a[data-name="up.bas"]');
    const target = path.join(dir, 'up.bas');
    for (let i = 0; i < 100 && !fs.existsSync(target); ++i) await sleep(50);
    assert.equal(fs.readFileSync(target, 'latin1'), '10 PRINT "UPLOADED"\r\n');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  await ctx.close();
});

test('a share link loads the program in a fresh profile without running it; 100 lines stay under 2,000 characters', async () => {
  const { page, ctx } = await openPage();
  // A plausible 100-line program: a game loop with prints, branches and sums.
  const lines = [];
  for (let i = 1; i <= 100; ++i) {
    const n = i * 10;
    const kinds = [
      `${n} PRINT "SCORE "; S; " ROUND "; R`,
      `${n} S = S + R * ${i % 7 + 1}`,
      `${n} IF S > ${i * 13} THEN GOTO ${n + 10}`,
      `${n} R = R + 1: T$ = "ROUND" + STR$(R)`,
    ];
    lines.push(kinds[i % kinds.length]);
  }
  for (const l of lines.slice(0, 3)) await typeLine(page, l);
  const shareFile = lines.join('\r\n') + '\r\n';
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelko-share-'));
  fs.writeFileSync(path.join(dir, 'hundred.bas'), shareFile);
  await (await page.$('#upload')).uploadFile(path.join(dir, 'hundred.bas'));
  fs.rmSync(dir, { recursive: true, force: true });
  await page.waitForSelector('#file-list a[data-name="hundred.bas"]');
  await page.click('#terminal');
  await command(page, 'LOAD "hundred"');
  const link = await page.evaluate(() => window.pelkoShareLink());
  assert.ok(link.length < 2000, `the link has ${link.length} characters`);
  // The Share control puts the same link into the page's address.
  await page.click('#share');
  await page.waitForFunction((l) => location.href === l, {}, link);
  assert.match(await page.$eval('#notice', (el) => el.textContent), /The link to this program is in the address bar/);
  await ctx.close();

  const fresh = await openPage(link.slice(base.length));
  const rows = await screen(fresh.page);
  assert.ok(!rows.some((r) => /^SCORE/.test(r)), 'the program did not run');
  const note = await fresh.page.$eval('#notice', (el) => el.textContent);
  assert.match(note, /Loaded the shared program from the link \(100 lines\)/);
  await command(fresh.page, 'LIST 1000');
  await waitFor(fresh.page, shows(/^1000 /), 'the shared program\'s last line');
  await fresh.ctx.close();
});

test('a malformed or hostile link or address is refused with a message and runs nothing', async () => {
  const deflate = (text) => zlib.deflateRawSync(Buffer.from(text)).toString('base64url');
  const cases = [
    ['#bas1:%%%not-base64', /holds no program/],
    ['#bas1:' + Buffer.from('junk junk junk').toString('base64url'), /holds no program/],
    ['#bas1:' + deflate('PRINT "RAN AT ONCE"\n'), /not a numbered program line/],
    ['#bas1:' + deflate('10 PRINT 1\nBYE\n'), /line 2 is not a numbered/],
    ['#bas1:' + zlib.deflateRawSync(Buffer.alloc(8 << 20, 0x31)).toString('base64url'), /longer than/],
    ['#something-else', /not a program link/],
    ['?src=programs/direct.bas&run', /not a numbered program line/],
  ];
  for (const [query, message] of cases) {
    const { page, ctx } = await openPage(query);
    const note = await page.$eval('#notice', (el) => el.textContent);
    assert.match(note, message, query.slice(0, 40));
    await command(page, 'LIST');
    const rows = await screen(page);
    const listed = rows.slice(rows.lastIndexOf('> LIST') + 1).filter((r) => r !== '' && r !== '>');
    assert.deepEqual(listed, ['* Warning:', '  No program present'], `nothing loaded for ${query.slice(0, 40)}`);
    assert.ok(!rows.some((r) => /RAN AT ONCE/.test(r)));
    await ctx.close();
  }
});

test('start options: ?load= and ?run= a stored example, ?src= an address, ?G=ON the trace log', async () => {
  let { page, ctx } = await openPage('?load=primes.bas');
  await command(page, 'LIST 10');
  await waitFor(page, shows(/^10 /), 'the loaded example');
  // Deleted from the store, an example still runs from the site's copy.
  await command(page, 'FILEDELETE "guess.bas"');
  await page.goto(base + '?run=guess.bas');
  await waitFor(page, shows(/^Secret number from 1 to 100/), 'the example running');
  assert.match(await page.$eval('#notice', (el) => el.textContent), /Running guess\.bas from the examples/);
  await ctx.close();

  ({ page, ctx } = await openPage('?src=programs/answer.bas'));
  assert.ok(!(await screen(page)).includes('FROM THE ADDRESS'), 'loaded, not run');
  await command(page, 'RUN');
  await waitFor(page, shows(/^42$/), 'the program from the address');
  await ctx.close();

  ({ page, ctx } = await openPage('?src=programs/answer.bas&run'));
  await waitFor(page, shows(/^FROM THE ADDRESS$/), 'the program run from the address');
  await ctx.close();

  ({ page, ctx } = await openPage('?G=ON'));
  await command(page, 'PRINT 1');
  await page.waitForSelector('#file-list a[data-name="PELKO.LOG"]');
  await ctx.close();
});

// BYE n sets the exit code -n, which a process's status shows as 256 - n.
test('BYE ends the session with its exit code and a new one starts without a reload; HELP and EXECUTE', async () => {
  const { page, ctx } = await openPage();
  const tab = new Promise((resolve) => ctx.once('targetcreated', resolve));
  await command(page, 'HELP');
  const opened = await Promise.race([tab, sleep(5000).then(() => null)]);
  assert.ok(opened && /help\/pelko-help\.html/.test(opened.url()), 'HELP opened the help page in a new tab');
  await page.bringToFront();  // back from the help tab, as its reader comes back
  await command(page, 'EXECUTE("primes.bas", "", 1)');
  await waitFor(page, shows(/Cannont open Program/), 'EXECUTE\'s error');
  await typeLine(page, 'BYE 3');
  await waitFor(page, shows(/^\* Goodbye \*$/), 'the goodbye');
  await page.waitForSelector('#ended:not([hidden])');
  assert.match(await page.$eval('#ended-text', (el) => el.textContent), /exit code 253\b/);
  await page.click('#restart');
  await waitFor(page, lastIs('>'), 'the prompt of the new session');
  await command(page, 'PRINT 5*5');
  await waitFor(page, shows(/^25$/), 'the new session');
  await ctx.close();
});
