import { describe, expect, it } from "vitest";
import {
  addHomework,
  afterSave,
  afterSilentReload,
  buildSaveRequest,
  chooseCategory,
  deleteHomework,
  dropNewHomework,
  dueLabel,
  editText,
  editTitle,
  noEdits,
  presetDueDate,
  removeAttachment,
  shownTexts,
  type DiaryTextRules,
  type EditorEdits,
} from "./editor";
import type { DiaryHomework, DiarySheet } from "./types";

// Stand-in text rules: the payload is what is tested here, not the convention itself.
const rules: DiaryTextRules = {
  compose: (title, body) => `[${title}]${body}`,
  decompose: (d) => {
    const m = /^\[(.*?)\](.*)$/s.exec(d);
    return m ? { title: m[1], body: m[2] } : { title: "", body: d };
  },
  homeworkDescription: (text) => `<div>${text}</div>`,
};
const counter = () => {
  let next = -1000;
  return () => next--;
};
const sheetWith = (entries: DiarySheet["entries"]): DiarySheet => ({
  courseStart: "09/03/2026 08:00:00",
  courseEnd: "09/03/2026 08:55:00",
  defaultHomeworkDate: "16/3/2026",
  nextCourseHomeworkDate: "",
  entries,
  services: [],
  classes: [],
});
const homework = (h: Partial<DiaryHomework> & Pick<DiaryHomework, "id" | "description" | "deadline">): DiaryHomework => ({
  givenDate: "",
  difficulty: 0,
  duration: 0,
  isFromCourseTeacher: true,
  forAllStudents: true,
  completionCount: 0,
  submissionCount: 0,
  totalStudents: 0,
  subject: { id: "", name: "" },
  color: "",
  className: "",
  attachments: [],
  ...h,
});
const EMPTY = sheetWith([]);
const FILLED = sheetWith([
  {
    id: "6#E1",
    courseId: "5#L1",
    locked: false,
    noteNextSession: "Apporter le compas",
    privateComment: "",
    subject: { id: "1#MATH", name: "MATHEMATIQUES" },
    color: "",
    teachers: [],
    date: "",
    dateEnd: "",
    contents: [
      {
        id: "9#C1",
        description: "[Chapitre 4]Théorème",
        category: { id: "3#CAT", kind: 1, iconLabel: "" },
        themes: ["Géométrie"],
        educationalPath: 2,
        attachments: [
          { id: "11#F1", name: "Fiche exercices.pdf", kind: 1 },
          { id: "11#F2", name: "Schéma.png", kind: 1 },
        ],
      },
    ],
    homework: [
      homework({
        id: "9#T1",
        description: "<div>Exercice 12</div>",
        deadline: "20/03/2026",
        difficulty: 1,
        duration: 20,
        attachments: [{ id: "11#F3", name: "Énoncé.pdf", kind: 1 }],
      }),
      homework({ id: "9#T2", description: "<div>Lire</div>", deadline: "23/03/2026", forAllStudents: false }),
    ],
  },
]);
const save = (sheet: DiarySheet, edits: EditorEdits) =>
  buildSaveRequest({ courseId: "5#L1", weekNumber: 28, sheet, edits, rules, takeId: counter() });

describe("the save request", () => {
  it("a lesson without diary: a new entry and content (content identifier first), new homework", () => {
    let edits = editTitle(EMPTY, noEdits(), "Chapitre 5");
    edits = editText(EMPTY, edits, "Fractions");
    edits = addHomework(edits, { id: -1, text: "Exercices 3 et 4", due: "2026-03-16" });
    const request = save(EMPTY, edits);
    expect(request).toEqual({
      courseId: "5#L1",
      weekNumber: 28,
      uploadedFiles: [],
      entries: [
        {
          id: -1001,
          operation: 1,
          published: false,
          noteNextSession: "",
          privateComment: "",
          contents: [
            {
              id: -1000,
              operation: 1,
              category: { id: "0", kind: 0 },
              educationalPath: -1,
              themes: [],
              description: "[Chapitre 5]Fractions",
              attachments: [],
            },
          ],
          homework: [
            {
              id: -1,
              operation: 1,
              description: "<div>Exercices 3 et 4</div>",
              date: "16/3/2026 0:0:0",
              difficulty: 0,
              duration: 0,
              returnKind: 0,
              themes: [],
              attachments: [],
              forAllStudents: true,
            },
          ],
        },
      ],
    });
  });

  it("an existing entry: modified in place, attachments kept or removed, homework deleted as loaded", () => {
    let edits = editText(FILLED, noEdits(), "Théorème de Pythagore");
    edits = chooseCategory(edits, 3);
    edits = removeAttachment(edits, "11#F2");
    edits = deleteHomework(edits, "9#T1");
    const [entry] = save(FILLED, edits).entries;
    expect(entry).toMatchObject({ id: "6#E1", operation: 2, published: false, noteNextSession: "Apporter le compas" });
    expect(entry.contents).toEqual([
      {
        id: "9#C1",
        operation: 2,
        category: { id: "0", kind: 3 },
        educationalPath: 2,
        themes: ["Géométrie"],
        description: "[Chapitre 4]Théorème de Pythagore",
        attachments: [
          { id: "11#F1", name: "Fiche exercices.pdf", kind: 1, operation: 2 },
          { id: "11#F2", name: "Schéma.png", kind: 1, operation: 3 },
        ],
      },
    ]);
    expect(entry.homework).toEqual([
      {
        id: "9#T1",
        operation: 3,
        description: "<div>Exercice 12</div>",
        date: "20/03/2026 0:0:0",
        difficulty: 1,
        duration: 20,
        returnKind: 0,
        themes: [],
        attachments: [{ id: "11#F3", name: "Énoncé.pdf", kind: 1, operation: 2 }],
        forAllStudents: true,
      },
    ]);
  });

  it("homework added then removed before saving sends nothing for it; unchanged homework is never sent", () => {
    let edits = addHomework(noEdits(), { id: -7, text: "x", due: "2026-03-20" });
    edits = dropNewHomework(edits, -7);
    const [entry] = save(FILLED, edits).entries;
    expect(entry.homework).toEqual([]);
    expect(entry.contents[0].category).toEqual({ id: "3#CAT", kind: 1 });
  });

  it("pending uploads are attached and listed as uploaded files", () => {
    const edits: EditorEdits = {
      ...noEdits(),
      dirty: true,
      pendingUploads: [{ uploadId: "u1", entityId: "-5", name: "Plan.pdf", kind: 1 }],
    };
    const request = save(FILLED, edits);
    expect(request.entries[0].contents[0].attachments.at(-1)).toEqual({ id: "-5", name: "Plan.pdf", kind: 1, operation: 1 });
    expect(request.uploadedFiles).toEqual([{ uploadId: "u1", entityId: "-5", name: "Plan.pdf", kind: 1 }]);
  });
});

describe("after a save", () => {
  it("clears what was sent, keeps the category; the silent reload then clears attachment changes", () => {
    let edits = editTitle(FILLED, noEdits(), "Nouveau titre");
    edits = chooseCategory(removeAttachment(addHomework(edits, { id: -1, text: "x", due: "2026-03-20" }), "11#F1"), 2);
    const saved = afterSave(edits);
    expect(saved).toMatchObject({ dirty: false, newHomework: [], deletedHomework: [] });
    expect(saved.categoryOverride).toEqual({ id: "0", kind: 2 });
    expect(saved.removedAttachments).toEqual(["11#F1"]);
    const reloaded = afterSilentReload(saved, FILLED);
    expect(reloaded.removedAttachments).toEqual([]);
    expect(reloaded.titleOverride).toBeUndefined();
  });

  it("shows the saved title until the reload brings it, even when the reload fails", () => {
    const saved = afterSave(editTitle(FILLED, noEdits(), "Nouveau titre"));
    // Without the reload the sheet still holds the old title: what was saved stays on screen.
    expect(shownTexts(FILLED, saved, rules).title).toBe("Nouveau titre");
    expect(save(FILLED, saved).entries[0].contents[0].description).toContain("Nouveau titre");
  });

  it("text typed for a new content stays on screen once the reload shows the created content", () => {
    const created = afterSave(editText(EMPTY, editTitle(EMPTY, noEdits(), "Titre"), "Corps"));
    const reloaded: DiarySheet = { ...FILLED, entries: [{ ...FILLED.entries[0], contents: [{ ...FILLED.entries[0].contents[0], description: "[Titre]Corps" }] }] };
    // Nothing typed since the save: the content's own texts show.
    const calm = afterSilentReload(created, reloaded);
    expect(shownTexts(reloaded, calm, rules)).toEqual({ title: "Titre", text: "Corps" });
    // Typed again while the reload ran: the new typing stays and is still to be saved.
    const typed = editText(EMPTY, created, "Corps modifié");
    const kept = afterSilentReload(typed, reloaded);
    expect(kept.dirty).toBe(true);
    expect(shownTexts(reloaded, kept, rules)).toEqual({ title: "Titre", text: "Corps modifié" });
  });
});

describe("dates", () => {
  it.each([
    ["16/3/2026", "2026-03-16"],
    ["05/11/2025", "2025-11-05"],
    ["", ""],
    ["16/03", ""],
  ])("the proposed due date %s is %s", (text, iso) => expect(presetDueDate(text)).toBe(iso));

  it.each([
    ["12/03/2026", "jeu. 12/03"],
    ["2/3/2026", "lun. 02/03"],
    ["demain", "demain"],
  ])("the due date %s reads %s", (deadline, label) => expect(dueLabel(deadline)).toBe(label));
});
