// Figures for the model: the comparison of two large trees at two sizes (it
// should grow linearly), and a whole load through the fake host with the
// host's own share taken out.
import { afterAll, bench, describe } from "vitest";
import { sep } from "@shell/path";
import { dir, file, installFakeHost, type FakeDirectory } from "../test/fakeHost";
import { TreeDiff } from "./diff";
import { childPath, DirectoryEntry, FileEntry, RootDirectory } from "./tree";

const FILES_PER_DIRECTORY = 12;
const DIRECTORIES_PER_DIRECTORY = 4;

// Lays out `entries` entries breadth first: each directory holds a dozen files
// and four subdirectories. `variant` makes the right-hand tree differ: some
// files change size, some are missing, some are only there.
function layout(
  entries: number,
  visit: (path: string[], name: string, isDirectory: boolean, n: number) => void,
  variant = false,
): void {
  let made = 0;
  const queue: string[][] = [[]];
  while (made < entries && queue.length > 0) {
    const path = queue.shift()!;
    for (let i = 0; i < FILES_PER_DIRECTORY && made < entries; i++, made++) {
      if (variant && made % 97 === 0) continue;
      visit(path, "file-" + i + ".dat", false, made);
      if (variant && made % 89 === 0) visit(path, "only-right-" + i, false, made);
    }
    for (let i = 0; i < DIRECTORIES_PER_DIRECTORY && made < entries; i++, made++) {
      const name = "Directory " + i;
      visit(path, name, true, made);
      queue.push([...path, name]);
    }
  }
}

function sizeOf(n: number, variant: boolean): number {
  return variant && n % 31 === 0 ? n + 1 : n;
}

// A loaded tree made in memory, indexed exactly as load indexes it.
function makeTree(rootPath: string, entries: number, variant: boolean): RootDirectory {
  const root = new RootDirectory(rootPath);
  root.fullPath = rootPath;
  const directories = new Map<string, DirectoryEntry>([["", root]]);
  layout(
    entries,
    (path, name, isDirectory, n) => {
      const parent = directories.get(path.join(sep))!;
      if (isDirectory) {
        const entry = new DirectoryEntry(parent, name, 1000);
        entry.fullPath = childPath(parent.fullPath, name);
        parent.directories.push(entry);
        directories.set([...path, name].join(sep), entry);
      } else {
        parent.files.push(new FileEntry(name, sizeOf(n, variant), 1000 + n));
      }
    },
    variant,
  );
  root.entryMap.set("", root);
  const index = (directory: DirectoryEntry): void => {
    for (const f of directory.files) root.entryMap.set(root.relativePath(childPath(directory.fullPath, f.name)), f);
    for (const d of directory.directories) {
      root.entryMap.set(root.relativePath(childPath(directory.fullPath, d.name)), d);
      index(d);
    }
  };
  index(root);
  return root;
}

function fakeTree(entries: number): FakeDirectory {
  const root = dir();
  const directories = new Map<string, FakeDirectory>([["", root]]);
  layout(entries, (path, name, isDirectory, n) => {
    const parent = directories.get(path.join(sep))!;
    const node = isDirectory ? dir() : file(n, 1000 + n);
    parent.children.push([name, node]);
    if (isDirectory) directories.set([...path, name].join(sep), node as FakeDirectory);
  });
  return root;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const SIZES = [200_000, 400_000];
const diffTimes = new Map<number, number[]>(SIZES.map((n) => [n, []]));
const report: string[] = [];

describe("TreeDiff", () => {
  for (const entries of SIZES) {
    // Built for this size only and dropped afterwards, so that one size's
    // trees do not weigh on the other's collections.
    let trees: [RootDirectory, RootDirectory] | undefined;
    bench(
      `TreeDiff, ${entries} entries a side`,
      () => {
        const [left, right] = trees!;
        const start = performance.now();
        const diff = new TreeDiff(left, right, true, true);
        diffTimes.get(entries)!.push(performance.now() - start);
        if (diff.diffMap.size < entries) throw new Error("incomplete comparison");
      },
      {
        iterations: 7,
        warmupIterations: 2,
        time: 0,
        warmupTime: 0,
        setup: () => {
          trees = [makeTree("/bench/left", entries, false), makeTree("/bench/right", entries, true)];
        },
        teardown: () => {
          trees = undefined;
        },
      },
    );
  }
});

describe("RootDirectory.load", () => {
  const entries = 200_000;
  bench(
    `load, ${entries} entries through the fake host`,
    async () => {
      const host = installFakeHost({ tree: { "/bench/tree": fakeTree(entries) } });
      let hostTime = 0;
      for (const cmd of ["read_directory", "plugin:path|join", "plugin:path|resolve", "plugin:path|basename"]) {
        const answer = host.on(cmd, (args) => {
          const start = performance.now();
          try {
            return answer!(args);
          } finally {
            hostTime += performance.now() - start;
          }
        });
      }
      const start = performance.now();
      const tree = await RootDirectory.load("/bench/tree", () => false);
      const total = performance.now() - start;
      const directories = host.callsOf("read_directory").length;
      const model = total - hostTime;
      report.push(
        `load of ${tree.entryMap.size - 1} entries in ${directories} directories: ${total.toFixed(0)} ms in all, ` +
          `${hostTime.toFixed(0)} ms in the fake host, ${model.toFixed(0)} ms in the model: ` +
          `${((model * 1000) / directories).toFixed(1)} µs a directory, ${((model * 1000) / entries).toFixed(2)} µs an entry`,
      );
    },
    { iterations: 3, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});

afterAll(() => {
  const [small, large] = SIZES.map((n) => median(diffTimes.get(n)!));
  console.log(
    [
      `TreeDiff ${SIZES[0]} entries a side: ${small.toFixed(1)} ms (median)`,
      `TreeDiff ${SIZES[1]} entries a side: ${large.toFixed(1)} ms (median)`,
      `doubling the trees costs ${(large / small).toFixed(2)}x (goal: at most 2.2x)`,
      ...report,
    ].join("\n"),
  );
});
