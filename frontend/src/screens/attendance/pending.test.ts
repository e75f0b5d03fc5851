import { describe, expect, it } from "vitest";
import { flagKeyOf, otherColumns } from "./columns";
import {
  absentCount,
  buildStudentChanges,
  newIdCounter,
  presentCountShown,
  setLatenessMinutes,
  toggleAbsence,
  toggleFlag,
  type PendingChanges,
} from "./pending";
import type { AttendanceSheet, SheetColumn, SheetStudent } from "./types";

const col = (id: string, type: number, label: string, extra: Partial<SheetColumn> = {}): SheetColumn => ({
  id,
  type,
  label,
  active: true,
  ...extra,
});
const COLUMNS = [
  col("ABS", 13, "Absence"),
  col("RET", 14, "Retard"),
  col("EXC", 15, "Exclusion"),
  col("INF", 21, "Infirmerie"),
  col("DIS", 40, "Dispense"),
  col("O1", 45, "Observation", { genreObservation: 1 }),
  col("X", 77, "Autre", { active: false }),
];
const NO_FLAGS: SheetStudent["flags"] = {
  absence: false,
  retard: false,
  infirmerie: false,
  punition: false,
  exclusion: false,
  dispense: false,
  observations: false,
  encouragements: false,
  defautsCarnet: false,
  leconNonApprise: false,
  oubliMateriel: false,
  travailNonFait: false,
};
const student = (id: string, flags: Partial<SheetStudent["flags"]> = {}, events: SheetStudent["events"] = []): SheetStudent => ({
  id,
  name: "ÉLÈVE " + id,
  kind: 4,
  flags: { ...NO_FLAGS, ...flags },
  events,
});
const recordedAbsence = { id: "11#A7", type: 13, placeDebut: 3, placeFin: 4, open: true, tabAbs: [{ N: "1", C: "", place: 3, raison: 0 }] };
const sheet = (students: SheetStudent[], defaultRetardMinutes = 5): AttendanceSheet => ({
  students,
  appelDone: false,
  presentCount: students.filter((s) => !s.flags.absence).length,
  totalCount: students.length,
  saveMetadata: { placeSaisieDebut: 12, placeSaisieFin: 13, columns: COLUMNS, defaultRetardMinutes },
});

describe("flag keys of the columns", () => {
  it.each([
    [col("a", 13, "Absence"), "absence"],
    [col("a", 14, "Retard"), "retard"],
    [col("a", 41, "Punition"), "punition"],
    [col("a", 45, "Peu importe", { genreObservation: 0 }), "defautsCarnet"],
    [col("a", 45, "Peu importe", { genreObservation: 2 }), "encouragements"],
    [col("a", 45, "Leçon non apprise", { genreObservation: 3 }), "leconNonApprise"],
    [col("a", 45, "Observation", { genreObservation: 3 }), undefined],
    [col("a", 45, "Oubli de carte"), "defautsCarnet"],
    [col("a", 45, "Oubli de materiel"), "oubliMateriel"],
    [col("a", 45, "Travail non fait"), "travailNonFait"],
    [col("a", 45, "Autre chose"), undefined],
    [col("a", 77, "Autre"), undefined],
  ])("%o gives %s", (column, key) => expect(flagKeyOf(column)).toBe(key));

  it("offers neither absence, the hidden type nor inactive columns as other reports", () => {
    expect(otherColumns(COLUMNS).map((c) => c.id)).toEqual(["RET", "EXC", "INF", "DIS", "O1"]);
  });
});

describe("pending changes", () => {
  const zoe = student("E1");
  it("marking an absent student present again removes the change", () => {
    let p: PendingChanges = toggleAbsence({}, zoe);
    expect(p).toEqual({ E1: { flags: { absence: true } } });
    p = toggleAbsence(p, zoe);
    expect(p).toEqual({});
  });

  it("an absence clears pending infirmary, exclusion and exemption set here", () => {
    let p = toggleFlag({}, zoe, "infirmerie");
    p = toggleFlag(p, zoe, "exclusion");
    p = toggleFlag(p, zoe, "retard");
    p = toggleAbsence(p, zoe);
    expect(p.E1.flags).toEqual({ retard: true, absence: true });
  });

  it("minutes: a whole number is kept within 1 to 120, anything else clears them", () => {
    expect(setLatenessMinutes({}, "E1", "12").E1.minutes).toBe(12);
    expect(setLatenessMinutes({}, "E1", "500").E1.minutes).toBe(120);
    expect(setLatenessMinutes({ E1: { flags: {}, minutes: 3 } }, "E1", "1,5")).toEqual({});
  });

  it("counts: absent students and the present count follow the pending changes", () => {
    const s = sheet([zoe, student("E2", { absence: true }), student("E3")]);
    expect(presentCountShown(s, {})).toBe(2);
    const p = toggleAbsence(toggleAbsence({}, zoe), s.students[1]);
    expect(absentCount(s.students, p)).toBe(1);
    expect(presentCountShown(s, p)).toBe(2);
    expect(presentCountShown(s, toggleAbsence({}, zoe))).toBe(1);
  });
});

describe("what Valider sends", () => {
  it("one absent and one late student: new events with the lesson's places and the minutes", () => {
    const s = sheet([student("E1"), student("E2"), student("E3")]);
    let p = toggleAbsence({}, s.students[0]);
    p = toggleFlag(p, s.students[1], "retard");
    p = setLatenessMinutes(p, "E2", "10");
    const changes = buildStudentChanges(s, p, newIdCounter());
    expect(changes).toEqual([
      {
        N: "E1",
        L: "ÉLÈVE E1",
        E: 2,
        listeAbsences: [{ N: -1000, G: 13, E: 1, placeDebut: 12, placeFin: 13, ouverte: false }],
        listePunitions: [],
        listeDispenses: [],
        listeDemandesDispense: [],
      },
      expect.objectContaining({
        N: "E2",
        listeAbsences: [{ N: -1001, G: 14, E: 1, placeDebut: 12, placeFin: 13, ouverte: false, dureeRetard: 10 }],
      }),
    ]);
  });

  it("a lateness without minutes takes the sheet's default", () => {
    const s = sheet([student("E1")], 7);
    const [change] = buildStudentChanges(s, toggleFlag({}, s.students[0], "retard"), newIdCounter());
    expect(change.listeAbsences[0]).toMatchObject({ G: 14, dureeRetard: 7 });
  });

  it("clearing a recorded absence deletes the recorded event as Pronote gave it", () => {
    const s = sheet([student("E1", { absence: true }, [recordedAbsence])]);
    const [change] = buildStudentChanges(s, toggleAbsence({}, s.students[0]), newIdCounter());
    expect(change.listeAbsences).toEqual([
      { N: "11#A7", G: 13, E: 3, placeDebut: 3, placeFin: 4, ouverte: true, tabAbs: recordedAbsence.tabAbs },
    ]);
  });

  it("sends nothing for minutes changed on a recorded lateness, nor for a cleared flag with no event", () => {
    const s = sheet([student("E1", { retard: true }), student("E2", { observations: true })]);
    expect(buildStudentChanges(s, setLatenessMinutes({}, "E1", "20"), newIdCounter())).toEqual([]);
    expect(buildStudentChanges(s, toggleFlag({}, s.students[1], "observations"), newIdCounter())).toEqual([]);
  });

  it("skips a flag that no column of the sheet carries", () => {
    const s = sheet([student("E1")]);
    expect(buildStudentChanges(s, toggleFlag({}, s.students[0], "punition"), newIdCounter())).toEqual([]);
  });
});
