// The page around the interpreter: the terminal (xterm.js) as its console,
// the key queue it reads while suspended, the file store in IndexedDB, the
// file list with upload and download, share links and the start options.
'use strict';

(function () {
  const STORE = '/pelko';              // IndexedDB-backed: files and state
  const FILES = STORE + '/files';      // the working directory: SAVE, LOAD, DIR
  const STATE = STORE + '/state';      // the prompt's history, the first-visit mark
  const SHARE_PREFIX = 'bas1:';        // fragment: "bas1:" + base64url(deflate-raw(listing))
  const MAX_PROGRAM_BYTES = 4 << 20;   // longest program text a link or address may give
  const MAX_UPLOAD_BYTES = 32 << 20;   // largest file taken into the store
  const KEY_INTERRUPT = -2, KEY_TIMEOUT = -3;
  const OUTPUT_HIGH = 128 << 10, OUTPUT_LOW = 32 << 10;  // bytes queued in the terminal

  // The 16 console colours in the terminal's ANSI order.
  const THEME = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const term = new Terminal({
    cols: 80, rows: 25, theme: THEME, cursorBlink: true, scrollback: 0,
    fontFamily: 'DejaVu Sans Mono, Liberation Mono, Menlo, Consolas, monospace', fontSize: 16,
  });
  term.open(document.getElementById('terminal'));
  window.pelkoTerm = term;
  term.onBell(() => {
    const el = document.getElementById('terminal');
    el.classList.add('flash');
    setTimeout(() => el.classList.remove('flash'), 150);
  });

  const encoder = new TextEncoder();
  let session = null;   // the running interpreter's console side
  let module = null;    // its emscripten module

  function notice(text, refused) {
    const el = document.getElementById('notice');
    el.textContent = text;
    el.classList.toggle('refused', !!refused);
    el.hidden = !text;
  }

  // ---- the console: keys in, output out, waiting without blocking ----

  class PageConsole {
    constructor() {
      this.queue = [];
      this.pending = 0;      // bytes written that the terminal has not processed yet
      this.drained = null;
      this.interrupt = false;
      this.wake = null;
      this.channel = new MessageChannel();
      this.turnDone = null;
      this.channel.port1.onmessage = () => { const done = this.turnDone; this.turnDone = null; if (done) done(); };
      this.dataListener = term.onData((data) => this.type(data));
    }
    dispose() { this.dataListener.dispose(); if (this.wake) this.wake(); }
    type(data) {
      for (const part of data.split(/(\x03)/)) {
        if (part === '\x03') this.interrupt = true;
        else if (part) for (const b of encoder.encode(part)) this.queue.push(b);
      }
      if (this.wake) this.wake();
    }
    takeInterrupt() { const i = this.interrupt; this.interrupt = false; return i; }
    // A byte of input, or Ctrl+C, or the timeout (-1: none).
    async read(timeoutMs) {
      if (timeoutMs < 0) await store.writeThrough();
      for (;;) {
        if (this.takeInterrupt()) return KEY_INTERRUPT;
        if (this.queue.length) return this.queue.shift();
        if (timeoutMs === 0) return KEY_TIMEOUT;
        const woke = await new Promise((resolve) => {
          let timer = null;
          this.wake = () => { this.wake = null; if (timer) clearTimeout(timer); resolve(true); };
          if (timeoutMs > 0) timer = setTimeout(() => { this.wake = null; resolve(false); }, timeoutMs);
        });
        if (!woke) return KEY_TIMEOUT;
      }
    }
    // Output goes to the terminal at once; what it has not yet taken in is
    // counted, so that a program writing faster than the terminal draws
    // waits in its next turn (as at a terminal) instead of piling up output
    // that a Ctrl+C would have to wait behind.
    write(bytes) {
      this.pending += bytes.length;
      term.write(bytes, () => {
        this.pending -= bytes.length;
        if (this.pending <= OUTPUT_LOW && this.drained) { const d = this.drained; this.drained = null; d(); }
      });
    }
    // The page's turn while a program runs: events, keys, drawing.
    async turn() {
      await new Promise((resolve) => { this.turnDone = resolve; this.channel.port2.postMessage(0); });
      while (this.pending > OUTPUT_HIGH) await new Promise((resolve) => { this.drained = resolve; });
      store.writeThroughSoon();
      return this.takeInterrupt() ? 1 : 0;
    }
    async sleep(ms) {
      const end = performance.now() + ms;
      for (;;) {
        if (this.takeInterrupt()) return 1;
        const left = end - performance.now();
        if (left <= 0) return 0;
        await new Promise((resolve) => {
          const timer = setTimeout(() => { this.wake = null; resolve(); }, left);
          this.wake = () => { this.wake = null; clearTimeout(timer); resolve(); };
        });
        // keys typed meanwhile stay queued; only Ctrl+C ends the pause
      }
    }
    columns() { return term.cols; }
    rows() { return term.rows; }
    openUrl(address) {
      const tab = window.open(address, '_blank');
      if (tab) tab.opener = null;
      return !!tab;
    }
  }

  // ---- the file store: IndexedDB through emscripten's IDBFS ----

  const store = {
    synced: '',        // what the store held at the last write-through
    failed: false,
    busy: null,
    // path -> size and time of every file below STORE, as one text.
    snapshot() {
      const FS = module.FS, out = [];
      const walk = (dir) => {
        for (const name of FS.readdir(dir)) {
          if (name === '.' || name === '..') continue;
          const path = dir + '/' + name, st = FS.stat(path);
          if (FS.isDir(st.mode)) walk(path);
          else out.push(path + ' ' + st.size + ' ' + st.mtime.getTime());
        }
      };
      try { walk(STORE); } catch (e) { /* the module has ended */ }
      return out.join('\n');
    },
    sync(populate) {
      return new Promise((resolve) => module.FS.syncfs(populate, (err) => resolve(err || null)));
    },
    // Writes what changed since the last time; reports a failure once,
    // keeps the files in memory and tries again after the next command.
    async writeThrough() {
      if (!module) return;
      if (this.busy) await this.busy;
      const now = this.snapshot();
      if (now === this.synced) return;
      this.busy = (async () => {
        const err = await this.sync(false);
        if (err) {
          if (!this.failed) notice('The browser did not store the files (' + err + '); they stay in this page and are written again after the next command.', true);
          this.failed = true;
        } else {
          if (this.failed) notice('');
          this.failed = false;
          this.synced = now;
        }
        showFiles();
      })();
      await this.busy;
      this.busy = null;
    },
    lastSoon: 0,
    writeThroughSoon() {
      const t = performance.now();
      if (t - this.lastSoon < 1000) return;
      this.lastSoon = t;
      this.writeThrough();
    },
  };

  function showFiles() {
    const list = document.getElementById('file-list');
    list.textContent = '';
    let names = [];
    try { names = module.FS.readdir(FILES).filter((n) => n[0] !== '.' && module.FS.isFile(module.FS.stat(FILES + '/' + n).mode)); } catch (e) { return; }
    names.sort();
    for (const name of names) {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = '#';
      a.textContent = name;
      a.title = 'Download ' + name;
      a.dataset.name = name;
      a.addEventListener('click', (ev) => { ev.preventDefault(); download(name); });
      const size = document.createElement('span');
      size.textContent = module.FS.stat(FILES + '/' + name).size + ' B';
      li.append(a, size);
      list.append(li);
    }
  }

  function download(name) {
    const data = module.FS.readFile(FILES + '/' + name);
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // A stored file's name: the last part of the given one, nothing hidden.
  function storeName(name) {
    const base = String(name).split(/[\\/]/).pop();
    return /^[^.\x00-\x1f][^\x00-\x1f]{0,99}$/.test(base) ? base : '';
  }

  async function upload(files) {
    for (const file of Array.from(files)) {
      const name = storeName(file.name);
      if (!/\.(bas|pkbb)$/i.test(name)) { notice('Only .bas and .pkbb files are stored: ' + file.name, true); continue; }
      if (file.size > MAX_UPLOAD_BYTES) { notice(file.name + ' is larger than ' + (MAX_UPLOAD_BYTES >> 20) + ' MB: not stored', true); continue; }
      module.FS.writeFile(FILES + '/' + name, new Uint8Array(await file.arrayBuffer()));
      notice('Stored ' + name + ': LOAD or LOADBIN it at the prompt.');
    }
    await store.writeThrough();
    showFiles();
    term.focus();
  }

  document.getElementById('upload').addEventListener('change', (ev) => { const files = Array.from(ev.target.files); ev.target.value = ''; upload(files); });
  document.addEventListener('dragover', (ev) => { ev.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (ev) => {
    ev.preventDefault();
    document.body.classList.remove('dragging');
    if (ev.dataTransfer && ev.dataTransfer.files.length) upload(ev.dataTransfer.files);
  });

  // The examples go into a new visitor's store once.
  async function seedExamples() {
    const FS = module.FS, mark = STATE + '/examples-copied';
    if (FS.analyzePath(mark).exists) return;
    try {
      const index = await fetch('examples/index.txt').then((r) => (r.ok ? r.text() : ''));
      for (const name of index.split('\n').map(storeName).filter(Boolean)) {
        const r = await fetch('examples/' + encodeURIComponent(name));
        if (r.ok && !FS.analyzePath(FILES + '/' + name).exists) FS.writeFile(FILES + '/' + name, new Uint8Array(await r.arrayBuffer()));
      }
      FS.writeFile(mark, '');
    } catch (e) { /* offline: tried again next time */ }
  }

  // ---- share links ----

  function toBase64Url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    const out = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) out[i] = s.charCodeAt(i);
    return out;
  }
  async function pipeThrough(bytes, stream, limit) {
    const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
    const parts = [];
    let total = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) { reader.cancel(); throw new Error('longer than ' + (limit >> 20) + ' MB'); }
      parts.push(value);
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }

  function programListing() {
    if (!module) return '';
    return module.UTF8ToString(module._pelko_page_listing());
  }

  async function shareLink() {
    const text = programListing();
    const packed = await pipeThrough(encoder.encode(text), new CompressionStream('deflate-raw'), MAX_PROGRAM_BYTES);
    const url = new URL(location.href);
    url.hash = SHARE_PREFIX + toBase64Url(packed);
    return url.href;
  }
  window.pelkoShareLink = shareLink;

  document.getElementById('share').addEventListener('click', async () => {
    if (!programListing()) { notice('There is no program in memory to share.', true); term.focus(); return; }
    const link = await shareLink();
    history.replaceState(null, '', link);
    try {
      await navigator.clipboard.writeText(link);
      notice('The link to this program is in the address bar and copied (' + link.length + ' characters).');
    } catch (e) {
      notice('The link to this program is in the address bar (' + link.length + ' characters).');
    }
    term.focus();
  });

  // A program text from a link or an address, as the interpreter will load
  // it: only numbered lines, so that loading stores lines and runs nothing.
  function checkProgram(bytes) {
    if (bytes.length > MAX_PROGRAM_BYTES) throw new Error('longer than ' + (MAX_PROGRAM_BYTES >> 20) + ' MB');
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    const lines = text.split(/\r\n|\n|\r/);
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    if (!lines.length) throw new Error('no program lines');
    lines.forEach((line, i) => {
      if (!/^ *0*[1-9][0-9]{0,8}( |$)/.test(line)) throw new Error('line ' + (i + 1) + ' is not a numbered program line');
      if (/[\x00-\x08\x0b-\x1f\x7f]/.test(line)) throw new Error('line ' + (i + 1) + ' holds control characters');
    });
    return { text: lines.join('\n') + '\n', count: lines.length };
  }

  async function programFromFragment(fragment) {
    if (!fragment.startsWith(SHARE_PREFIX)) throw new Error('not a program link');
    const packed = fromBase64Url(fragment.slice(SHARE_PREFIX.length));
    return checkProgram(await pipeThrough(packed, new DecompressionStream('deflate-raw'), MAX_PROGRAM_BYTES));
  }

  async function programFromAddress(address) {
    const url = new URL(address, location.href);
    if (!/^https?:$/.test(url.protocol)) throw new Error('only http and https addresses');
    const r = await fetch(url.href, { credentials: 'omit' });
    if (!r.ok) throw new Error('the server answered ' + r.status);
    return checkProgram(new Uint8Array(await r.arrayBuffer()));
  }

  // ---- start options, the session, its end ----

  async function startArguments() {
    const args = [];
    const query = new URLSearchParams(location.search);
    if ((query.get('G') || '').toUpperCase() === 'ON') args.push('-G=ON');
    let loaded = '';
    try {
      const hash = decodeURIComponent(location.hash.slice(1));
      if (hash) {
        const p = await programFromFragment(hash);
        module.FS.writeFile('/tmp/shared.bas', p.text);
        args.push('-L=/tmp/shared.bas');
        loaded = 'Loaded the shared program from the link (' + p.count + ' lines): type LIST to see it, RUN to run it.';
      } else if (query.has('src')) {
        const p = await programFromAddress(query.get('src'));
        module.FS.writeFile('/tmp/source.bas', p.text);
        const run = query.has('run');
        args.push((run ? '-R=' : '-L=') + '/tmp/source.bas');
        loaded = (run ? 'Running' : 'Loaded') + ' the program from ' + query.get('src') + ' (' + p.count + ' lines).';
      } else if (query.get('run') || query.get('load')) {
        const run = !!query.get('run');
        const name = storeName(query.get('run') || query.get('load'));
        if (!name) throw new Error('not a file name: ' + (query.get('run') || query.get('load')));
        let file = name, from = 'the file store';
        if (!module.FS.analyzePath(FILES + '/' + name).exists) {
          // An example the visitor has deleted from the store: the site's copy.
          const r = await fetch('examples/' + encodeURIComponent(name));
          if (r.ok) {
            module.FS.writeFile('/tmp/' + name, new Uint8Array(await r.arrayBuffer()));
            file = '/tmp/' + name;
            from = 'the examples';
          }
        }
        args.push((run ? '-R=' : '-L=') + file);
        loaded = (run ? 'Running ' : 'Loaded ') + name + ' from ' + from + '.';
      }
      notice(loaded);
    } catch (e) {
      notice('The page\'s address holds no program that can be loaded (' + e.message + '): nothing was loaded.', true);
    }
    return args;
  }

  function pageEnvironment() {
    const lang = (navigator.language || 'en').replace('-', '_');
    return {
      LANG: lang + '.UTF-8',
      HOME: STATE,
      XDG_STATE_HOME: STATE,
      PELKO_HELP_URL: new URL('help/pelko-help.html#', location.href).href,
    };
  }

  async function startSession() {
    document.getElementById('ended').hidden = true;
    if (session) session.dispose();
    session = new PageConsole();
    const console_ = session;
    term.reset();
    module = null;
    const m = await createPelko({
      pelkoPage: console_,
      pelkoEnv: pageEnvironment(),
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onExit: (code) => ended(code),
      preRun: [(mod) => {
        mod.FS.mkdir(STORE);
        mod.FS.mount(mod.FS.filesystems.IDBFS, {}, STORE);
        mod.addRunDependency('pelko-store');
        mod.FS.syncfs(true, (err) => {
          if (err) notice('The browser\'s file store could not be read (' + err + '): files stay in this page only.', true);
          for (const dir of [FILES, STATE]) if (!mod.FS.analyzePath(dir).exists) mod.FS.mkdir(dir);
          mod.removeRunDependency('pelko-store');
        });
      }],
    });
    module = m;
    await seedExamples();
    store.synced = '';
    await store.writeThrough();
    m.FS.chdir(FILES);
    const args = await startArguments();
    showFiles();
    term.focus();
    // main through ccall: its promise gives the exit code once main has
    // returned, however often it suspended on the way.
    const argv = m._malloc(4 * (args.length + 2));
    ['pelko'].concat(args).forEach((a, i) => { m.HEAP32[(argv >> 2) + i] = m.allocateUTF8(a); });
    m.HEAP32[(argv >> 2) + args.length + 1] = 0;
    try {
      await m.ccall('main', 'number', ['number', 'number'], [args.length + 1, argv], { async: true });
      ended(m._pelko_page_exit_code() & 255);  // as a process's exit status reads
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;
    }
  }

  async function ended(code) {
    if (!session || session.ended) return;
    session.ended = true;
    await store.writeThrough();
    document.getElementById('ended-text').textContent = 'The session has ended (exit code ' + code + ').';
    document.getElementById('ended').hidden = false;
    document.getElementById('restart').focus();
  }

  document.getElementById('restart').addEventListener('click', () => { startSession(); });

  startSession();
})();
