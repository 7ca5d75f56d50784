import { invoke, transformCallback } from "./core";

export interface Event<T> {
  event: string;
  payload: T;
  id: number;
}
export type EventTarget = { kind: "Any" } | { kind: "Window"; label: string } | { kind: "Webview"; label: string };
export type UnlistenFn = () => void;

export const windowThemeChanged = "shell://theme-changed";

export async function listen<T>(
  event: string,
  handler: (event: Event<T>) => void,
  options: { target?: EventTarget } = {},
): Promise<UnlistenFn> {
  const target = options.target ?? { kind: "Any" };
  const id = await invoke<number>("plugin:event|listen", {
    event,
    target,
    handler: transformCallback(handler),
  });
  return () => {
    void invoke("plugin:event|unlisten", { event, eventId: id });
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke("plugin:event|emit", { event, payload });
}
