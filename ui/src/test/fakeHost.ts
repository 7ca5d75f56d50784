// A stand-in for the shell's page interface that answers like the real host:
// path services, the directory listing over an in-memory file system, and any
// further command a test registers. Every call is recorded.
import type { InvokeOptions, OsValues, ShellInternals } from "@shell/internals";
import { join as joinPaths, normalize as normalizePath } from "@shell/pathRules";

export interface FakeFile {
  kind: "file";
  size: number;
  time: number;
}

export interface FakeDirectory {
  kind: "directory";
  // Enumeration order is the order of this array.
  children: [string, FakeNode][];
  size: number;
  time: number;
  // Reason given when the directory cannot be listed, e.g. "Permission denied (os error 13)".
  failure?: string;
}

export type FakeNode = FakeFile | FakeDirectory;

// A directory's contents: an object (names in insertion order; integer-like
// names such as "10" come first there, as objects order them, so use the pair
// form for those) or an array of [name, node] pairs, which may repeat a name.
// A plain nested object stands for a directory.
export type Contents = { [name: string]: FakeNode | Contents } | [string, FakeNode | Contents][];

export function file(size = 0, time = 0): FakeFile {
  return { kind: "file", size, time };
}

export function dir(contents: Contents = {}, options: { time?: number; size?: number } = {}): FakeDirectory {
  const entries = Array.isArray(contents) ? contents : Object.entries(contents);
  return {
    kind: "directory",
    children: entries.map(([name, node]) => [name, toNode(node)]),
    size: options.size ?? 4096,
    time: options.time ?? 0,
  };
}

// A directory that is listed by its parent but cannot be read itself.
export function unreadable(reason = "Permission denied (os error 13)", options: { time?: number } = {}): FakeDirectory {
  return { ...dir({}, options), failure: reason };
}

function toNode(node: FakeNode | Contents): FakeNode {
  // In a Contents object "kind" would be an entry's name, mapped to an object.
  const isNode = !Array.isArray(node) && typeof (node as { kind?: unknown }).kind === "string";
  return isNode ? (node as FakeNode) : dir(node as Contents);
}

export type Handler = (args: any, options?: InvokeOptions) => unknown;

export interface Call {
  cmd: string;
  args: any;
}

export interface FakeHostOptions {
  // The file system, keyed by absolute paths; missing parents are created.
  // For example { "/work/left": { "a.txt": file(3, 10), sub: {} } }.
  tree?: Record<string, FakeNode | Contents>;
  // The host process's current directory, for relative paths.
  cwd?: string;
  os?: Partial<OsValues>;
  // Whether the page API may answer joins itself, as the real shell allows
  // when the window is granted them; off here, so tests see every join call.
  joinInPage?: boolean;
}

export const defaultOs: OsValues = {
  eol: "\n",
  os_type: "linux",
  platform: "linux",
  family: "unix",
  version: "6.1.0",
  arch: "x86_64",
  exe_extension: "",
};

export class FakeHost {
  readonly calls: Call[] = [];
  readonly root: FakeDirectory = dir();
  cwd: string;
  readonly os: OsValues;
  readonly internals: ShellInternals;
  private readonly handlers = new Map<string, Handler>();
  private readonly callbacks = new Map<number, { callback: (payload: unknown) => void; once: boolean }>();
  private nextCallback = 1;

  constructor(options: FakeHostOptions = {}) {
    this.cwd = options.cwd ?? "/";
    this.os = { ...defaultOs, ...options.os };
    for (const [path, node] of Object.entries(options.tree ?? {})) this.add(path, node);

    this.on("plugin:path|resolve", ({ paths }: { paths: string[] }) => this.resolve(...paths));
    this.on("plugin:path|join", ({ paths }: { paths: string[] }) => joinPaths(paths));
    this.on("plugin:path|basename", ({ path, ext }: { path: string; ext?: string }) => {
      const last = normalizePath(path).split("/").pop() ?? "";
      if (last === "" || last === "." || last === "..") throw "path does not have a basename";
      return ext !== undefined && last.endsWith(ext) ? last.slice(0, last.length - ext.length) : last;
    });
    this.on("read_directory", (args: Record<string, unknown>) => {
      if (!("path" in args)) {
        throw "invalid args `path` for command `read_directory`: command read_directory missing required key path";
      }
      if (typeof args.path !== "string") {
        throw (
          "invalid args `path` for command `read_directory`: invalid type: " +
          JSON.stringify(args.path) +
          ", expected a string"
        );
      }
      return this.listing(args.path);
    });

    this.internals = {
      invoke: (cmd, args = {}, invokeOptions) => this.invoke(cmd, args, invokeOptions),
      transformCallback: (callback, once = false) => {
        const id = this.nextCallback++;
        this.callbacks.set(id, { callback, once });
        return id;
      },
      unregisterCallback: (id) => {
        this.callbacks.delete(id);
      },
      metadata: { windowLabel: "main", webviewLabel: "main" },
      path: { sep: "/", delimiter: ":", joinInPage: options.joinInPage ?? false },
      os: this.os,
    };
  }

  // Places a node at an absolute path, creating missing parent directories.
  add(path: string, node: FakeNode | Contents): void {
    const parts = this.components(path);
    const name = parts.pop();
    if (name === undefined) {
      const contents = toNode(node);
      if (contents.kind !== "directory") throw new Error("the root must be a directory");
      this.root.children.push(...contents.children);
      return;
    }
    let current = this.root;
    for (const part of parts) {
      let child = current.children.find(([n]) => n === part)?.[1];
      if (!child) {
        child = dir();
        current.children.push([part, child]);
      }
      if (child.kind !== "directory") throw new Error(path + ": a parent is a file");
      current = child;
    }
    current.children.push([name, toNode(node)]);
  }

  // Registers (or replaces) the answer to a command; returns the one it replaced.
  // A handler answers by returning a value or a promise; a throw or a rejection
  // reaches the page as the rejection value (the host's refusals are plain strings).
  on(cmd: string, handler: Handler): Handler | undefined {
    const previous = this.handlers.get(cmd);
    this.handlers.set(cmd, handler);
    return previous;
  }

  off(cmd: string): void {
    this.handlers.delete(cmd);
  }

  callsOf(cmd: string): any[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }

  // Delivers a payload to a callback the page registered (events, streams).
  runCallback(id: number, payload: unknown): void {
    const entry = this.callbacks.get(id);
    if (!entry) throw new Error("no callback " + id);
    if (entry.once) this.callbacks.delete(id);
    entry.callback(payload);
  }

  hasCallback(id: number): boolean {
    return this.callbacks.has(id);
  }

  invoke(cmd: string, args: unknown = {}, options?: InvokeOptions): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (!handler) return Promise.reject("Command " + cmd + " not found");
    try {
      return Promise.resolve(handler(args, options));
    } catch (refusal) {
      return Promise.reject(refusal);
    }
  }

  resolve(...paths: string[]): string {
    let joined = "";
    for (let i = paths.length - 1; i >= 0 && !joined.startsWith("/"); i--) {
      if (paths[i] !== "") joined = joined === "" ? paths[i] : paths[i] + "/" + joined;
    }
    if (!joined.startsWith("/")) joined = this.cwd + "/" + joined;
    return normalizePath(joined);
  }

  // The listing reply for a path, as the text the host's command returns.
  listing(path: string): string {
    const found = this.lookup(path);
    if (typeof found === "string") return JSON.stringify("Failed to read directory: " + found);
    return JSON.stringify(
      found.children.map(([name, node]) => ({
        name,
        is_directory: node.kind === "directory",
        size: node.size,
        time_modified: node.time,
      })),
    );
  }

  // The directory at a path, or the reason it cannot be listed.
  private lookup(path: string): FakeDirectory | string {
    if (path.includes("\0")) return "file name contained an unexpected NUL byte";
    if (path === "") return "No such file or directory (os error 2)";
    let current: FakeNode = this.root;
    for (const part of this.components(path)) {
      if (current.kind !== "directory") return "Not a directory (os error 20)";
      if (current.failure !== undefined) return current.failure;
      const child: FakeNode | undefined = current.children.find(([name]) => name === part)?.[1];
      if (!child) return "No such file or directory (os error 2)";
      current = child;
    }
    if (current.kind !== "directory") return "Not a directory (os error 20)";
    return current.failure ?? current;
  }

  private components(path: string): string[] {
    return this.resolve(path)
      .split("/")
      .filter((part) => part !== "");
  }
}

// Makes a new fake host the page's interface and returns it.
export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  const host = new FakeHost(options);
  (globalThis as unknown as { __SHELL_INTERNALS__: ShellInternals }).__SHELL_INTERNALS__ = host.internals;
  return host;
}
