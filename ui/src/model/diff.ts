// The comparison of two loaded trees, path by path relative to their roots.
import { childPath, DirectoryEntry, FileEntry, RootDirectory } from "./tree";

export type DiffStateName = "unchanged" | "changed" | "extra";
export type DiffClass = "is-white" | "is-warning" | "is-success";
// Readers test the name (the first element) and use the class on the state's tag.
export type DiffState = readonly [name: DiffStateName, className: DiffClass];

export const UNCHANGED: DiffState = Object.freeze(["unchanged", "is-white"] as const);
export const CHANGED: DiffState = Object.freeze(["changed", "is-warning"] as const);
export const EXTRA: DiffState = Object.freeze(["extra", "is-success"] as const);

export interface DiffCounts {
  unchanged: number;
  changed: number;
  extra: number;
}

function judgement(state: DiffState): DiffState {
  return [state[0], state[1]];
}

function isFile(entry: FileEntry | DirectoryEntry): entry is FileEntry {
  return "size" in entry;
}

// A tree's own key strings, in the order in which load indexed them: the
// order in which processDir forms them. diffMap then holds the very strings
// of entryMap rather than a copy of each, which for a large tree is most of
// its size. Each key is checked against the text that processDir forms; at
// the first that differs (a tree indexed in another order) the cursor stops
// and every later key is formed afresh.
class KeyCursor {
  private keys: Iterator<string> | undefined;

  constructor(tree: RootDirectory) {
    this.keys = tree.entryMap.keys();
    if (this.keys.next().value !== "") this.keys = undefined;
  }

  // The key `prefix` + `name`, without forming it when the next key is that text.
  file(prefix: string, name: string): string {
    const next = this.next();
    const same =
      next !== undefined &&
      next.length === prefix.length + name.length &&
      next.startsWith(prefix) &&
      next.endsWith(name);
    return same ? next : this.stop(prefix + name);
  }

  directory(formed: string): string {
    const next = this.next();
    return next === formed ? next : this.stop(formed);
  }

  private next(): string | undefined {
    const step = this.keys?.next();
    return step === undefined || step.done ? undefined : step.value;
  }

  private stop(formed: string): string {
    this.keys = undefined;
    return formed;
  }
}

export class TreeDiff {
  leftTree: RootDirectory;
  rightTree: RootDirectory;
  diffMap: Map<string, DiffState>;
  // The key strings of the tree being walked, while getAllDiffs runs.
  #keys: KeyCursor | undefined;

  constructor(leftTree: RootDirectory, rightTree: RootDirectory, compareSize: boolean, compareTime: boolean) {
    this.leftTree = leftTree;
    this.rightTree = rightTree;
    this.diffMap = this.getAllDiffs(compareSize, compareTime);
  }

  getState(a: RootDirectory, b: RootDirectory, path: string, compareSize: boolean, compareTime: boolean): DiffState {
    const left = a.entryMap.get(path);
    const right = b.entryMap.get(path);
    if (left === undefined && right === undefined) {
      throw new Error("Internal error: the path '" + path + "' was not found in either tree");
    }
    if (left === undefined || right === undefined) return judgement(EXTRA);
    const leftIsFile = isFile(left);
    const rightIsFile = isFile(right);
    if (leftIsFile && rightIsFile) {
      const sameTime = !compareTime || left.modifiedTime === right.modifiedTime;
      const sameSize = !compareSize || left.size === right.size;
      return judgement(sameTime && sameSize ? UNCHANGED : CHANGED);
    }
    return judgement(leftIsFile === rightIsFile ? UNCHANGED : EXTRA);
  }

  // Judges everything below `directory` (of tree `a`) into `map`; returns the
  // counts of the states judged in this call.
  processDir(
    map: Map<string, DiffState>,
    directory: DirectoryEntry,
    a: RootDirectory,
    b: RootDirectory,
    compareSize: boolean,
    compareTime: boolean,
  ): DiffCounts {
    const counts: DiffCounts = { unchanged: 0, changed: 0, extra: 0 };
    // The same text as the relative path of each file's full path: the head
    // that relativePath cuts off lies within the directory's part.
    const prefix = a.relativePath(childPath(directory.fullPath, ""));
    for (const file of directory.files) {
      const key = this.#keys ? this.#keys.file(prefix, file.name) : prefix + file.name;
      if (map.has(key)) continue;
      const state = this.getState(a, b, key, compareSize, compareTime);
      map.set(key, state);
      counts[state[0]]++;
    }
    for (const sub of directory.directories) {
      const formed = a.relativePath(sub.fullPath);
      const key = this.#keys ? this.#keys.directory(formed) : formed;
      const below = this.processDir(map, sub, a, b, compareSize, compareTime);
      let state = this.getState(a, b, key, false, false);
      if (state[0] === "unchanged" && below.changed + below.extra !== 0) {
        state = judgement(CHANGED);
        map.set(key, state);
      }
      if (!map.has(key)) map.set(key, state);
      counts[state[0]]++;
      counts.unchanged += below.unchanged;
      counts.changed += below.changed;
      counts.extra += below.extra;
    }
    return counts;
  }

  getAllDiffs(compareSize: boolean, compareTime: boolean): Map<string, DiffState> {
    const map = new Map<string, DiffState>();
    try {
      this.#keys = new KeyCursor(this.leftTree);
      this.processDir(map, this.leftTree, this.leftTree, this.rightTree, compareSize, compareTime);
      this.#keys = new KeyCursor(this.rightTree);
      this.processDir(map, this.rightTree, this.rightTree, this.leftTree, compareSize, compareTime);
    } finally {
      this.#keys = undefined;
    }
    return map;
  }
}
