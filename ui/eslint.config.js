// Checks the page, the shell's page-side API, which the page build compiles
// with it, and the scripts the shell runs in each page at document start. Run from the repository's root (npm run lint does), so
// that both folders lie under the base path.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default defineConfig(
  { ignores: ["ui/dist/**", "ui/node_modules/**"] },
  {
    files: ["ui/**/*.{js,ts,tsx}", "shell/js/src/**/*.ts"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // Classic scripts that run in a fresh page before any module, each on its
    // own: no imports, no exports, nothing shared but the window.
    files: ["shell/js/scripts/**/*.js"],
    extends: [js.configs.recommended],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
  },
  {
    // The fake host takes each command's arguments as the page sent them.
    files: ["ui/src/test/fakeHost.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    files: ["ui/vite.config.ts", "ui/eslint.config.js", "ui/tools/**/*.ts"],
    languageOptions: { globals: { ...globals.node } },
  },
);
