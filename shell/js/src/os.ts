import { invoke } from "./core";
import { internals } from "./internals";

export function eol(): string {
  return internals().os.eol;
}
export function platform(): string {
  return internals().os.platform;
}
export function type(): string {
  return internals().os.os_type;
}
export function family(): string {
  return internals().os.family;
}
export function arch(): string {
  return internals().os.arch;
}
export function version(): string {
  return internals().os.version;
}
export function exeExtension(): string {
  return internals().os.exe_extension;
}
export function locale(): Promise<string | null> {
  return invoke("plugin:os|locale");
}
