import { invoke } from "./core";

export function openUrl(url: string): Promise<void> {
  return invoke("plugin:opener|open_url", { url });
}
