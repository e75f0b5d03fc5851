/**
 * The "Notes" section: periods (when the school has terms), classes, services, assessments with
 * their mean, then each student's grade.
 */
import { gradeNumber, specialGrade, SPECIAL_GRADE_LABEL } from "../../../core/grades";
import type { AssessmentRecord, ClassRecord, GradePagePeriod, GradeRecord, ServiceRecord } from "../../../core/records";
import { firstWord, joinParts, oneDecimal, spokenNumber } from "./spoken";
import type { MenuData, MenuNode } from "./types";

/** Pronote's period kind of the terms the teacher grades in. */
const TERM_KIND = 2;

/**
 * The terms of the school, read from the grade page of its first class. The page is asked for
 * the class's first service: a class with several services has no page without one.
 */
export async function schoolTerms(data: MenuData, first: ClassRecord): Promise<GradePagePeriod[]> {
  const services = await data.fetchServices(first.id);
  const page = await data.fetchGrades(first.id, services[0]?.name);
  return (page.classes?.[0]?.periods ?? []).filter((p) => p.kind === TERM_KIND);
}

/**
 * A grade value as said after the student's name. Pronote's special codes are named as the
 * gradebook names them ("|1" absent, "|2" exempted...).
 */
export function spokenGrade(grade: GradeRecord, scale: string): string {
  const value = grade.value.trim();
  const special = specialGrade(value);
  if (special) return SPECIAL_GRADE_LABEL[special].long.toLowerCase();
  if (value.startsWith("|")) return "sans note";
  return value + " sur " + scale;
}

export function gradeNodes(assessment: AssessmentRecord, prefix: string): MenuNode[] {
  return assessment.grades
    .filter((g) => (g.value ?? "").trim() !== "")
    .map((g, index) => {
      const name = g.studentName || "Élève inconnu";
      return { id: `${prefix}-${index}`, label: `${name}: ${spokenGrade(g, assessment.scale)}`, spellable: g.studentName || undefined };
    });
}

export function assessmentNode(assessment: AssessmentRecord, id: string): MenuNode {
  const numbers = assessment.grades.map((g) => gradeNumber(g.value)).filter((n): n is number => n !== null);
  const mean = numbers.length > 0 ? numbers.reduce((a, b) => a + b, 0) / numbers.length : null;
  const date = firstWord(assessment.date);
  const label =
    assessment.name +
    (date ? ", du " + date : "") +
    (mean !== null ? ", moyenne " + oneDecimal(mean) + " sur " + assessment.scale : "");
  const detail = joinParts(
    [
      assessment.coefficient && "coefficient " + assessment.coefficient,
      numbers.length > 0 && "minimum " + spokenNumber(Math.min(...numbers)),
      numbers.length > 0 && "maximum " + spokenNumber(Math.max(...numbers)),
      numbers.length > 0 && numbers.length + " notes",
    ],
    ", ",
  );
  const grades = gradeNodes(assessment, id);
  return {
    id,
    label,
    detail: detail || undefined,
    spellable: assessment.name,
    children: grades.length > 0 ? grades : undefined,
  };
}

const assessmentsOf = (data: MenuData, cls: ClassRecord, service: ServiceRecord, period: string | undefined, prefix: string) =>
  async (): Promise<MenuNode[]> => {
    const page = await data.fetchGrades(cls.id, service.name, period);
    return (page.assignments ?? []).map((a, index) => assessmentNode(a, `${prefix}-${index}`));
  };

/** A class: its services, or straight its assessments when it has a single one. */
function classNode(data: MenuData, cls: ClassRecord, period: GradePagePeriod | undefined): MenuNode {
  const id = "notes-" + (period ? period.id + "-" : "") + cls.id;
  return {
    id,
    label: cls.name,
    spellable: cls.name,
    loader: async () => {
      const services = await data.fetchServices(cls.id, period?.name);
      if (services.length === 1) return assessmentsOf(data, cls, services[0], period?.name, `${id}-${services[0].id}`)();
      return services.map((service) => ({
        id: `${id}-${service.id}`,
        label: service.name,
        spellable: service.name,
        loader: assessmentsOf(data, cls, service, period?.name, `${id}-${service.id}`),
      }));
    },
  };
}

export const loadGrades = (data: MenuData) => async (): Promise<MenuNode[]> => {
  const classes = (await data.fetchClasses()) ?? [];
  if (classes.length === 0) return [];
  const terms = await schoolTerms(data, classes[0]);
  if (terms.length === 0) return classes.map((cls) => classNode(data, cls, undefined));
  return terms.map((term) => ({
    id: "notes-" + term.id,
    label: term.name,
    spellable: term.name,
    children: classes.map((cls) => classNode(data, cls, term)),
  }));
};
