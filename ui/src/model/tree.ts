// The model of one directory tree, loaded depth first through the host's
// listing command, one directory at a time.
import { invoke } from "@shell/core";
import { basename, join, resolve, sep } from "@shell/path";

// Called with each directory's full path before it is read; a truthy answer
// leaves that directory empty. Its result is used as is, never awaited.
export type ProgressCallback = (fullPath: string) => unknown;

interface ListingRecord {
  name: string;
  is_directory: boolean;
  size: number;
  time_modified: number;
}

const collator = new Intl.Collator("en-US");

function byName(a: TreeEntry, b: TreeEntry): number {
  return collator.compare(a.name, b.name);
}

// The two trees of a comparison hold mostly the same relative paths, and a
// large tree's keys are the largest part of its size. The web view's engine
// keeps one copy of each text that is used as a property name, and a string
// so used gives up its own copy for that one; so a key looked up here once
// shares its text with every equal key of either tree (at 440,000 entries a
// side, about 30 MiB less in the web process, for about 0.3 µs a key). The
// lookup's answer is not needed.
const propertyNames: Record<string, never> = Object.create(null) as Record<string, never>;
function sharedText(key: string): string {
  void (key in propertyNames);
  return key;
}

// The path of an entry named `name` inside the directory at `directoryPath`.
// Only the file-system root ends with the separator; it gets none added.
export function childPath(directoryPath: string, name: string): string {
  return directoryPath.endsWith(sep) ? directoryPath + name : directoryPath + sep + name;
}

export class TreeEntry {
  name: string;
  modifiedTime: number;

  constructor(name: string, modifiedTime: number) {
    this.name = name;
    this.modifiedTime = modifiedTime;
  }
}

export class FileEntry extends TreeEntry {
  size: number;

  constructor(name: string, size: number, modifiedTime: number) {
    super(name, modifiedTime);
    this.size = size;
  }
}

export class DirectoryEntry extends TreeEntry {
  parentDirectory: DirectoryEntry | undefined;
  directories: DirectoryEntry[] = [];
  files: FileEntry[] = [];
  fullPath = "";

  constructor(parentDirectory: DirectoryEntry | undefined, name: string, modifiedTime: number) {
    super(name, modifiedTime);
    this.parentDirectory = parentDirectory;
  }

  async loadTree(progressCallback: ProgressCallback): Promise<void> {
    this.fullPath = this.parentDirectory ? await join(this.parentDirectory.fullPath, this.name) : this.name;
    if (progressCallback(this.fullPath)) return;

    const listing: unknown = JSON.parse(await invoke<string>("read_directory", { path: this.fullPath }));
    if (typeof listing === "string") throw new Error(listing);
    const records = listing as ListingRecord[];

    // Plain loops over the records, with no filtered or mapped copies: this
    // runs for every directory of a walk.
    const files: FileEntry[] = [];
    for (const record of records) {
      if (!record.is_directory) files.push(new FileEntry(record.name, record.size, record.time_modified));
    }
    this.files = files.sort(byName);

    this.directories = [];
    for (const record of records) {
      if (!record.is_directory) continue;
      const directory = new DirectoryEntry(this, record.name, record.time_modified);
      try {
        await directory.loadTree(progressCallback);
        this.directories.push(directory);
      } catch (failure) {
        console.error("Skipping directory " + record.name + " because " + String(failure));
      }
    }
    this.directories.sort(byName);
  }
}

export class RootDirectory extends DirectoryEntry {
  rootPath: string;
  entryMap = new Map<string, FileEntry | DirectoryEntry>();

  constructor(rootPath: string) {
    super(undefined, rootPath, 0);
    this.rootPath = rootPath;
  }

  // The path below the root: `path` less the root path and the separator after
  // it (the file-system root already ends with one). Nothing is checked.
  relativePath(path: string): string {
    return path.substring(this.rootPath.endsWith(sep) ? this.rootPath.length : this.rootPath.length + 1);
  }

  static async load(path: string, progressCallback: ProgressCallback): Promise<RootDirectory> {
    const root = new RootDirectory(await resolve(path));
    await root.loadTree(progressCallback);
    root.name = await displayName(root.rootPath);

    const map = root.entryMap;
    map.set("", root);
    const visit = (directory: DirectoryEntry): void => {
      // relativePath only cuts a fixed-length head off, so cutting it off the
      // directory's part once gives the same keys as cutting it off each one.
      const prefix = root.relativePath(childPath(directory.fullPath, ""));
      for (const file of directory.files) map.set(sharedText(prefix + file.name), file);
      for (const sub of directory.directories) {
        map.set(sharedText(prefix + sub.name), sub);
        visit(sub);
      }
    };
    visit(root);
    return root;
  }
}

// The file-system root has no base name; it is shown as itself.
async function displayName(rootPath: string): Promise<string> {
  try {
    return await basename(rootPath);
  } catch (refusal) {
    if (rootPath.endsWith(sep)) return rootPath;
    throw refusal;
  }
}
