// Drops the parts of the style framework that nothing on the page can use,
// so that the web view parses and matches a fraction of the framework at
// every start: a rule whose selectors each need a class that the page's
// script never names, then every custom property that no var() reads any
// more. The page's own stylesheet keeps every rule and every property.
import { readFileSync } from "node:fs";
import { transform, type Selector, type Visitor } from "lightningcss";
import type { Plugin } from "vite";

// Every word that could be a class name or a part of one.
export function wordsOf(text: string): Set<string> {
  return new Set(text.match(/[A-Za-z0-9_-]+/g) ?? []);
}

// A class is used when the script names it whole, or names it as a prefix
// ("is-") and the rest ("warning") as a word of its own: a class built from
// two strings keeps its rules.
export function classCounter(words: Set<string>): (name: string) => boolean {
  const prefixes = [...words].filter((w) => w.endsWith("-"));
  return (name) => words.has(name) || prefixes.some((p) => name.startsWith(p) && words.has(name.slice(p.length)));
}

// The classes that a stylesheet's selectors name, and the custom properties
// that it sets.
export function classesOf(css: string): Set<string> {
  return new Set([...css.matchAll(/\.(-?[A-Za-z_][\w-]*)/g)].map((m) => m[1]));
}
export function propertiesOf(css: string): Set<string> {
  return new Set([...css.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
}

// Only a class of the selector's own compounds rules it out: one inside
// :not(), :is(), :where() or :has() does not.
function selectorCanMatch(selector: Selector, used: (name: string) => boolean): boolean {
  return selector.every((part) => part.type !== "class" || used(part.name));
}

function run(css: string, visitor: Visitor<never>): string {
  return transform({ filename: "page.css", code: Buffer.from(css), minify: true, visitor }).code.toString();
}

export interface Kept {
  usedClass(name: string): boolean;
  ownProperties: Set<string>;
}

export function dropUnused(css: string, kept: Kept): string {
  // A rule is kept whole or dropped whole: the transform cannot write back
  // every rule it reads, only leave it or remove it.
  let out = run(css, {
    Rule: {
      style: (rule) => (rule.value.selectors.some((s) => selectorCanMatch(s, kept.usedClass)) ? undefined : []),
    },
  });
  // A property read only by a dropped one goes in the next round.
  for (;;) {
    const read = new Set<string>();
    run(out, {
      Variable(v) {
        read.add(v.name.ident);
      },
    });
    const before = out;
    out = run(out, {
      Declaration: {
        // Properties that the parser does not know come here too.
        custom: (d) =>
          !d.name.startsWith("--") || read.has(d.name) || kept.ownProperties.has(d.name) ? undefined : [],
      },
    });
    if (out === before) return out;
  }
}

// The build step: runs once the script is bundled, over the one stylesheet.
export function unusedRules(ownStylesheet: string): Plugin {
  return {
    name: "unused-rules",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const files = Object.values(bundle);
      const script = files.map((f) => (f.type === "chunk" ? f.code : "")).join("\n");
      const own = readFileSync(ownStylesheet, "utf8");
      const ownClasses = classesOf(own);
      const named = classCounter(wordsOf(script));
      const kept = {
        usedClass: (name: string) => ownClasses.has(name) || named(name),
        ownProperties: propertiesOf(own),
      };
      for (const file of files) {
        if (file.type === "asset" && file.fileName.endsWith(".css")) {
          file.source = dropUnused(String(file.source), kept);
        }
      }
    },
  };
}
