import { invoke } from "./core";

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}
export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}
export type MessageButtons = "Ok" | "OkCancel";
export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  buttons?: MessageButtons;
}

export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { options });
}
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { options });
}
// Resolves to "Ok" or "Cancel".
export function message(text: string, options: MessageOptions = {}): Promise<string> {
  return invoke("plugin:dialog|message", { message: text, ...options });
}
