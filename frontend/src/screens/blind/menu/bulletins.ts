/** The "Bulletins" section: periods (when the school has terms), classes, students, then the report card's lines. */
import { CLASS_KIND, type BulletinRecord, type ClassRecord, type GradePagePeriod } from "../../../core/records";
import { schoolTerms } from "./grades";
import { joinParts, spokenNumber } from "./spoken";
import type { MenuData, MenuNode } from "./types";

const average = (n: number | null | undefined): string => (typeof n === "number" && Number.isFinite(n) ? spokenNumber(n) : "—");
const known = (n: number | null | undefined): n is number => typeof n === "number" && Number.isFinite(n);

export function bulletinNodes(card: BulletinRecord, prefix: string): MenuNode[] {
  if (!card || !Array.isArray(card.subjects)) return [];
  const nodes: MenuNode[] = [];
  (card.overallAssessments ?? [])
    .filter((a) => a.name)
    .forEach((a, index) =>
      nodes.push({ id: `${prefix}-a${index}`, label: a.value ? `${a.name}: ${a.value}` : a.name, spellable: a.name }),
    );
  card.subjects.forEach((s, index) => {
    const name = s.subject?.name || "Matière inconnue";
    const teachers = (s.teachers ?? []).map((t) => t.name).filter(Boolean);
    const assessments = (s.assessments ?? []).filter((a) => a && a.trim() !== "");
    const detail = joinParts(
      [
        teachers.length > 0 && "Professeur: " + teachers.join(", "),
        known(s.averages?.min) && "minimum " + spokenNumber(s.averages.min),
        known(s.averages?.max) && "maximum " + spokenNumber(s.averages.max),
        !!s.coef && "coefficient " + spokenNumber(s.coef),
        assessments.length > 0 && "Appréciation: " + assessments.join(". "),
      ],
      ". ",
    );
    nodes.push({
      id: `${prefix}-s${index}`,
      label: `${name}: ${average(s.averages?.student)}, classe ${average(s.averages?.classOverall)}`,
      detail: detail || undefined,
      spellable: name,
    });
  });
  return nodes;
}

function classNode(data: MenuData, cls: ClassRecord, period: GradePagePeriod | undefined): MenuNode {
  const id = "bull-" + (period ? period.id + "-" : "") + cls.id;
  return {
    id,
    label: cls.name,
    spellable: cls.name,
    loader: async () =>
      (await data.fetchStudents(cls.id, period?.name)).map((student) => ({
        id: `${id}-${student.id}`,
        label: student.name,
        spellable: student.name,
        loader: async () => bulletinNodes(await data.fetchBulletin(student.name, cls.id, period?.name), `${id}-${student.id}`),
      })),
  };
}

export const loadBulletins = (data: MenuData) => async (): Promise<MenuNode[]> => {
  const classes = ((await data.fetchClasses()) ?? []).filter((c) => c.kind === CLASS_KIND);
  if (classes.length === 0) return [];
  const terms = await schoolTerms(data, classes[0]);
  if (terms.length === 0) return classes.map((cls) => classNode(data, cls, undefined));
  return terms.map((term) => ({
    id: "bull-" + term.id,
    label: term.name,
    spellable: term.name,
    children: classes.map((cls) => classNode(data, cls, term)),
  }));
};
