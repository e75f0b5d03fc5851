/**
 * Reading one student's grades of one period for the evolution dialog: the class's services,
 * the named service (else the first), its grade page, the student by exact name.
 */
import type { StudentStatsInput } from "../appDialogs";
import { evolutionPoints, type EvolutionAssessment, type EvolutionPoint } from "./evolution";


export interface EvolutionResult {
  subject: string;
  points: EvolutionPoint[];
}

interface GradePageLike {
  service?: { name?: string; subject?: { name?: string } };
  students?: { id: string; name: string }[];
  assignments?: EvolutionAssessment[];
}

export interface EvolutionReads {
  fetchServices(classKey: string, period?: string): Promise<unknown>;
  fetchGrades(classKey: string, service?: string, period?: string): Promise<unknown>;
}

/** A failure whose message is already the teacher's sentence. */
export class EvolutionError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "EvolutionError";
  }
}

export async function loadEvolution(reads: EvolutionReads, input: StudentStatsInput, period: string): Promise<EvolutionResult> {
  const classKey = input.className || input.classId || "";
  const services = ((await reads.fetchServices(classKey, period)) ?? []) as { name: string }[];
  if (!Array.isArray(services) || services.length === 0) throw new EvolutionError("Aucun service trouvé pour cette classe.");
  const service = services.find((s) => s.name === input.serviceName) ?? services[0];
  const page = ((await reads.fetchGrades(classKey, service.name, period)) ?? {}) as GradePageLike;
  const student = (page.students ?? []).find((s) => s.name === input.studentName);
  if (!student) throw new EvolutionError(`Élève "${input.studentName}" introuvable dans les notes.`);
  return {
    subject: page.service?.subject?.name || page.service?.name || service.name,
    points: evolutionPoints(page.assignments ?? [], student.id),
  };
}
