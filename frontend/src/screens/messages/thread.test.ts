import { describe, expect, it } from "vitest";
import type { MessageListReply } from "../../core/records/messaging";
import { canReplyTo, cardDate, messageDate, provisionalMessage, threadFromReply } from "./thread";

describe("threadFromReply", () => {
  it("turns the newest-first reply into the thread, oldest first", () => {
    const reply = {
      sents: [
        { id: "13#M7", content: "<p>Merci</p>", creationDate: "16/12/2026 08:15", author: { name: "LEROY Paul", kind: 34 }, files: [{ name: "a.pdf" }] },
        { id: "13#M6", content: "Oui.", creationDate: "16/12/2026 08:05" },
      ],
      sendAction: 2,
    };
    expect(threadFromReply(reply as unknown as MessageListReply)).toEqual([
      { key: "13#M6", author: "Moi", date: "16/12/2026 08:05", content: "Oui.", files: [] },
      { key: "13#M7", author: "LEROY Paul", date: "16/12/2026 08:15", content: "<p>Merci</p>", files: [{ name: "a.pdf" }] },
    ]);
  });

  it("accepts the companion's bare list, text authors and `date`", () => {
    expect(threadFromReply([{ author: "Vie scolaire", date: "01/09/2026 08:00" }, {}] as unknown as MessageListReply)).toEqual([
      { key: "m1", author: "Moi", date: "", content: "", files: [] },
      { key: "m0", author: "Vie scolaire", date: "01/09/2026 08:00", content: "", files: [] },
    ]);
    expect(threadFromReply(null)).toEqual([]);
  });
});

describe("canReplyTo", () => {
  it.each([
    ["an open discussion with a send button", {}, { sents: [], sendAction: 2 }, true, true],
    ["a closed discussion", { closed: true }, { sents: [], sendAction: 2 }, true, false],
    ["one the companion refuses", { canReply: false }, [], false, false],
    ["no send button on the desktop", {}, { sents: [] }, true, false],
    ["the companion's reply without send action", {}, { sents: [] }, false, true],
  ])("%s", (_name, discussion, reply, native, expected) => {
    expect(canReplyTo(discussion, reply, native)).toBe(expected);
  });
});

describe("dates", () => {
  const d = new Date(2024, 2, 12, 14, 5);
  it("writes the card date and the message date the French way", () => {
    expect(cardDate(d)).toBe("12 mars 2024");
    expect(messageDate(d)).toBe("12 mars à 14:05");
  });
  it("makes a provisional message written by the teacher", () => {
    expect(provisionalMessage("Départ à 8h.", d)).toMatchObject({ author: "Moi", date: "12/03/2024 14:05", content: "Départ à 8h.", provisional: true });
  });
});
