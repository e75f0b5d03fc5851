/**
 * Files the page makes itself (the gradebook's CSV): on the desktop written where the teacher
 * chooses in the host's save dialog, in a browser handed to the browser as a download.
 */
import { localFunctions } from "./native";

/** Saves `content` (text) under the suggested name; false when the teacher cancelled. */
export async function saveTextFile(fileName: string, content: string, mimeType: string, native: boolean): Promise<boolean> {
  if (native) return Boolean((await localFunctions.saveExport(fileName, content)).saved);
  const href = URL.createObjectURL(new Blob([content], { type: mimeType }));
  const anchor = document.createElement("a");
  anchor.href = href;
  anchor.download = fileName;
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(href), 0);
  return true;
}
