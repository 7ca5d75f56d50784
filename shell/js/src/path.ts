import { invoke } from "./core";
import { internals } from "./internals";
import * as rules from "./pathRules";

// The host's path separator, placed into the page before it runs.
export const sep: string = internals().path.sep;
export const delimiter: string = internals().path.delimiter;

// Past this many characters the host decides, also on the size of the call.
const LOCAL_JOIN_LIMIT = 1 << 20;

// A lone surrogate cannot travel as UTF-8: the host refuses such a call, and
// only the host words the refusal.
const LONE_SURROGATE = /\p{Cs}/u;

// Whether the page may answer the join itself: only when the shell says the
// window's own pages are granted it, and the host would read these arguments
// as they stand.
function joinsInPage(paths: readonly unknown[]): paths is string[] {
  if (internals().path.joinInPage !== true) return false;
  let length = 0;
  for (const path of paths) {
    if (typeof path !== "string" || LONE_SURROGATE.test(path)) return false;
    length += path.length;
  }
  return length <= LOCAL_JOIN_LIMIT;
}

export function resolve(...paths: string[]): Promise<string> {
  return invoke("plugin:path|resolve", { paths });
}
export function normalize(path: string): Promise<string> {
  return invoke("plugin:path|normalize", { path });
}
// A round trip per directory of a tree's walk is most of its cost; the
// host's join is lexical, so the page computes the same text.
export function join(...paths: string[]): Promise<string> {
  if (joinsInPage(paths)) return Promise.resolve(rules.join(paths));
  return invoke("plugin:path|join", { paths });
}
export function dirname(path: string): Promise<string> {
  return invoke("plugin:path|dirname", { path });
}
export function extname(path: string): Promise<string> {
  return invoke("plugin:path|extname", { path });
}
export function basename(path: string, ext?: string): Promise<string> {
  return invoke("plugin:path|basename", ext === undefined ? { path } : { path, ext });
}
export function isAbsolute(path: string): Promise<boolean> {
  return invoke("plugin:path|is_absolute", { path });
}
