import { internals, type InvokeOptions } from "./internals";

export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | number[];

export function invoke<T>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  return internals().invoke(cmd, args, options) as Promise<T>;
}

export function transformCallback<T>(callback: (payload: T) => void, once = false): number {
  return internals().transformCallback(callback as (payload: unknown) => void, once);
}
