// @vitest-environment node
import { readdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { transform } from "lightningcss";
import { describe, expect, it } from "vitest";
import { classCounter, classesOf, dropUnused, propertiesOf, wordsOf } from "./unusedRules";

const minify = (css: string) => transform({ filename: "t.css", code: Buffer.from(css), minify: true }).code.toString();
const keptOf = (script: string, own = "") => ({
  usedClass: (name: string) => classesOf(own).has(name) || classCounter(wordsOf(script))(name),
  ownProperties: propertiesOf(own),
});

describe("dropUnused", () => {
  const script = `className: "button is-" + colour, colour = "warning"; ["tag", "on"]`;
  it.each([
    [".button{color:red}", ".button{color:red}"],
    [".box{color:red}", ""],
    [".tag .box{color:red}", ""],
    [".tag:not(.box){color:red}", ".tag:not(.box){color:red}"],
    [":is(.box,.tag){color:red}", ":is(.box,.tag){color:red}"],
    ["html[data-theme=dark] .box{color:red}", ""],
    [".button.is-warning{color:red}", ".button.is-warning{color:red}"],
    [".button.is-danger{color:red}", ""],
    // kept whole: one selector of the list can match
    [".box,.tag{color:red}", ".box,.tag{color:red}"],
    ["@media (width<=768px){.box{color:red}.tag{color:blue}}", "@media (width<=768px){.tag{color:#00f}}"],
    ["@media (width<=768px){.box{color:red}}", ""],
    ["html,td{color:red}", "html,td{color:red}"],
  ])("%s", (css, out) => {
    expect(dropUnused(css, keptOf(script))).toBe(out);
  });

  it("drops the custom properties that only dropped rules read, through chains", () => {
    const css = ":root{--a:1px;--b:var(--a);--c:2px;--d:var(--c);--e:3px}.tag{width:var(--b)}.box{width:var(--d)}";
    expect(dropUnused(css, keptOf(script))).toBe(":root{--a:1px;--b:var(--a)}.tag{width:var(--b)}");
  });

  it("keeps the own stylesheet's rules and properties, and properties the parser does not know", () => {
    const own = ":root{--own:1px}.app.debug>div{outline:1px solid #ccc}";
    const css = ".is-float-right{float:right!important;zoom:1}" + own;
    expect(dropUnused(css, keptOf(`"is-float-right"`, own))).toBe(minify(css));
  });
});

describe("the page's stylesheet", () => {
  const ui = fileURLToPath(new URL("..", import.meta.url));
  const sources = (dir: string): string[] =>
    readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
      e.isDirectory()
        ? sources(join(dir, e.name))
        : /\.tsx?$/.test(e.name) && !/\.test\./.test(e.name)
          ? [readFileSync(join(dir, e.name), "utf8")]
          : [],
    );
  const script = [...sources(join(ui, "src")), ...sources(join(ui, "../shell/js/src"))].join("\n");
  const own = readFileSync(join(ui, "src/styles.css"), "utf8");
  const framework = readFileSync(createRequire(import.meta.url).resolve("bulma/css/bulma.css"), "utf8");
  const out = dropUnused(minify(framework + own), keptOf(script, own));

  it("keeps the page's own rules, last and as written", () => {
    expect(out.endsWith(minify(own)), "the own rules at the end").toBe(true);
  });

  it("keeps the framework's rules of the classes that the page builds from parts", () => {
    for (const selector of [".tag.is-warning", ".has-text-success", ".button.is-info.is-light", ".is-float-right"]) {
      const at = out.indexOf(selector);
      expect(at >= 0 && /[,{]/.test(out[at + selector.length]), selector).toBe(true);
    }
    expect(out.length).toBeLessThan(framework.length / 3);
  });
});
