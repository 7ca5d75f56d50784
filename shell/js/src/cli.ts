import { invoke } from "./core";

export interface ArgMatch {
  value: string | boolean | string[] | null;
  occurrences: number;
}
export interface SubcommandMatch {
  name: string;
  matches: CliMatches;
}
export interface CliMatches {
  args: Record<string, ArgMatch>;
  subcommand: SubcommandMatch | null;
}

export function getMatches(): Promise<CliMatches> {
  return invoke("plugin:cli|cli_matches");
}
