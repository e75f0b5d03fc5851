import { describe, expect, it } from "vitest";
import { diarySaveRequest } from "./diarySave";

describe("the popover's diary save", () => {
  it("creates the entry and its content when the lesson has none", () => {
    expect(diarySaveRequest("5#W10L3", 10, undefined, "<div>x</div>")).toEqual({
      courseId: "5#W10L3",
      weekNumber: 10,
      entries: [
        {
          id: -9001,
          operation: 1,
          published: false,
          noteNextSession: "",
          privateComment: "",
          contents: [
            { id: -9000, operation: 1, category: { id: 0, kind: 0 }, educationalPath: -1, description: "<div>x</div>", attachments: [] },
          ],
          homework: [],
        },
      ],
      uploadedFiles: [],
    });
  });

  it("modifies the first content of the existing entry and keeps its attachments", () => {
    const request = diarySaveRequest(
      "L1",
      12,
      {
        id: "E1",
        noteNextSession: "Rappel",
        privateComment: "Note",
        contents: [
          {
            id: "C1",
            category: { id: "3", kind: 2, iconLabel: "x" } as never,
            educationalPath: 4,
            themes: ["Algèbre"],
            attachments: [{ id: "F1", name: "fiche.pdf", kind: 1, url: "u" } as never],
          },
          { id: "C2" },
        ],
      },
      "<div>y</div>",
    );
    expect(request.entries[0]).toMatchObject({ id: "E1", operation: 2, published: false, noteNextSession: "Rappel", privateComment: "Note" });
    expect(request.entries[0].contents).toEqual([
      {
        id: "C1",
        operation: 2,
        category: { id: "3", kind: 2 },
        educationalPath: 4,
        themes: ["Algèbre"],
        description: "<div>y</div>",
        attachments: [{ id: "F1", name: "fiche.pdf", kind: 1, operation: 2 }],
      },
    ]);
  });

  it("adds a content to an existing entry without one", () => {
    const request = diarySaveRequest("L1", 12, { id: "E1", contents: [] }, "<div>z</div>");
    expect(request.entries[0]).toMatchObject({ id: "E1", operation: 2 });
    expect(request.entries[0].contents[0]).toMatchObject({ id: -9000, operation: 1 });
  });
});
