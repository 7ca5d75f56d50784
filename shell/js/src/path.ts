import { invoke } from "./core";
import { internals } from "./internals";

// The host's path separator, placed into the page before it runs.
export const sep: string = internals().path.sep;
export const delimiter: string = internals().path.delimiter;

export function resolve(...paths: string[]): Promise<string> {
  return invoke("plugin:path|resolve", { paths });
}
export function normalize(path: string): Promise<string> {
  return invoke("plugin:path|normalize", { path });
}
export function join(...paths: string[]): Promise<string> {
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
