import { afterEach, describe, expect, it, vi } from "vitest";
import { attachmentBlob, companionDownloadPath, openOrSaveAttachment, type Attachment } from "./attachments";
import { resetPlatformCacheForTests } from "./platform";
import { installFakeHost } from "./testing/fakeHost";

const file: Attachment = {
  kind: 1,
  name: "Fiche n°1.pdf",
  url: "https://school.test/pronote/FichiersExternes/ab/Fiche.pdf?Session=1",
  id: "11#F1",
};
const bytes = [0x25, 0x50, 0x44, 0x46, 0xe2, 0x00, 0xff];
const base64 = btoa(String.fromCharCode(...bytes));

function readBytes(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.readAsArrayBuffer(blob);
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
  resetPlatformCacheForTests();
});

describe("attachments", () => {
  it("gets a file's exact bytes from the native session on the desktop", async () => {
    const host = installFakeHost({
      download_attachment: () => ({ name: "Fiche.pdf", contentType: "application/pdf", size: 7, base64 }),
    });
    const blob = await attachmentBlob(file, true, () => null);
    expect([...new Uint8Array(await readBytes(blob))]).toEqual(bytes);
    expect(blob.type).toBe("application/pdf");
    expect(host.calls).toEqual([{ command: "download_attachment", args: { url: file.url } }]);
  });

  it("saves through the host's dialog on the desktop and reports a cancel", async () => {
    const host = installFakeHost({ save_attachment: () => ({ saved: false, name: "Fiche.pdf", size: 7 }) });
    await expect(openOrSaveAttachment(file, true, () => null)).resolves.toBe(false);
    expect(host.calls[0].command).toBe("save_attachment");
  });

  it("asks the companion with the account token in a browser", async () => {
    const fetchMock = vi.fn(async () => new Response(new Uint8Array(bytes), { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    const blob = await attachmentBlob(file, false, () => "tok");
    expect(blob.size).toBe(bytes.length);
    expect(fetchMock).toHaveBeenCalledWith("/api/cahier/download?id=11%23F1&name=Fiche+n%C2%B01.pdf&kind=1", {
      headers: { Authorization: "Bearer tok" },
      redirect: "follow",
    });
    expect(companionDownloadPath(file)).toContain("kind=1");

    fetchMock.mockResolvedValueOnce(new Response("", { status: 404 }));
    await expect(attachmentBlob(file, false, () => "tok")).rejects.toMatchObject({ status: 404 });
    await expect(attachmentBlob(file, false, () => null)).rejects.toMatchObject({ status: 401 });
  });

  it("opens a link instead of downloading it", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    const host = installFakeHost();
    await openOrSaveAttachment({ kind: 0, name: "Site", url: "https://example.org/", id: "1" }, true, () => null);
    expect(open).toHaveBeenCalledWith("https://example.org/", "_blank", "noopener,noreferrer");
    expect(host.calls).toEqual([]);
  });
});
