import { invoke } from "./core";
import { listen, windowThemeChanged, type Event, type UnlistenFn } from "./event";
import { internals } from "./internals";

export type Theme = "light" | "dark";

export class Window {
  constructor(readonly label: string) {}

  setTitle(title: string): Promise<void> {
    return invoke("plugin:window|set_title", { label: this.label, value: title });
  }
  title(): Promise<string> {
    return invoke("plugin:window|title", { label: this.label });
  }
  theme(): Promise<Theme | null> {
    return invoke("plugin:window|theme", { label: this.label });
  }
  setTheme(theme: Theme | null): Promise<void> {
    return invoke("plugin:window|set_theme", { label: this.label, value: theme });
  }
  onThemeChanged(handler: (event: Event<Theme>) => void): Promise<UnlistenFn> {
    return listen<Theme>(windowThemeChanged, handler, { target: { kind: "Window", label: this.label } });
  }
}

export function getCurrentWindow(): Window {
  return new Window(internals().metadata.windowLabel);
}
