import { describe, expect, it, vi } from "vitest";
import { file, installFakeHost, unreadable, type Contents } from "../test/fakeHost";
import { CHANGED, EXTRA, TreeDiff, UNCHANGED } from "./diff";
import { RootDirectory } from "./tree";

async function trees(left: Contents, right: Contents): Promise<[RootDirectory, RootDirectory]> {
  installFakeHost({ tree: { "/left": left, "/right": right } });
  const never = () => false;
  return [await RootDirectory.load("/left", never), await RootDirectory.load("/right", never)];
}

async function states(left: Contents, right: Contents, compareSize = true, compareTime = false) {
  const [l, r] = await trees(left, right);
  const diff = new TreeDiff(l, r, compareSize, compareTime);
  return Object.fromEntries([...diff.diffMap].map(([key, state]) => [key, state[0]]));
}

describe("TreeDiff", () => {
  it("finds identical trees unchanged, with one state per path of either tree but the root", async () => {
    const contents = { "f.txt": file(3, 100), d: { "g.txt": file(4, 200), e: {} }, empty: {} };
    const [l, r] = await trees(contents, contents);
    const diff = new TreeDiff(l, r, true, true);
    expect(diff.leftTree).toBe(l);
    expect(diff.rightTree).toBe(r);
    const keys = new Set([...l.entryMap.keys(), ...r.entryMap.keys()]);
    keys.delete("");
    expect(new Set(diff.diffMap.keys())).toEqual(keys);
    for (const state of diff.diffMap.values()) expect(state).toEqual(["unchanged", "is-white"]);
    // Every judgement is a pair of its own.
    const pairs = new Set<unknown>(diff.diffMap.values());
    expect(pairs.size).toBe(diff.diffMap.size);
    expect(pairs.has(UNCHANGED)).toBe(false);
  });

  it("names the three states with their classes", () => {
    expect([UNCHANGED, CHANGED, EXTRA]).toEqual([
      ["unchanged", "is-white"],
      ["changed", "is-warning"],
      ["extra", "is-success"],
    ]);
  });

  it.each([
    ["neither flag", false, false, { f: "unchanged", g: "unchanged", h: "unchanged" }],
    ["size only", true, false, { f: "changed", g: "unchanged", h: "changed" }],
    ["time only", false, true, { f: "unchanged", g: "changed", h: "changed" }],
    ["both flags", true, true, { f: "changed", g: "changed", h: "changed" }],
  ])("compares files by %s", async (_, compareSize, compareTime, expected) => {
    // f differs in size only, g in time only, h in both; same stays equal.
    const left = { f: file(1, 50), g: file(7, 50), h: file(1, 50), same: file(2, 60) };
    const right = { f: file(2, 50), g: file(7, 51), h: file(2, 51), same: file(2, 60) };
    expect(await states(left, right, compareSize, compareTime)).toEqual({ ...expected, same: "unchanged" });
  });

  it("with both flags off, changes a common directory only for a one-sided entry below it", async () => {
    expect(
      await states(
        { d: { g: file(1, 1) }, e: { h: file(1, 1) } },
        { d: { g: file(3, 3) }, e: { h: file(5, 5), i: file() } },
        false,
        false,
      ),
    ).toEqual({ d: "unchanged", "d/g": "unchanged", e: "changed", "e/h": "unchanged", "e/i": "extra" });
  });

  it("rolls a right-only entry up into a directory the left pass found unchanged", async () => {
    expect(await states({ a: { x: file(1) } }, { a: { x: file(1), y: file(1) } })).toEqual({
      a: "changed",
      "a/x": "unchanged",
      "a/y": "extra",
    });
  });

  it("rolls a changed file three levels down up through every directory", async () => {
    expect(
      await states(
        { a: { b: { c: file(1) }, k: file(1) }, z: { c: file(1) } },
        { a: { b: { c: file(2) }, k: file(1) }, z: { c: file(1) } },
      ),
    ).toEqual({
      a: "changed",
      "a/b": "changed",
      "a/b/c": "changed",
      "a/k": "unchanged",
      z: "unchanged",
      "z/c": "unchanged",
    });
  });

  it.each([
    ["file left, directory right", { top: { x: file(1) } }, { top: { x: { inner: file(), deeper: { z: file() } } } }],
    ["directory left, file right", { top: { x: { inner: file(), deeper: { z: file() } } } }, { top: { x: file(1) } }],
  ])("marks a %s clash extra with everything inside it", async (_, left, right) => {
    expect(await states(left, right)).toEqual({
      top: "changed",
      "top/x": "extra",
      "top/x/inner": "extra",
      "top/x/deeper": "extra",
      "top/x/deeper/z": "extra",
    });
  });

  it("compares names exactly", async () => {
    expect(await states({ Docs: { f: file() } }, { docs: { f: file() } })).toEqual({
      Docs: "extra",
      "Docs/f": "extra",
      docs: "extra",
      "docs/f": "extra",
    });
  });

  it.each([
    ["left", {}, { a: { b: file() }, c: file() }],
    ["right", { a: { b: file() }, c: file() }, {}],
  ])("marks every path extra when the %s tree is empty", async (_, left, right) => {
    expect(await states(left, right)).toEqual({ c: "extra", a: "extra", "a/b": "extra" });
  });

  it("marks the other side's copy of a directory that one side failed to read extra", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(
      await states({ s: unreadable(), t: { u: file() } }, { s: { k: file(), deep: { m: file() } }, t: { u: file() } }),
    ).toEqual({
      s: "extra",
      "s/k": "extra",
      "s/deep": "extra",
      "s/deep/m": "extra",
      t: "unchanged",
      "t/u": "unchanged",
    });
    vi.restoreAllMocks();
  });

  it("compares two trees rooted at the file-system root", async () => {
    installFakeHost({ tree: { "/": { a: { x: file(1), y: file(1) }, f: file(1) } } });
    const left = await RootDirectory.load("/", () => false);
    installFakeHost({ tree: { "/": { a: { x: file(2) }, f: file(1), g: {} } } });
    const right = await RootDirectory.load("/", () => false);
    const diff = new TreeDiff(left, right, true, false);
    expect(Object.fromEntries([...diff.diffMap].map(([key, state]) => [key, state[0]]))).toEqual({
      f: "unchanged",
      a: "changed",
      "a/x": "changed",
      "a/y": "extra",
      g: "extra",
    });
  });

  it("judges the same when an entryMap was indexed in another order", async () => {
    const left = { a: { x: file(1), y: file(2) }, b: file(3), c: { z: file() } };
    const right = { a: { x: file(1), w: file() }, b: file(4), d: {} };
    const [l, r] = await trees(left, right);
    const expected = new TreeDiff(l, r, true, false).diffMap;
    // The left map's order holds up to c; the right's, not even its root.
    const c = l.entryMap.get("c")!;
    l.entryMap.delete("c");
    l.entryMap.set("c", c);
    const entries = [...r.entryMap].reverse();
    r.entryMap.clear();
    for (const [key, entry] of entries) r.entryMap.set(key, entry);
    expect(new TreeDiff(l, r, true, false).diffMap).toEqual(expected);
  });

  it("throws when a formed key is in neither tree", async () => {
    const [l, r] = await trees({ a: { x: file() } }, { b: {} });
    l.entryMap.delete("a/x");
    expect(() => new TreeDiff(l, r, true, false)).toThrowError(
      new Error("Internal error: the path 'a/x' was not found in either tree"),
    );
  });
});
