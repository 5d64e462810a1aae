// Opens the exported pages in the system's headless Chromium and checks what
// a reader of the page sees. Usage: node check_pages.mjs <dir>
// <dir> holds the pages and manifest.json, which names each page and the
// table it must show. Exit status 0: all checks passed; 1: a check failed;
// 2: the browser or the driver is missing, or the page set is unusable.
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';

const SETUP_HINT =
  'Install with: apt-get install -y nodejs npm chromium && npm ci --prefix tests/gui/export/browser';

function missing(what) {
  console.error(`MISSING: ${what}\n${SETUP_HINT}`);
  process.exit(2);
}

function isExecutable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function findChromium() {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    if (dir && isExecutable(join(dir, 'chromium')))
      return join(dir, 'chromium');
  }
  return isExecutable('/usr/bin/chromium') ? '/usr/bin/chromium' : null;
}

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node check_pages.mjs <dir with manifest.json and the pages>');
  process.exit(2);
}
let manifest;
try {
  manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8'));
} catch (e) {
  console.error(`cannot read ${join(dir, 'manifest.json')}: ${e.message}`);
  process.exit(2);
}

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (e) {
  missing(`playwright-core (node_modules in tests/gui/export/browser): ${e.message}`);
}
const executablePath = findChromium();
if (!executablePath)
  missing('chromium (not on PATH and no /usr/bin/chromium)');

let failures = 0;
function check(ok, what, detail) {
  if (ok) {
    console.log(`ok - ${what}`);
  } else {
    failures++;
    console.log(`not ok - ${what}${detail === undefined ? '' : `\n    ${JSON.stringify(detail)}`}`);
  }
}

// The table as the browser built it: per row, per cell its rowspan attribute,
// its text with <br> read as a line feed, the elements inside it and its anchors.
function readTable() {
  // The state, tags and due date under a name are read apart, line by line as shown.
  const isFields = (n) => n.nodeType === Node.ELEMENT_NODE && n.classList.contains('issue-fields');
  const textOf = (node) => {
    let s = '';
    for (const n of node.childNodes) {
      if (n.nodeType === Node.TEXT_NODE) s += n.data;
      else if (n.nodeName === 'BR') s += '\n';
      else if (!isFields(n)) s += textOf(n);
    }
    return s;
  };
  const elementsOf = (node) =>
    [...node.querySelectorAll('*')].filter((e) => !e.closest('.issue-fields')).map((e) => e.nodeName)
      .filter((name) => name !== 'BR');
  return [...document.querySelectorAll('#print-area table > tbody > tr')].map((tr) =>
    [...tr.children].map((td) => ({
      tag: td.nodeName,
      rowspan: td.getAttribute('rowspan'),
      text: textOf(td),
      elements: elementsOf(td),
      anchors: [...td.querySelectorAll('a')].map((a) => ({ href: a.getAttribute('href'), target: a.getAttribute('target') })),
      fields: [...td.querySelectorAll(':scope > .issue-fields > div')].map((d) => d.innerText),
      fieldElements: [...td.querySelectorAll('.issue-fields *')].map((e) => e.nodeName),
      chips: [...td.querySelectorAll('.issue-fields .tag')].map((e) => getComputedStyle(e).display),
    })),
  );
}

function checkTable(name, actual, expected) {
  check(actual.length === expected.length, `${name}: ${expected.length} table rows`, { rows: actual.length });
  expected.forEach((cells, r) => {
    const row = actual[r] || [];
    check(row.length === cells.length && row.every((c) => c.tag === 'TD'), `${name}: row ${r + 1} has ${cells.length} cells`,
      row.map((c) => c.tag));
    cells.forEach((want, c) => {
      const got = row[c];
      if (!got) return;
      const where = `${name}: row ${r + 1} cell ${c + 1}`;
      check(got.rowspan === (want.rowspan ? String(want.rowspan) : null), `${where} rowspan ${want.rowspan || 'none'}`, got.rowspan);
      check(got.text === want.text, `${where} shows the text as written`, { got: got.text, want: want.text });
      const fields = want.fields || [];
      check(isDeepStrictEqual(got.fields, fields), `${where} shows ${fields.length} field line(s)`, { got: got.fields, want: fields });
      check(got.fieldElements.every((e) => e === 'DIV' || e === 'SPAN'), `${where} fields hold only their own elements`,
        got.fieldElements);
      check(got.chips.every((d) => d === 'inline-block'), `${where} tags shown as chips`, got.chips);
      if (want.href !== null) {
        check(isDeepStrictEqual(got.elements, ['A']) && got.anchors.length === 1 &&
              got.anchors[0].href === want.href && got.anchors[0].target === '_blank',
          `${where} is one anchor opening in a new tab`, got.anchors);
      } else {
        check(got.elements.length === 0, `${where} holds no elements`, got.elements);
      }
    });
  });
}

const isRoot = process.getuid?.() === 0;
const profile = mkdtempSync(join(tmpdir(), 'tolvane-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (isRoot)
  args.push('--no-sandbox');

let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: !isRoot,
    args,
    timezoneId: 'UTC',
    offline: true,
  });
} catch (e) {
  rmSync(profile, { recursive: true, force: true });
  missing(`a chromium that starts (${executablePath}): ${e.message}`);
}

// Loads a page with window.print and window.alert recorded; the alert still
// opens as a real dialog, whose text the dialog handler records.
async function open(file, { converterStub = false } = {}) {
  const page = await context.newPage();
  const dialogs = [];
  const pageErrors = [];
  page.on('dialog', async (d) => {
    dialogs.push({ type: d.type(), message: d.message() });
    await d.accept();
  });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.clock.setFixedTime(Date.UTC(2024, 0, 31, 9, 5, 12));
  await page.addInitScript((stub) => {
    window.__calls = [];
    const realAlert = window.alert;
    window.alert = function (message) {
      window.__calls.push('alert');
      return realAlert.call(window, message);
    };
    window.print = function () {
      window.__calls.push('print');
    };
    if (stub) {
      // Records how the page drives the converter, in html2pdf.js's chained form.
      window.__converter = { calls: 0, options: [], from: [], saved: 0 };
      window.html2pdf = function () {
        window.__converter.calls++;
        const worker = {
          set(options) { window.__converter.options.push(options); return worker; },
          from(element) { window.__converter.from.push(element && element.id); return worker; },
          save() { window.__converter.saved++; return Promise.resolve(); },
        };
        return worker;
      };
    }
  }, converterStub);
  await page.goto(pathToFileURL(join(dir, file)).href);
  return { page, dialogs, pageErrors };
}

try {
  for (const spec of manifest.pages) {
    const name = spec.file;
    const { page, pageErrors } = await open(spec.file);

    check(await page.evaluate(() => document.documentElement.lang) === spec.lang, `${name}: lang ${spec.lang}`);
    check(await page.locator('#print-area thead th').count() === 5, `${name}: five column headings`);
    checkTable(name, await page.evaluate(readTable), spec.rows);
    check(await page.evaluate(() => window.__injected) === undefined, `${name}: no markup from issue texts ran`);

    const toolbar = page.locator('.export-toolbar');
    if (spec.kind === 'preview') {
      check(await toolbar.count() === 1, `${name}: one button bar`);
      const buttons = await toolbar.locator('button').allTextContents();
      check(isDeepStrictEqual(buttons, [`\u{1F5A8} ${manifest.printCaption}`, `\u2B07 ${manifest.pdfCaption}`]),
        `${name}: button captions`, buttons);
      check(await toolbar.isVisible(), `${name}: button bar shown on screen`);
      await page.emulateMedia({ media: 'print' });
      const display = await toolbar.evaluate((e) => getComputedStyle(e).display);
      check(display === 'none' && !(await toolbar.isVisible()), `${name}: button bar hidden when printed`, display);
      check(await page.locator('#print-area table').isVisible(), `${name}: table still printed`);
      await page.emulateMedia({ media: 'screen' });
    } else {
      check(await toolbar.count() === 0 && await page.locator('button, script').count() === 0,
        `${name}: no buttons and no script`);
    }
    check(pageErrors.length === 0, `${name}: no script errors`, pageErrors);
    await page.close();

    // A click on a link to a file beside the document opens that very file,
    // from wherever the page lies.
    for (const f of spec.follow || []) {
      const { page } = await open(spec.file);
      const anchor = page.locator('#print-area a').filter({ hasText: f.text }).first();
      const [opened] = await Promise.all([context.waitForEvent('page', { timeout: 20000 }), anchor.click()]);
      await opened.waitForLoadState();
      const shown = await opened.evaluate(() => (document.body ? document.body.innerText : ''));
      check(opened.url() === f.url && shown.trim() === f.content,
        `${name}: ${f.text} opens the file beside the document`, { url: opened.url(), want: f.url, shown });
      await opened.close();
      await page.close();
    }

    if (spec.kind !== 'preview')
      continue;

    // Print button.
    {
      const { page, dialogs } = await open(spec.file);
      await page.locator('button[onclick="doPrint()"]').click();
      check(isDeepStrictEqual(await page.evaluate(() => window.__calls), ['print']) && dialogs.length === 0,
        `${name}: print button opens the print dialog`);
      await page.close();
    }
    // Save-PDF button without a converter: the translated message, then print.
    {
      const { page, dialogs, pageErrors } = await open(spec.file);
      await page.locator('button[onclick="savePDF()"]').click();
      const calls = await page.evaluate(() => window.__calls);
      check(dialogs.length === 1 && dialogs[0].type === 'alert', `${name}: save PDF without converter shows one alert`, dialogs);
      check(dialogs[0]?.message === manifest.fallback, `${name}: alert shows the translated fallback message exactly`,
        { got: dialogs[0]?.message, want: manifest.fallback });
      check(isDeepStrictEqual(calls, ['alert', 'print']), `${name}: print follows the alert`, calls);
      check(pageErrors.length === 0, `${name}: no script errors on save PDF`, pageErrors);
      await page.close();
    }
    // Save-PDF button with a converter present.
    {
      const { page, dialogs, pageErrors } = await open(spec.file, { converterStub: true });
      await page.locator('button[onclick="savePDF()"]').click();
      const converter = await page.evaluate(() => window.__converter);
      const expectedOptions = {
        margin: 10,
        filename: 'Tolvane_20240131_0905.pdf',
        image: { type: 'jpeg', quality: 0.98 },
        html2canvas: { scale: 2, useCORS: true },
        jsPDF: { unit: 'mm', format: 'a4', orientation: 'portrait' },
      };
      check(converter.calls === 1 && isDeepStrictEqual(converter.options, [expectedOptions]),
        `${name}: converter gets the PDF options`, converter.options);
      check(isDeepStrictEqual(converter.from, ['print-area']) && converter.saved === 1,
        `${name}: converter renders print-area and saves`, converter);
      check(dialogs.length === 0 && (await page.evaluate(() => window.__calls)).length === 0,
        `${name}: no alert and no print dialog with a converter`);
      check(pageErrors.length === 0, `${name}: no script errors with a converter`, pageErrors);
      await page.close();
    }
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}

console.log(failures === 0 ? 'all browser checks passed' : `${failures} browser check(s) failed`);
process.exit(failures === 0 ? 0 : 1);
