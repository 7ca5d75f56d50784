// The comparison interface in the real window: two trees from the command
// line, their rows and states, browsing in step, the switches, the report,
// the theme, and what the command line puts behind the help button.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { By } from "selenium-webdriver";

import { buildDir, makeTree, startApp, tempDir } from "./lib/app.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Sets every entry's modification time below `root` to `seconds`, files and
// directories alike, so that only the times a test changes differ.
function touchAll(root, seconds) {
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const p = path.join(root, entry.name);
    if (entry.isDirectory()) touchAll(p, seconds);
    fs.utimesSync(p, seconds, seconds);
  }
}

function makeFixtures() {
  const base = tempDir("kestrova-ui-");
  const left = makeTree(path.join(base, "left"), {
    "same.txt": "same", "bigger.txt": "12", "timed.txt": "tt", "onlyLeft.txt": "l",
    a: { b: { c: { "deep.txt": "one" } } }, leftDir: { inner: {} }, both: {},
  });
  const right = makeTree(path.join(base, "right"), {
    "same.txt": "same", "bigger.txt": "123", "timed.txt": "tt", "onlyRight.txt": "r",
    a: { b: { c: { "deep.txt": "two!" } } }, rightDir: {}, both: {},
  });
  touchAll(left, 1700000000);
  touchAll(right, 1700000000);
  fs.utimesSync(path.join(right, "timed.txt"), 1700000100, 1700000100);
  return { base, left, right };
}

// Every panel's rows as "name:state" and its status bar's text.
async function panels(app) {
  return app.run(`
    return [...document.querySelectorAll(".app > .main > .file-panel")].map((panel) => ({
      rows: [...panel.querySelectorAll("tbody tr")].map((tr) =>
        tr.cells[0].textContent + ":" + tr.cells[1].textContent),
      status: panel.querySelector(":scope > .status").textContent,
      header: panel.querySelector(":scope > .header").textContent,
    }));`);
}

async function waitFor(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}

const loadedBoth = (app) =>
  waitFor(async () => {
    const [l, r] = await panels(app);
    return l.status.startsWith("Dirs:") && r.status.startsWith("Dirs:") && l.rows.some((row) => !row.endsWith(":-"));
  }, "both trees and their comparison");

const toolbarButton = (app, text) =>
  app.driver.findElement(By.xpath(`//div[contains(@class,"level-right")]//button[normalize-space(.)="${text}"]`));
const byTitle = (app, title, panel) =>
  app.driver.findElement(By.xpath(`(//div[contains(@class,"file-panel")])[${panel}]//button[@title="${title}"]`));
const rowLink = (app, name, panel) =>
  app.driver.findElement(By.xpath(`(//div[contains(@class,"file-panel")])[${panel}]//tbody//a[normalize-space(.)="${name}"]`));

const statusLines = (app, name) => {
  const prefix = `FilePanel '${name}': status changed to '`;
  return app.output().split("\n").filter((l) => l.includes(prefix)).map((l) => l.slice(l.indexOf(prefix) + prefix.length, -1));
};

async function screenshot(app, name) {
  // Colour transitions ended (a theme switch starts many), then two frames,
  // so that what the DOM holds has been painted.
  await app.runAsync(`Promise.all(document.getAnimations().map((a) => a.finished.catch(() => {}))).then(
    () => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
  const folder = path.join(buildDir, "screenshots");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, name), Buffer.from(await app.driver.takeScreenshot(), "base64"));
}

describe("two trees from the command line", () => {
  let app;
  let fixtures;
  before(async () => {
    fixtures = makeFixtures();
    app = await startApp({ args: [fixtures.left, fixtures.right] });
    await loadedBoth(app);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(fixtures.base, { recursive: true, force: true });
  });

  it("titles the native window and writes the start-up lines in order", async () => {
    assert.deepEqual(await app.invoke("plugin:window|title", { label: "main" }), { ok: true, value: "Kestrova v0.7.1" });
    const out = app.output();
    const at = (text) => out.indexOf(text);
    for (const text of ["FilePanel 'Left': status changed to 'clear'", "FilePanel 'Right': status changed to 'clear'",
      "Initializing app", "Left path: " + fixtures.left, "Right path: " + fixtures.right]) {
      assert.ok(at(text) >= 0, text);
    }
    assert.ok(at("FilePanel 'Right': status changed to 'clear'") < at("Initializing app"));
    assert.ok(at("Left path: ") < at("Right path: "));
    const heading = await app.run(`const h = document.querySelector(".app > .header h1.title");
      return { text: h.textContent, title: h.title };`);
    assert.equal(heading.text, "Kestrova");
    assert.match(heading.title, /^Kestrova version 0\.7\.1 on linux\/unix \[x86_64\] \(linux v[^)]+\) - /);
  });

  it("shows each side's rows with their states and counts", async () => {
    const [l, r] = await panels(app);
    assert.deepEqual(l.rows, ["a:changed", "both:unchanged", "leftDir:extra", "bigger.txt:changed",
      "onlyLeft.txt:extra", "same.txt:unchanged", "timed.txt:unchanged"]);
    assert.deepEqual(r.rows, ["a:changed", "both:unchanged", "rightDir:extra", "bigger.txt:changed",
      "onlyRight.txt:extra", "same.txt:unchanged", "timed.txt:unchanged"]);
    assert.equal(l.status, "Dirs: 3Files: 4.../");
    assert.match(l.header, /^left/);
    const sizes = await app.run(`return [...document.querySelectorAll(".file-panel")[1].querySelectorAll("tbody tr")]
      .map((tr) => tr.cells[2].textContent);`);
    assert.deepEqual(sizes, ["", "", "", "3", "1", "4", "2"]);
    await screenshot(app, "loaded-light.png");
  });

  it("rolls a change three levels down up, and browses both panels in step", async () => {
    const before = [statusLines(app, "Left").length, statusLines(app, "Right").length];
    await rowLink(app, "a", 1).click();
    await waitFor(async () => (await panels(app))[1].rows.join() === "b:changed", "right panel in a");
    // The console lines reach the app's output a little after the rows show.
    const lines = () => [statusLines(app, "Left").slice(before[0]), statusLines(app, "Right").slice(before[1])];
    await waitFor(async () => lines()[0].length >= 2 && lines()[1].length >= 1, "the moves' status lines");
    assert.deepEqual(lines(), [["loaded", "loaded"], ["loaded"]]);

    await rowLink(app, "b", 2).click();
    await waitFor(async () => (await panels(app))[0].rows.join() === "c:changed", "left panel in a/b");
    await rowLink(app, "c", 1).click();
    await waitFor(async () => (await panels(app))[1].rows.join() === "deep.txt:changed", "right panel in a/b/c");
    assert.equal((await panels(app))[0].status, "Dirs: 0Files: 1.../a/b/c");

    await byTitle(app, "Go to the top of the directory tree", 2).click();
    await waitFor(async () => (await panels(app))[0].status === "Dirs: 3Files: 4.../", "both at the top");
  });

  it("recomputes for Time and Size; hiding a state hides rows but not counts", async () => {
    await toolbarButton(app, "Time").click();
    await waitFor(async () => (await panels(app))[0].rows.includes("timed.txt:changed"), "time compared");
    await toolbarButton(app, "Size").click();
    await waitFor(async () => (await panels(app))[0].rows.includes("bigger.txt:unchanged"), "size not compared");
    assert.ok((await panels(app))[0].rows.includes("a:unchanged"));
    await toolbarButton(app, "Time").click();
    await toolbarButton(app, "Size").click();
    await waitFor(async () => (await panels(app))[0].rows.includes("bigger.txt:changed"), "defaults again");

    await toolbarButton(app, "Unchanged").click();
    await waitFor(async () => !(await panels(app))[0].rows.some((r) => r.endsWith(":unchanged")), "unchanged hidden");
    const [l] = await panels(app);
    assert.deepEqual(l.rows, ["a:changed", "leftDir:extra", "bigger.txt:changed", "onlyLeft.txt:extra"]);
    assert.equal(l.status, "Dirs: 3Files: 4.../");
    await toolbarButton(app, "Unchanged").click();
  });

  it("shows the report tree with its carets, and closes it", async () => {
    await app.driver.findElement(By.css('button[title="Show a report of the differences"]')).click();
    const report = () => app.run(`
      const box = document.querySelector("#root > .modal.is-active .box");
      if (!box) return null;
      return { title: box.querySelector("h2").textContent,
        nodes: [...box.querySelectorAll("li")].map((li) => {
          const line = li.querySelector(":scope > .icon-text");
          return [line.children[2].textContent, line.querySelector(".tag").textContent,
                  line.children[0].querySelector("svg")?.getAttribute("data-icon") ?? "-", li.className];
        }) };`);
    const first = await waitFor(report, "the report");
    assert.equal(first.title, "Differences between 'left' and 'right'");
    assert.deepEqual(first.nodes, [
      ["/", "both", "caret-down", ""],
      ["a", "both", "caret-right", "collapsed"],
      ["both", "both", "-", "collapsed"],
      ["leftDir", "leftOnly", "caret-right", "collapsed"],
      ["rightDir", "rightOnly", "-", "collapsed"],
    ]);
    await app.driver.findElement(By.xpath('//li[span/span[3][text()="a"]]/span/span[1]')).click();
    const opened = await waitFor(async () => ((await report()).nodes.length === 6 ? report() : null), "a opened");
    assert.deepEqual(opened.nodes[2], ["b", "both", "caret-right", "collapsed"]);
    await screenshot(app, "report-light.png");

    await app.driver.findElement(By.css('#root > .modal button[aria-label="close"]')).click();
    await waitFor(async () => (await report()) === null, "the report closed");
    await app.driver.findElement(By.css('button[title="Show a report of the differences"]')).click();
    assert.equal((await waitFor(report, "the report again")).nodes.length, 5);
    await app.driver.findElement(By.xpath('//div[contains(@class,"modal")]//button[normalize-space(.)="Close"]')).click();
    await waitFor(async () => (await report()) === null, "the report closed again");
  });

  it("switches the theme of the page and of the window", async () => {
    await toolbarButton(app, "Light").click();
    await waitFor(async () => (await app.run("return document.documentElement.dataset.theme")) === "dark", "dark");
    assert.deepEqual(await app.invoke("plugin:window|theme", { label: "main" }), { ok: true, value: "dark" });
    assert.equal(await app.run("return getComputedStyle(document.documentElement).colorScheme"), "dark");
    await toolbarButton(app, "Dark");
    await screenshot(app, "loaded-dark.png");
    await toolbarButton(app, "Dark").click();
    await waitFor(async () => (await app.run("return document.documentElement.dataset.theme")) === "light", "light");
    await toolbarButton(app, "Light");
  });

  it("refreshes a tree and closes it", async () => {
    fs.writeFileSync(path.join(fixtures.right, "new.txt"), "new");
    await byTitle(app, "Refresh the current directory tree", 2).click();
    await waitFor(async () => (await panels(app))[1].rows.includes("new.txt:extra"), "the refreshed tree");
    await byTitle(app, "Close the current directory tree", 2).click();
    await waitFor(async () => (await panels(app))[1].status === "No directory selected", "the closed panel");
    assert.ok((await panels(app))[0].rows.every((r) => r.endsWith(":-")));
    assert.equal(await app.run(`return document.querySelector('button[title="Show a report of the differences"]').disabled`), true);
  });
});

describe("a directory of thousands of files", () => {
  let app;
  let base;
  before(async () => {
    base = tempDir("kestrova-ui-big-");
    const files = Object.fromEntries(Array.from({ length: 3000 }, (_, i) => ["f" + String(i).padStart(4, "0"), "x"]));
    const left = makeTree(path.join(base, "left"), files);
    const right = makeTree(path.join(base, "right"), { ...files, f2999: "changed" });
    touchAll(left, 1700000000);
    touchAll(right, 1700000000);
    app = await startApp({ args: [left, right] });
    await waitFor(() => app.run(`return [...document.querySelectorAll(".file-panel")]
      .every((panel) => panel.querySelector("tbody .tag") !== null)`), "the comparison");
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(base, { recursive: true, force: true });
  });

  // The left panel's shown rows with their place in the full list, height,
  // background and where they lie against the scrolling part.
  const shownRows = () => app.run(`
    const panel = document.querySelector(".file-panel");
    const main = panel.querySelector(":scope > .main");
    const view = main.getBoundingClientRect();
    const body = panel.querySelector("tbody");
    const top = body.getBoundingClientRect().top;
    const rows = [...body.querySelectorAll(":scope > tr:not(.spacer)")].map((tr) => {
      const r = tr.getBoundingClientRect();
      return { name: tr.cells[0].textContent, state: tr.cells[1].textContent, top: r.top - top, height: r.height,
               visible: r.bottom > view.top && r.top < view.bottom, background: getComputedStyle(tr).backgroundColor };
    });
    return { rows, bodyHeight: body.getBoundingClientRect().height, scrollHeight: main.scrollHeight,
             clientHeight: main.clientHeight };`);

  it("lays out only the rows near the visible part, each where it would be in the whole list", async () => {
    const start = await shownRows();
    assert.ok(start.rows.length >= 100 && start.rows.length < 500, `${start.rows.length} rows laid out`);
    const height = start.rows[0].height;
    assert.ok(Math.abs(start.bodyHeight - 3000 * height) < 3000 * 0.01, `body ${start.bodyHeight} for rows of ${height}`);
    const stripes = [start.rows[0].background, start.rows[1].background];
    assert.notEqual(stripes[0], stripes[1]);

    // Scroll to the middle and to the end: the rows seen are the ones at
    // that height of the full list, striped as in it.
    for (const where of ["main.scrollHeight / 2", "main.scrollHeight"]) {
      await app.run(`const main = document.querySelector(".file-panel > .main"); main.scrollTop = ${where};`);
      await app.runAsync("requestAnimationFrame(() => requestAnimationFrame(() => done()))");
      const now = await waitFor(async () => {
        const r = await shownRows();
        return r.rows.some((row) => row.visible) && r.rows.filter((row) => row.visible).length > 5 ? r : undefined;
      }, "rows in the scrolled part");
      for (const row of now.rows) {
        const index = Number(row.name.slice(1));
        assert.ok(Math.abs(row.top - index * height) < 2, `${row.name} at ${row.top}, expected ${index * height}`);
        assert.equal(row.background, stripes[index % 2], row.name);
      }
      assert.ok(now.rows.some((row) => row.visible && Number(row.name.slice(1)) > 1000));
    }
    const end = await shownRows();
    assert.deepEqual(end.rows.at(-1), { ...end.rows.at(-1), name: "f2999", state: "changed", visible: true });
  });
});

describe("long names and long lists at 800 x 600", () => {
  let app;
  let base;
  const rootName = (side) => (side + "-" + "a-root-with-a-long-name-".repeat(4)).slice(0, 82);
  const longFile = "a-file-name-that-goes-on-".repeat(10).slice(0, 240);
  before(async () => {
    base = tempDir("kestrova-ui-long-");
    const dirs = Object.fromEntries(Array.from({ length: 60 }, (_, i) => ["d" + String(i).padStart(2, "0"), { "inner.txt": "i" }]));
    const common = { ...dirs, [longFile]: "long", "short.txt": "s" };
    const left = makeTree(path.join(base, rootName("left")), { ...common, "changed.txt": "1", "onlyLeft.txt": "l" });
    const right = makeTree(path.join(base, rootName("right")), { ...common, "changed.txt": "22" });
    touchAll(left, 1700000000);
    touchAll(right, 1700000000);
    app = await startApp({ args: [left, right] });
    await loadedBoth(app);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(base, { recursive: true, force: true });
  });

  // What of each panel lies outside the window or its body, and what is cut.
  const layout = () => app.run(`
    const right = (el) => el.getBoundingClientRect().right;
    return [...document.querySelectorAll(".app > .main > .file-panel")].map((panel) => {
      const main = panel.querySelector(":scope > .main");
      const title = panel.querySelector(":scope > .header .title");
      const rows = [...main.querySelectorAll("tbody > tr:not(.spacer)")];
      const longName = rows.map((tr) => tr.cells[0].querySelector(".icon-text > span:last-child"))
        .find((span) => span.textContent.length === 240);
      return {
        width: window.innerWidth,
        buttonsInWindow: [...panel.querySelectorAll(":scope > .header button")].every((b) => right(b) <= window.innerWidth),
        titleCut: title.scrollWidth > title.clientWidth && getComputedStyle(title).textOverflow === "ellipsis",
        panelScrollsSideways: panel.scrollWidth > panel.clientWidth,
        bodyScrollsSideways: main.scrollWidth > main.clientWidth,
        cellsInBody: rows.every((tr) => [...tr.cells].every((td) => right(td) <= right(main) + 0.5)),
        longNameCut: longName.scrollWidth > longName.clientWidth && getComputedStyle(longName).textOverflow === "ellipsis",
        longNameTooltip: longName.title.length,
        rowHeights: [...new Set(rows.map((tr) => Math.round(tr.getBoundingClientRect().height)))].length,
      };
    });`);

  it("cuts long titles and names so that the buttons and all four columns stay in view", async () => {
    for (const panel of await layout()) {
      assert.deepEqual(panel, {
        width: 800, buttonsInWindow: true, titleCut: true, panelScrollsSideways: false, bodyScrollsSideways: false,
        cellsInBody: true, longNameCut: true, longNameTooltip: 240, rowHeights: 1,
      });
    }
    await screenshot(app, "long-names-light.png");
  });

  it("shows each panel's new directory from its top after a move", async () => {
    const scrolls = () => app.run(`return [...document.querySelectorAll(".file-panel > .main")].map((m) => m.scrollTop);`);
    await app.run(`for (const main of document.querySelectorAll(".file-panel > .main")) main.scrollTop = main.scrollHeight;`);
    await app.runAsync("requestAnimationFrame(() => requestAnimationFrame(() => done()))");
    assert.ok((await scrolls()).every((top) => top > 0));
    await rowLink(app, "d59", 1).click();
    await waitFor(async () => (await panels(app)).every((p) => p.rows.join() === "inner.txt:unchanged"), "both in d59");
    assert.deepEqual(await scrolls(), [0, 0]);
    await byTitle(app, "Go to the top of the directory tree", 1).click();
    await waitFor(async () => (await panels(app))[1].status.startsWith("Dirs: 60"), "both at the top");
    assert.deepEqual(await scrolls(), [0, 0]);
  });

  // Relative luminance of an element's background, 0 (black) to 1 (white).
  const luminance = (selector) => app.run(`
    const [r, g, b] = getComputedStyle(document.querySelector(arguments[0])).backgroundColor
      .match(/[\\d.]+/g).slice(0, 3).map((v) => {
        const c = Number(v) / 255;
        return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;`, selector);
  const toolbar = (title) => `.app > .header button[title="${title}"]`;

  it("shows the report's close button and reads switches the same way in both themes", async () => {
    const reportButton = 'button[title="Show a report of the differences"]';
    const closeButton = '#root > .modal.is-active button[aria-label="close"]';
    for (const theme of ["light", "dark"]) {
      if (theme === "dark") {
        await toolbarButton(app, "Light").click();
        await waitFor(async () => (await app.run("return document.documentElement.dataset.theme")) === "dark", "dark");
        // Off dimmer than on, on apart from the page, and the unchanged tags
        // no brighter than the changed ones, once the buttons' colour
        // transitions have ended.
        const looks = async () => ({
          page: await luminance("html"),
          sizeOn: await luminance(toolbar("Compare files by size")),
          timeOff: await luminance(toolbar("Compare files by time")),
          unchangedOn: await luminance(toolbar("Show/Hide unchanged files")),
          unchangedTag: await luminance(".file-panel .tag.is-white"),
          changedTag: await luminance(".file-panel .tag.is-warning"),
        });
        await waitFor(async () => {
          const l = await looks();
          return l.timeOff < l.sizeOn && l.unchangedOn - l.page > 0.3 && l.unchangedTag < l.changedTag ? l : null;
        }, "the dark scheme's on, off and tags");
        await screenshot(app, "long-names-dark.png");
      }
      await app.driver.findElement(By.css(reportButton)).click();
      await waitFor(() => app.run(`return document.querySelector(arguments[0]) !== null`, closeButton), "the report");
      const ground = await app.run(`return getComputedStyle(document.querySelector(arguments[0])).backgroundColor`, closeButton);
      assert.notEqual(ground, "rgba(0, 0, 0, 0)", theme);
      await screenshot(app, `report-${theme}-close-button.png`);
      await app.driver.findElement(By.css(closeButton)).click();
      await waitFor(() => app.run(`return document.querySelector(arguments[0]) === null`, closeButton), "closed");
    }
    await toolbarButton(app, "Dark").click();
  });
});

describe("the command line", () => {
  // The text that the help button would show in its message box.
  async function helpButtonText(app) {
    await app.waitForOutput(/Initializing app/);
    await sleep(500);
    return app.run(`
      const help = [...document.querySelectorAll(".level-right button")].find((b) => b.textContent === "?");
      if (!help) return null;
      let shown = null;
      const alert = window.alert;
      window.alert = (text) => { shown = text; };
      help.click();
      window.alert = alert;
      return shown;`);
  }

  it("puts the help text behind the help button for -h and loads nothing", async () => {
    const app = await startApp({ args: ["-h"] });
    try {
      const text = await helpButtonText(app);
      assert.match(text, /^Kestrova - visually compare the contents of two directory trees\n\nUsage: kestrova \[left\] \[right\]\n/);
      assert.match(text, /\n {2}-h, --help {5}Print help\n {2}-V, --version {2}Print version\n$/);
      assert.doesNotMatch(app.output(), /status changed to 'loading'/);
    } finally {
      await app.stop();
    }
  });

  it("puts the parser's failure behind the help button for a third word", async () => {
    const dir = tempDir();
    const app = await startApp({ args: [dir, dir, "extra"] });
    try {
      const text = await helpButtonText(app);
      assert.match(text, /^failed to parse arguments: error: unexpected argument 'extra' found\n/);
      assert.doesNotMatch(app.output(), /status changed to 'loading'|Left path: /);
    } finally {
      await app.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it("shows no help button without arguments or for -V", async () => {
    for (const args of [[], ["-V"]]) {
      const app = await startApp({ args });
      try {
        assert.equal(await helpButtonText(app), null, JSON.stringify(args));
        assert.doesNotMatch(app.output(), /status changed to 'loading'/);
      } finally {
        await app.stop();
      }
    }
  });
});

describe("theme at start", () => {
  it("starts light while the system prefers dark", async () => {
    const app = await startApp({ env: { GTK_THEME: "Adwaita:dark" } });
    try {
      await waitFor(async () => (await app.run("return document.querySelector('h1.title').textContent")) === "Kestrova",
                    "the heading");
      await sleep(500);
      assert.equal(await app.run("return document.documentElement.dataset.theme"), "light");
      assert.deepEqual(await app.invoke("plugin:window|theme", { label: "main" }), { ok: true, value: "light" });
      assert.equal(await app.run(`return [...document.querySelectorAll(".level-right button")][0].textContent`), "Light");
      await screenshot(app, "empty-light-on-dark-system.png");
    } finally {
      await app.stop();
    }
  });
});
