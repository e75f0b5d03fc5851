/**
 * Class-diary attachments. A link (kind 0) opens in the browser; a file comes from the
 * school's server: on the desktop through the account's native session (the page never holds
 * the session's keys), in a browser through the companion service.
 */
import { ApiError } from "./api";
import { localFunctions } from "./native";

export interface Attachment {
  kind: number;
  name: string;
  url: string;
  id: string;
}

export const LINK_KIND = 0;

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** The companion address of a file attachment (browser build). */
export function companionDownloadPath(attachment: Attachment): string {
  const params = new URLSearchParams({ id: attachment.id, name: attachment.name, kind: String(attachment.kind) });
  return "/api/cahier/download?" + params.toString();
}

/** The file's bytes. */
export async function attachmentBlob(
  attachment: Attachment,
  native: boolean,
  getToken: () => string | null,
): Promise<Blob> {
  if (native) {
    const file = await localFunctions.downloadAttachment(attachment.url);
    return new Blob([bytesOf(file.base64)], { type: file.contentType });
  }
  const token = getToken();
  if (!token) throw new ApiError(401, "Non authentifié");
  const response = await fetch(companionDownloadPath(attachment), {
    headers: { Authorization: "Bearer " + token },
    redirect: "follow",
  });
  if (!response.ok) throw new ApiError(response.status, "Téléchargement impossible (" + response.status + ")");
  return response.blob();
}

/**
 * Opens a link, or saves a file: on the desktop where the teacher chooses in the save dialog
 * (false when cancelled), in a browser as the browser's own download.
 */
export async function openOrSaveAttachment(
  attachment: Attachment,
  native: boolean,
  getToken: () => string | null,
): Promise<boolean> {
  if (attachment.kind === LINK_KIND) {
    window.open(attachment.url, "_blank", "noopener,noreferrer");
    return true;
  }
  if (native) return Boolean((await localFunctions.saveAttachment(attachment.url)).saved);
  const blob = await attachmentBlob(attachment, false, getToken);
  const href = URL.createObjectURL(blob);
  const anchor = document.createElement("a");
  anchor.href = href;
  anchor.download = attachment.name || "piece-jointe";
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(href), 0);
  return true;
}
