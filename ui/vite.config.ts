/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { Features } from "lightningcss";
import { unusedRules } from "./tools/unusedRules.ts";

// The host serves the page from a fixed table of files, so the build writes
// exactly index.html, one script, one stylesheet and the logo, under fixed names.
// The stylesheet keeps only the framework's rules that the page can use.
export default defineConfig({
  plugins: [react(), unusedRules(fileURLToPath(new URL("src/styles.css", import.meta.url)))],
  resolve: {
    alias: { "@shell": fileURLToPath(new URL("../shell/js/src", import.meta.url)) },
  },
  define: {
    __SITE_HOST__: JSON.stringify(process.env.KESTROVA_SITE_HOST ?? "www.harrowdyne.com"),
  },
  // Keep `color-scheme: dark` as written: the minifier would otherwise add
  // its own light/dark fallback variables to that rule.
  css: { lightningcss: { exclude: Features.LightDark } },
  build: {
    // The host build puts each build folder's page next to it.
    outDir: process.env.KESTROVA_DIST_DIR ?? "../dist",
    emptyOutDir: true,
    sourcemap: false,
    modulePreload: { polyfill: false },
    // An imported asset goes into the script rather than becoming a file of its own.
    assetsInlineLimit: () => true,
    cssCodeSplit: false,
    rolldownOptions: {
      output: {
        // The names the product ships with, hash-like but fixed; do not change them.
        entryFileNames: "assets/index-erfb5Q9r.js",
        chunkFileNames: "assets/index-erfb5Q9r.js",
        assetFileNames: "assets/index-tQKONCEz.css",
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}", "tools/**/*.test.ts"],
    // The panel and app tests render whole trees in jsdom; on a machine busy
    // with builds a few of them took over the default 5 s.
    testTimeout: 30_000,
    benchmark: { include: ["src/**/*.bench.ts"] },
  },
});
