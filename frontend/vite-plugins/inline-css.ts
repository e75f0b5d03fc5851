import type { Plugin } from "vite";
import type { OutputAsset } from "rollup";

/** Attribute value the desktop host replaces with a fresh nonce on every load of the page. */
export const CSP_NONCE_PLACEHOLDER = "__KAVEL_CSP_NONCE__";

/**
 * Moves the application's compiled style sheet into one inline <style> element of the entry
 * page, carrying the nonce placeholder. The page then needs no style sheet request, and the
 * host can allow exactly that element in its content policy (nonce per load, hash at build).
 * Requires `build.cssCodeSplit: false`, so that all styles end up in a single sheet.
 */
export function inlineCssIntoEntryPage(): Plugin {
  return {
    name: "kavel-inline-css",
    apply: "build",
    enforce: "post",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        const bundle = ctx.bundle;
        if (!bundle) return html;
        const sheets = Object.values(bundle).filter(
          (item): item is OutputAsset => item.type === "asset" && item.fileName.endsWith(".css"),
        );
        if (sheets.length === 0) return html;
        if (sheets.length > 1) {
          throw new Error(
            `kavel-inline-css: expected one style sheet, got ${sheets.map((s) => s.fileName).join(", ")}`,
          );
        }
        const sheet = sheets[0];
        const css = typeof sheet.source === "string" ? sheet.source : new TextDecoder().decode(sheet.source);
        const linkPattern = new RegExp(
          `\\s*<link\\b[^>]*\\brel="stylesheet"[^>]*\\bhref="[^"]*${escapeRegExp(sheet.fileName)}"[^>]*>`,
        );
        if (!linkPattern.test(html)) {
          throw new Error(`kavel-inline-css: no <link> for ${sheet.fileName} in the entry page`);
        }
        delete bundle[sheet.fileName];
        const style = `<style nonce="${CSP_NONCE_PLACEHOLDER}">${escapeStyleText(css.trim())}</style>`;
        return html.replace(linkPattern, "").replace(/(\s*)<\/head>/, `$1  ${style}$1</head>`);
      },
    },
  };
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// "</style" inside the text would end the element early; "\/" is the same character in CSS.
function escapeStyleText(css: string): string {
  return css.replace(/<\/(style)/gi, "<\\/$1");
}
