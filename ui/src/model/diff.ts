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

export class TreeDiff {
  leftTree: RootDirectory;
  rightTree: RootDirectory;
  diffMap: Map<string, DiffState>;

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
      const key = prefix + file.name;
      if (map.has(key)) continue;
      const state = this.getState(a, b, key, compareSize, compareTime);
      map.set(key, state);
      counts[state[0]]++;
    }
    for (const sub of directory.directories) {
      const key = a.relativePath(sub.fullPath);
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
    this.processDir(map, this.leftTree, this.leftTree, this.rightTree, compareSize, compareTime);
    this.processDir(map, this.rightTree, this.rightTree, this.leftTree, compareSize, compareTime);
    return map;
  }
}
