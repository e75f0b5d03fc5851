import { describe, expect, it, vi } from "vitest";
import type { AssessmentRecord, BulletinRecord, GradePage, LessonItem, Message, WeekResource } from "../../../core/records";
import { bulletinNodes, loadBulletins } from "./bulletins";
import { diaryDays } from "./diary";
import { assessmentNode, loadGrades } from "./grades";
import { discussionNodes, messageNodes } from "./messages";
import { buildRoot } from "./root";
import { spokenDay, spokenTime, speechText } from "./spoken";
import { timetableDays } from "./timetable";
import type { MenuData } from "./types";

// Monday 14 December 2026.
const monday = new Date(2026, 11, 14);

function lesson(start: string, end: string, extra: Partial<LessonItem> = {}): LessonItem {
  return {
    is: "lesson",
    id: start,
    startDate: start,
    endDate: end,
    blockLength: 2,
    blockPosition: 0,
    weekNumber: 15,
    kind: 0,
    canceled: false,
    exempted: false,
    test: false,
    virtualClassrooms: [],
    subject: { id: "m", name: "MATHEMATIQUES", inGroups: false },
    teacherNames: ["DUPONT J."],
    personalNames: [],
    classrooms: ["B12"],
    groupNames: ["4B"],
    ...extra,
  };
}

const data = (calls: Partial<MenuData>): MenuData => calls as MenuData;

describe("spoken dates", () => {
  it("says days and times the French way", () => {
    expect(spokenDay(new Date(2026, 8, 2))).toBe("mercredi 2 septembre");
    expect(spokenTime(new Date(2026, 0, 1, 8, 0))).toBe("8h");
    expect(spokenTime(new Date(2026, 0, 1, 8, 5))).toBe("8h05");
    expect(speechText("<p>Lire   le <b>chapitre</b></p>\n<p>3</p>")).toBe("Lire le chapitre 3");
  });
});

describe("timetable week", () => {
  it("lists Monday to Friday, each lesson with its time, subject, groups, rooms and detail", () => {
    const days = timetableDays(
      {
        withCanceledClasses: true,
        classes: [
          lesson("14/12/2026 10:00", "14/12/2026 11:00", { subject: undefined, groupNames: [], classrooms: [] }),
          lesson("14/12/2026 08:05", "14/12/2026 09:00", { canceled: true, test: true, status: "Cours annulé" }),
          lesson("15/12/2026 08:00", "15/12/2026 09:00", { kind: 1 }),
          lesson("16/12/2026 08:00", "16/12/2026 09:00", { kind: 4 }),
        ],
      },
      monday,
    );
    expect(days.map((d) => d.label)).toEqual([
      "lundi 14 décembre, 2 cours",
      "mardi 15 décembre, aucun cours",
      "mercredi 16 décembre, aucun cours",
      "jeudi 17 décembre, aucun cours",
      "vendredi 18 décembre, aucun cours",
    ]);
    expect(days[0]).toMatchObject({ id: "edt-2026-12-14", spellable: "lundi 14 décembre" });
    expect(days[0].children?.map((n) => [n.label, n.detail, n.spellable])).toEqual([
      ["8h05 à 9h, MATHEMATIQUES, 4B, B12", "Cours annulé. Évaluation. Professeur: DUPONT J.", "MATHEMATIQUES"],
      ["10h à 11h, Sans matière", "Professeur: DUPONT J.", undefined],
    ]);
    expect(days[1].children).toBeUndefined();
  });

  it("lists Saturday only when it has lessons", () => {
    const days = timetableDays([lesson("19/12/2026 08:00", "19/12/2026 12:00")], monday);
    expect(days.at(-1)?.label).toBe("samedi 19 décembre, 1 cours");
  });
});

function assessment(values: string[], extra: Partial<AssessmentRecord> = {}): AssessmentRecord {
  return {
    id: "a",
    date: "12/12/2026",
    name: "Fractions 1",
    scale: "20",
    coefficient: "2",
    isLocked: false,
    periodNames: [],
    grades: values.map((value, i) => ({ studentId: "s" + i, studentName: i === 4 ? "" : "ÉLÈVE " + i, value, notInClass: false })),
    ...extra,
  };
}

describe("grades", () => {
  it("gives an assessment its date, mean with one decimal, lowest, highest and count", () => {
    const node = assessmentNode(assessment(["12,5", "14", "|1", "", "|2"]), "notes-x-0");
    expect(node.label).toBe("Fractions 1, du 12/12/2026, moyenne 13,3 sur 20");
    expect(node.detail).toBe("coefficient 2, minimum 12,5, maximum 14, 2 notes");
    expect(node.children?.map((n) => n.label)).toEqual(["ÉLÈVE 0: 12,5 sur 20", "ÉLÈVE 1: 14 sur 20", "ÉLÈVE 2: absent", "Élève inconnu: dispensé"]);
  });

  it("leaves out the mean without numeric grades", () => {
    const node = assessmentNode(assessment(["|1"], { date: "", coefficient: "" }), "n");
    expect(node.label).toBe("Fractions 1");
    expect(node.detail).toBeUndefined();
  });

  const page = (periods: { id: string; name: string; kind: number }[], assignments: AssessmentRecord[] = []): GradePage =>
    ({ classes: [{ id: "c", name: "4B", kind: 1, periods: periods.map((p) => ({ ...p, active: true, closed: false })) }], assignments }) as unknown as GradePage;

  it("lists terms, then classes; a class with one service opens on its assessments", async () => {
    const fetchGrades = vi.fn(async (_c: string, service?: string) =>
      page([{ id: "T1", name: "Trimestre 1", kind: 2 }, { id: "S1", name: "Semestre 1", kind: 1 }], service ? [assessment(["10"])] : []),
    );
    const calls = data({
      fetchClasses: async () => [{ id: "1#4B", name: "4B", kind: 1 }, { id: "1#G", name: "4B-LAT", kind: 2 }],
      fetchGrades,
      fetchServices: async (c) => (c === "1#4B" ? [{ id: "sv", name: "MATHEMATIQUES" }] : [{ id: "a", name: "LATIN" }, { id: "b", name: "GREC" }]),
    });
    const terms = await loadGrades(calls)();
    expect(terms.map((t) => t.label)).toEqual(["Trimestre 1"]);
    const [single, several] = terms[0].children!;
    expect([single.label, several.label]).toEqual(["4B", "4B-LAT"]);
    expect((await single.loader!()).map((n) => n.label)).toEqual(["Fractions 1, du 12/12/2026, moyenne 10,0 sur 20"]);
    expect(fetchGrades).toHaveBeenLastCalledWith("1#4B", "MATHEMATIQUES", "Trimestre 1");
    expect((await several.loader!()).map((n) => n.label)).toEqual(["LATIN", "GREC"]);
    // The terms come from the first class's page for its first service.
    expect(fetchGrades.mock.calls[0]).toEqual(["1#4B", "MATHEMATIQUES"]);
  });

  it("lists classes straight away without terms", async () => {
    const calls = data({ fetchClasses: async () => [{ id: "1#4B", name: "4B", kind: 1 }], fetchServices: async () => [], fetchGrades: async () => page([]) });
    expect((await loadGrades(calls)()).map((n) => [n.id, n.label])).toEqual([["notes-1#4B", "4B"]]);
    expect(await loadGrades(data({ fetchClasses: async () => [] }))()).toEqual([]);
  });
});

describe("report cards", () => {
  it("reads the overall assessments then each subject with its averages and detail", () => {
    const card: BulletinRecord = {
      overallAssessments: [{ name: "Appréciation générale", value: "Bon trimestre" }, { name: "Avis", value: "" }, { name: "", value: "x" }],
      subjects: [
        {
          subject: { id: "m", name: "MATHEMATIQUES", inGroups: false },
          coef: 3,
          averages: { student: 13.5, classOverall: 11.25, max: 18, min: 4.5 },
          assessments: ["Bon travail", ""],
          teachers: [{ name: "M. DUPONT", id: "t" }],
        },
        { subject: { id: "", name: "", inGroups: false }, coef: 0, averages: { student: null, classOverall: null, max: null, min: null }, assessments: [], teachers: [] },
      ],
      url: "",
    };
    const nodes = bulletinNodes(card, "bull-x");
    expect(nodes.map((n) => n.label)).toEqual(["Appréciation générale: Bon trimestre", "Avis", "MATHEMATIQUES: 13,5, classe 11,25", "Matière inconnue: —, classe —"]);
    expect(nodes[2].detail).toBe("Professeur: M. DUPONT. minimum 4,5. maximum 18. coefficient 3. Appréciation: Bon travail");
    expect(nodes[3].detail).toBeUndefined();
    expect(bulletinNodes({} as BulletinRecord, "b")).toEqual([]);
  });

  it("keeps classes only, and reads students then their report card", async () => {
    const fetchBulletin = vi.fn(async () => ({ overallAssessments: [], subjects: [], url: "" }));
    const calls = data({
      fetchClasses: async () => [{ id: "1#G", name: "Groupe", kind: 2 }, { id: "1#4B", name: "4B", kind: 1 }],
      fetchGrades: async () => ({ classes: [{ periods: [] }] }) as unknown as GradePage,
      fetchServices: async () => [],
      fetchStudents: async () => [{ id: "e1", name: "ABADIE Camille", kind: 4 }],
      fetchBulletin,
    });
    const classes = await loadBulletins(calls)();
    expect(classes.map((c) => c.label)).toEqual(["4B"]);
    const students = await classes[0].loader!();
    expect(students.map((s) => [s.label, s.spellable])).toEqual([["ABADIE Camille", "ABADIE Camille"]]);
    expect(await students[0].loader!()).toEqual([]);
    expect(fetchBulletin).toHaveBeenCalledWith("ABADIE Camille", "1#4B", undefined);
  });
});

describe("messages", () => {
  const discussion = { subject: "Sortie", creator: "M. MARTIN", participantsMessageID: "p1", numberOfDrafts: 0, numberOfMessages: 2, numberOfMessagesUnread: 1, closed: false, folders: [] };

  it("says the subject, the creator and whether it is unread; reads messages newest first", async () => {
    const long = "<p>" + "a".repeat(90) + "</p>";
    const fetchDiscussionMessages = vi.fn(async () => ({
      sents: [
        { id: "1", content: "<p>Bonjour</p>", creationDate: "10/12/2026 09:00", author: { name: "M. MARTIN", kind: 3 } },
        { id: "2", content: long, creationDate: "11/12/2026 10:00" },
      ] as Message[],
      drafts: [],
      defaultReplyMessageID: "",
      canIncludeStudentsAndParents: false,
    }));
    const [node] = discussionNodes(data({ fetchDiscussionMessages }), [discussion, { ...discussion, creator: undefined, numberOfMessagesUnread: 0 }].slice(0, 1));
    expect(node.label).toBe("Sortie — M. MARTIN, non lu");
    const messages = await node.loader!();
    expect(fetchDiscussionMessages).toHaveBeenCalledWith("p1", 0);
    expect(messages.map((m) => m.label)).toEqual(["M. MARTIN, 11/12/2026: " + "a".repeat(80) + "...", "M. MARTIN, 10/12/2026: Bonjour"]);
    expect(messages[0].detail).toBe("a".repeat(90));
    expect(messageNodes([{ id: "x", content: "Salut", author: "Mme B" } as Message], { ...discussion, creator: undefined }, "m")[0].label).toBe("Mme B, Salut");
  });
});

describe("class diary week", () => {
  const resource = (start: string, extra: Partial<WeekResource> = {}): WeekResource => ({
    id: "r-" + start,
    courseId: "c",
    weekNumber: 15,
    startDate: start,
    endDate: start,
    subject: { id: "m", name: "FRANCAIS", inGroups: false },
    teachers: [],
    groups: ["5C"],
    classrooms: [],
    contents: [],
    hasResource: true,
    ...extra,
  });

  it("lists Monday to Friday with their lessons, each reading what was written", async () => {
    const fetchResourceContent = vi.fn(async (id: string) =>
      id === "r-14/12/2026 10:00"
        ? ({
            contents: [
              { id: "1", title: "Poésie", description: "<p>Lire " + "b".repeat(120) + "</p>", category: 1, categoryText: "Cours", files: [], themes: [], educativeValue: 0 },
              { id: "2", title: "", description: "<p>Exercice 3</p>", category: 1, categoryText: "", files: [], themes: [], educativeValue: 0 },
              { id: "3", title: "", description: "", category: 1, categoryText: "", files: [], themes: [], educativeValue: 0 },
            ],
          } as never)
        : ({ contents: [] } as never),
    );
    const days = diaryDays(
      data({ fetchResourceContent }),
      [resource("14/12/2026 10:00"), resource("14/12/2026 08:00", { subject: undefined, groups: [] }), resource("15/12/2026 08:30", { hasResource: false, id: "course-9" }), resource("19/12/2026 08:00")],
      monday,
    );
    expect(days.map((d) => d.label)).toEqual([
      "lundi 14 décembre, 2 séances",
      "mardi 15 décembre, 1 séance",
      "mercredi 16 décembre, aucune séance",
      "jeudi 17 décembre, aucune séance",
      "vendredi 18 décembre, aucune séance",
    ]);
    const [early, late] = days[0].children!;
    expect([early.label, late.label]).toEqual(["Sans matière, 8h", "FRANCAIS, 5C, 10h"]);
    const contents = await late.loader!();
    expect(contents.map((c) => c.label)).toEqual(["Poésie: Lire " + "b".repeat(95) + "...", "Exercice 3", "Contenu sans titre"]);
    expect((await early.loader!()).map((c) => c.label)).toEqual(["Aucun contenu renseigné"]);
    expect(days[1].children![0].loader).toBeUndefined();
  });
});

describe("root", () => {
  it("has the five sections in order, reading the week asked", async () => {
    const fetchTimetable = vi.fn(async () => []);
    const fetchResources = vi.fn(async () => []);
    const root = buildRoot(data({ fetchTimetable, fetchResources }), 1, new Date(2026, 11, 16, 15, 0));
    expect(root.map((n) => [n.id, n.label])).toEqual([
      ["edt", "Emploi du temps"],
      ["notes", "Notes"],
      ["bulletins", "Bulletins"],
      ["messages", "Messages"],
      ["cahier", "Cahier de textes"],
    ]);
    await root[0].loader!();
    expect(fetchTimetable).toHaveBeenCalledWith("2026-12-21");
    await root[4].loader!();
    expect(fetchResources).toHaveBeenCalledWith("2026-12-21", "2026-12-25");
  });
});
