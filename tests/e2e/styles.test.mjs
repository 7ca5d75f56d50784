// The served stylesheet holds only the parts of the style framework that the
// page can use: the window must look exactly as with the whole framework and
// the page's own rules, in each theme, with the report open and closed.
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";

import { makeTree, startApp, tempDir } from "./lib/app.mjs";

// Minified as the page build does, which writes some values in other units.
const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../ui");
const { transform, Features } = createRequire(path.join(ui, "package.json"))("lightningcss");
const whole = transform({
  filename: "whole.css",
  code: Buffer.concat(
    [path.join(ui, "node_modules/bulma/css/bulma.css"), path.join(ui, "src/styles.css")].map((f) => fs.readFileSync(f)),
  ),
  minify: true,
  exclude: Features.LightDark,
}).code.toString();

// Every element's computed style, and the drawn parts of its ::before and
// ::after; custom properties are left out, as they draw nothing themselves.
const SNAPSHOT = `
  const out = [];
  for (const el of document.querySelectorAll("body *")) {
    const style = getComputedStyle(el);
    const props = {};
    for (let i = 0; i < style.length; i++) {
      if (!style[i].startsWith("--")) props[style[i]] = style.getPropertyValue(style[i]);
    }
    for (const pseudo of ["::before", "::after"]) {
      const p = getComputedStyle(el, pseudo);
      props[pseudo] = [p.content, p.display, p.width, p.height, p.backgroundColor, p.borderColor].join("|");
    }
    out.push([el.tagName + "." + el.getAttribute("class"), props]);
  }
  return JSON.stringify(out);`;

// Puts one stylesheet in place of the page's, without transitions, so that
// a theme switch has no colour half-way.
const USE_STYLESHEET = `
  document.querySelector("link[rel=stylesheet]")?.remove();
  let sheet = document.getElementById("e2e-sheet");
  if (!sheet) {
    sheet = document.createElement("style");
    sheet.id = "e2e-sheet";
    document.head.append(sheet);
  }
  sheet.textContent = "*,::before,::after{transition:none!important}" + arguments[0];
  return document.body.offsetHeight;`;

describe("the page's stylesheet", () => {
  let app;
  let served;
  before(async () => {
    const base = tempDir();
    makeTree(path.join(base, "left"), { a: { x: "1", y: "22" }, b: { z: "3" }, "f.txt": "abc", "g.txt": "1" });
    makeTree(path.join(base, "right"), { a: { x: "1", y: "2" }, c: { q: "3" }, "f.txt": "abcd", "h.txt": "1" });
    app = await startApp({ args: [path.join(base, "left"), path.join(base, "right")] });
    await app.waitForOutput(/'Left': status changed to 'loaded'/);
    await app.waitForOutput(/'Right': status changed to 'loaded'/);
    served = await app.runAsync(`
      const href = document.querySelector("link[rel=stylesheet]").getAttribute("href");
      done(await (await fetch(href)).text());`);
  });
  after(() => app?.stop());

  const compare = async (state) => {
    await app.driver.executeScript(USE_STYLESHEET, served);
    const trimmed = JSON.parse(await app.run(SNAPSHOT));
    await app.driver.executeScript(USE_STYLESHEET, whole);
    const full = JSON.parse(await app.run(SNAPSHOT));
    assert.deepEqual(trimmed.map(([el]) => el), full.map(([el]) => el), state);
    const differences = [];
    full.forEach(([el, props], i) => {
      for (const [name, value] of Object.entries(props)) {
        if (trimmed[i][1][name] !== value) differences.push(`${el} ${name}: ${trimmed[i][1][name]} for ${value}`);
      }
    });
    assert.deepEqual(differences.slice(0, 10), [], state);
  };
  const click = (title) => app.run(`document.querySelector('button[title="${title}"]').click()`);

  it("is a fraction of the whole framework", () => {
    assert.ok(served.length < whole.length / 3, `${served.length} bytes of ${whole.length}`);
  });

  it("draws the window as the whole framework does", async () => {
    await compare("light");
    await click("Switch dark/light mode");
    await compare("dark");
    await click("Show a report of the differences");
    await compare("dark, report");
    await click("Switch dark/light mode");
    await compare("light, report");
  });
});
