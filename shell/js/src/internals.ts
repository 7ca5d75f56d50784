// The object the shell places into every page before the page's own scripts
// run (a user script at document start). Everything page-side goes through it.

export interface OsValues {
  eol: string;
  os_type: string;
  platform: string;
  family: string;
  version: string;
  arch: string;
  exe_extension: string;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface ShellInternals {
  // Resolves with the host's answer; rejects with the host's refusal text
  // (a plain string).
  invoke(
    cmd: string,
    args?: Record<string, unknown> | Uint8Array | ArrayBuffer | number[],
    options?: InvokeOptions,
  ): Promise<unknown>;
  // Registers a page callback and returns its number; `once` drops it after
  // its first call.
  transformCallback(callback: (payload: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  metadata: { windowLabel: string; webviewLabel: string };
  // joinInPage: the window's own pages are granted plugin:path|join, so the
  // page API may give the host's answer without asking it.
  path: { sep: string; delimiter: string; joinInPage?: boolean };
  os: OsValues;
}

declare global {
  interface Window {
    __SHELL_INTERNALS__: ShellInternals;
  }
}

export function internals(): ShellInternals {
  const found = (globalThis as unknown as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__;
  if (!found) throw new Error("the shell's page interface is not present");
  return found;
}
