import { afterEach, describe, expect, it, vi } from "vitest";
import { dir, file, installFakeHost, unreadable, type Contents } from "../test/fakeHost";
import { DirectoryEntry, FileEntry, RootDirectory } from "./tree";

const never = () => false;

async function loadFrom(contents: Contents, path = "/root", progress: (p: string) => unknown = never) {
  const host = installFakeHost({ tree: { "/root": contents } });
  const tree = await RootDirectory.load(path, progress);
  return { host, tree };
}

function names(entries: { name: string }[]): string[] {
  return entries.map((entry) => entry.name);
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("RootDirectory.load", () => {
  it("indexes the root, then each directory's files before its subdirectories", async () => {
    const { tree } = await loadFrom([
      ["b.txt", file(1, 10)],
      ["c", dir({ "d.txt": file(2, 20) })],
      ["A.txt", file(3, 30)],
    ]);
    expect([...tree.entryMap.keys()]).toEqual(["", "A.txt", "b.txt", "c", "c/d.txt"]);
    expect(tree.entryMap.get("")).toBe(tree);
    expect(tree.entryMap.get("c/d.txt")).toBe(tree.directories[0].files[0]);
    expect(tree.directories[0].parentDirectory).toBe(tree);
    expect(tree.directories[0].fullPath).toBe("/root/c");
    expect(tree.files[1]).toEqual(new FileEntry("b.txt", 1, 10));
  });

  it("gives an empty root only the empty key", async () => {
    const { tree } = await loadFrom({});
    expect([...tree.entryMap.keys()]).toEqual([""]);
    expect(tree.files).toEqual([]);
    expect(tree.directories).toEqual([]);
  });

  it("keeps the fields in their declared order", async () => {
    const { tree } = await loadFrom({ f: file(), d: {} });
    expect(Object.keys(tree.files[0])).toEqual(["name", "modifiedTime", "size"]);
    expect(Object.keys(tree.directories[0])).toEqual([
      "name",
      "modifiedTime",
      "parentDirectory",
      "directories",
      "files",
      "fullPath",
    ]);
    expect(Object.keys(tree)).toEqual([
      "name",
      "modifiedTime",
      "parentDirectory",
      "directories",
      "files",
      "fullPath",
      "rootPath",
      "entryMap",
    ]);
    expect(tree.directories[0]).toBeInstanceOf(DirectoryEntry);
    expect("size" in tree.directories[0]).toBe(false);
  });

  it.each([
    [
      "case and accents only break ties",
      ["cherry", "Banana", "apple", "a", "A", "á"],
      ["a", "A", "á", "apple", "Banana", "cherry"],
    ],
    ["digits compare as characters", ["file2", "file10", "file1"], ["file1", "file10", "file2"]],
  ])("sorts files and directories by name: %s", async (_, listed, sorted) => {
    const progress: string[] = [];
    const { tree } = await loadFrom(
      [
        ...listed.map((n): [string, Contents] => [n + ".d", {}]),
        ...listed.map((n): [string, ReturnType<typeof file>] => [n, file()]),
      ],
      "/root",
      (p) => {
        progress.push(p);
      },
    );
    expect(names(tree.files)).toEqual(sorted);
    expect(names(tree.directories)).toEqual(sorted.map((n) => n + ".d"));
    // Directories are read in listing order and sorted afterwards.
    expect(progress).toEqual(["/root", ...listed.map((n) => "/root/" + n + ".d")]);
  });

  it("keeps the listing order of names that compare equal", async () => {
    const composed = "caf\u00e9";
    const decomposed = "cafe\u0301";
    for (const order of [
      [composed, decomposed],
      [decomposed, composed],
    ]) {
      const { tree } = await loadFrom([
        [order[0], file(1)],
        ["Cafe", file(2)],
        [order[1], file(3)],
        [order[0] + "-d", {}],
        [order[1] + "-d", {}],
      ]);
      expect(names(tree.files)).toEqual(["Cafe", ...order]);
      expect(names(tree.directories)).toEqual(order.map((n) => n + "-d"));
    }
  });

  it("keeps both entries of a repeated name, and the later one in entryMap", async () => {
    const { tree } = await loadFrom([
      ["x\ufffd", file(1)],
      ["x\ufffd", file(2)],
    ]);
    expect(tree.files.map((f) => f.size)).toEqual([1, 2]);
    expect([...tree.entryMap.keys()]).toEqual(["", "x\ufffd"]);
    expect(tree.entryMap.get("x\ufffd")).toBe(tree.files[1]);
  });

  it("skips an unreadable subdirectory, logs it, and reads its siblings", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { tree } = await loadFrom({
      a: { "x.txt": file() },
      locked: unreadable(),
      z: { deep: { gone: unreadable("Input/output error (os error 5)"), "y.txt": file() } },
    });
    expect(names(tree.directories)).toEqual(["a", "z"]);
    expect([...tree.entryMap.keys()]).toEqual(["", "a", "a/x.txt", "z", "z/deep", "z/deep/y.txt"]);
    expect(error.mock.calls).toEqual([
      ["Skipping directory locked because Error: Failed to read directory: Permission denied (os error 13)"],
      ["Skipping directory gone because Error: Failed to read directory: Input/output error (os error 5)"],
    ]);
  });

  it("skips a subdirectory whose host call is refused, logging the refusal text", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const host = installFakeHost({ tree: { "/root": { bad: { f: file() }, good: {} } } });
    const join = host.on("plugin:path|join", (args) => {
      if (args.paths[1] === "bad") throw "Command plugin:path|join not allowed by ACL";
      return join!(args);
    });
    const tree = await RootDirectory.load("/root", never);
    expect(names(tree.directories)).toEqual(["good"]);
    expect(error.mock.calls).toEqual([["Skipping directory bad because Command plugin:path|join not allowed by ACL"]]);
  });

  it.each([
    ["/root/missing", "No such file or directory (os error 2)"],
    ["/root/plain.txt", "Not a directory (os error 20)"],
    ["/root/locked", "Permission denied (os error 13)"],
  ])("rejects with an Error for an unreadable root %s", async (path, reason) => {
    const progress = vi.fn(never);
    const failure = loadFrom({ "plain.txt": file(), locked: unreadable() }, path, progress);
    await expect(failure).rejects.toThrowError(new Error("Failed to read directory: " + reason));
    await expect(failure).rejects.toBeInstanceOf(Error);
    expect(progress.mock.calls).toEqual([[path]]);
  });

  it("rejects with the host's refusal unchanged", async () => {
    const host = installFakeHost({ tree: { "/root": {} } });
    host.on("plugin:path|resolve", () => Promise.reject("Command plugin:path|resolve not allowed by ACL"));
    await expect(RootDirectory.load("/root", never)).rejects.toBe("Command plugin:path|resolve not allowed by ACL");
    host.on("plugin:path|resolve", ({ paths }) => paths[0]);
    host.on("plugin:path|basename", () => {
      throw "path does not have a basename";
    });
    await expect(RootDirectory.load("/root", never)).rejects.toBe("path does not have a basename");
  });

  it("leaves everything unread when the callback answers true for the root", async () => {
    const { host, tree } = await loadFrom({ a: { f: file() } }, "/root", () => true);
    expect([...tree.entryMap.keys()]).toEqual([""]);
    expect(tree.directories).toEqual([]);
    expect(host.callsOf("read_directory")).toEqual([]);
  });

  it("leaves every later directory empty once the callback starts answering true", async () => {
    const progress: string[] = [];
    const { host, tree } = await loadFrom(
      [
        [
          "a",
          [
            ["f", file()],
            ["a1", { g: file() }],
          ],
        ],
        ["b", { h: file() }],
        ["c", {}],
      ],
      "/root",
      (path) => progress.push(path) > 2,
    );
    expect(progress).toEqual(["/root", "/root/a", "/root/a/a1", "/root/b", "/root/c"]);
    expect([...tree.entryMap.keys()]).toEqual(["", "a", "a/f", "a/a1", "b", "c"]);
    expect(host.callsOf("read_directory").map((args) => args.path)).toEqual(["/root", "/root/a"]);
    expect(host.callsOf("plugin:path|join")).toHaveLength(4);
  });

  it("has at most one host call in flight", async () => {
    const host = installFakeHost({ tree: { "/root": { a: { b: {} }, c: { d: {}, e: {} } } } });
    let inFlight = 0;
    let most = 0;
    for (const cmd of ["read_directory", "plugin:path|join", "plugin:path|resolve", "plugin:path|basename"]) {
      const answer = host.on(cmd, async (args) => {
        most = Math.max(most, ++inFlight);
        await new Promise((settle) => setTimeout(settle, 1));
        inFlight--;
        return answer!(args);
      });
    }
    const tree = await RootDirectory.load("/root", never);
    expect(tree.entryMap.size).toBe(6);
    expect(most).toBe(1);
  });

  it("resolves a relative path against the host's current directory", async () => {
    const host = installFakeHost({ cwd: "/home/me/work", tree: { "/home/me/projects": { f: file() } } });
    const tree = await RootDirectory.load("./../projects/", never);
    expect(tree.rootPath).toBe("/home/me/projects");
    expect(tree.fullPath).toBe("/home/me/projects");
    expect(tree.name).toBe("projects");
    expect(host.callsOf("plugin:path|resolve")).toEqual([{ paths: ["./../projects/"] }]);
    expect(host.callsOf("read_directory")).toEqual([{ path: "/home/me/projects" }]);
  });

  it("loads the file-system root and shows it as /", async () => {
    const host = installFakeHost({ tree: { "/": { a: { x: file() }, f: file() } } });
    const tree = await RootDirectory.load("/", never);
    expect(tree.name).toBe("/");
    expect(tree.rootPath).toBe("/");
    expect(tree.fullPath).toBe("/");
    expect([...tree.entryMap.keys()]).toEqual(["", "f", "a", "a/x"]);
    expect(tree.relativePath(tree.directories[0].fullPath)).toBe("a");
    expect(host.callsOf("read_directory").map((args) => args.path)).toEqual(["/", "/a"]);
  });
});

describe("RootDirectory.relativePath", () => {
  it.each([
    ["/home/me", "/home/me", ""],
    ["/home/me", "/home/me/s/f", "s/f"],
    ["/home/me", "/home/me/f", "f"],
    ["/", "/", ""],
    ["/", "/s/f", "s/f"],
  ])("below %s, %s is %j", (rootPath, path, expected) => {
    expect(new RootDirectory(rootPath).relativePath(path)).toBe(expected);
  });
});
