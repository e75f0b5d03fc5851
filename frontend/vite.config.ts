/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { inlineCssIntoEntryPage } from "./vite-plugins/inline-css";
import { deploymentConfig } from "./vite-plugins/deployment-config";

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), inlineCssIntoEntryPage(), deploymentConfig()],
  server: { host: "127.0.0.1", port: 4100, strictPort: true },
  preview: { host: "127.0.0.1", port: 4100, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // One style sheet for the whole application: it is inlined into the entry page.
    cssCodeSplit: false,
    // Fonts and images stay files (the page's policy serves them from itself).
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        // The framework is its own chunk, fetched early through a module-preload hint.
        manualChunks(id) {
          if (/[\\/]node_modules[\\/](react|react-dom|react-router|react-router-dom|scheduler)[\\/]/.test(id)) {
            return "framework";
          }
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
