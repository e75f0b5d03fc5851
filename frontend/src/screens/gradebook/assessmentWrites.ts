/**
 * Assessment and grade writes of the browser build: the companion service performs the
 * Pronote calls, Kavel sends it the form payload. (On the desktop the gradebook is read-only.)
 */
import type { AuthedCalls } from "../../core/api";
import { encodeGradeEntry } from "../../core/grades";

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Json = any;

/** The period and service a write is attached to, taken from the current grade page. */
export interface WriteSettings {
  classId: string;
  period: { id: string; kind: number; name: string };
  service: { id: string; name: string; coefficient: string };
}

export interface AssessmentFields {
  date: string; // yyyy-mm-dd
  publicationDate: string; // yyyy-mm-dd
  name: string;
  scale: string;
  coefficient: string;
  isBonus: boolean;
  isLocked: boolean;
  rameneSur20: boolean;
  avecRemarques: boolean;
}

/** Scale and coefficient as the form sends them: 20 gives "20,00"; text that is no number as typed. */
export function normaliseFormNumber(typed: string): string {
  const text = typed.replace(",", ".").trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return typed;
  const value = Number(text);
  if (!Number.isFinite(value)) return typed;
  return value.toFixed(2).replace(".", ",");
}

/**
 * Period and service settings of the grade page for the selected period name, or null when
 * writing is not possible (no grade page, no period or no service).
 */
export function writeSettings(gradePage: Json, classId: string, periodName: string | undefined): WriteSettings | null {
  const periods: Json[] = gradePage?.classes?.[0]?.periods ?? [];
  const wanted = (periodName ?? "").toLowerCase();
  const period = periods.find((p) => String(p.name ?? "").toLowerCase() === wanted) ?? periods[0];
  const service = gradePage?.service;
  if (!period || !service?.id) return null;
  return {
    classId,
    period: { id: period.id, kind: period.kind ?? 2, name: period.name },
    service: { id: service.id, name: service.name, coefficient: service.coefficient || "1,00" },
  };
}

/** The assessment form payload, members in the order the companion service reads them. */
export function assessmentPayload(settings: WriteSettings, fields: AssessmentFields) {
  return {
    classId: settings.classId,
    serviceId: settings.service.id,
    serviceName: settings.service.name,
    serviceCoefficient: settings.service.coefficient,
    periodId: settings.period.id,
    periodG: settings.period.kind,
    periodName: settings.period.name,
    date: fields.date,
    publicationDate: fields.publicationDate,
    name: fields.name,
    scale: normaliseFormNumber(fields.scale),
    coefficient: normaliseFormNumber(fields.coefficient),
    isBonus: fields.isBonus,
    isLocked: fields.isLocked,
    rameneSur20: fields.rameneSur20,
    avecRemarques: fields.avecRemarques,
  };
}

/** The payload of a deletion, built from the assessment as it is. */
export function deletionPayload(settings: WriteSettings, assessment: Json) {
  const date = String(assessment.date ?? "").slice(0, 10);
  return {
    ...assessmentPayload(settings, {
      date,
      publicationDate: String(assessment.publicationDate ?? assessment.date ?? "").slice(0, 10),
      name: assessment.name,
      scale: "",
      coefficient: "",
      isBonus: false,
      isLocked: false,
      rameneSur20: false,
      avecRemarques: false,
    }),
    scale: assessment.scale,
    coefficient: assessment.coefficient,
  };
}

/** The date fields of the editor in edit mode: d/m/yyyy reordered, else the first ten characters. */
export function formDate(text: string | undefined): string {
  const t = text ?? "";
  const m = /^(\d{1,2})\/(\d{1,2})\/(\d{4})/.exec(t);
  if (m) return `${m[3]}-${m[2].padStart(2, "0")}-${m[1].padStart(2, "0")}`;
  return t.length >= 10 ? t.slice(0, 10) : "";
}

const JSON_HEADERS = { "Content-Type": "application/json" };

export function gradebookWrites(api: AuthedCalls) {
  const devoir = (id: string) => "/api/gradebook/devoirs/" + encodeURIComponent(id);
  return {
    createAssessment: (settings: WriteSettings, fields: AssessmentFields) =>
      api.postApi("/api/gradebook/devoirs", assessmentPayload(settings, fields)),
    updateAssessment: (id: string, settings: WriteSettings, fields: AssessmentFields) =>
      api.callApi(devoir(id), {
        method: "PATCH",
        headers: JSON_HEADERS,
        body: JSON.stringify(assessmentPayload(settings, fields)),
      }),
    deleteAssessment: (settings: WriteSettings, assessment: Json) =>
      api.callApi(devoir(assessment.id), {
        method: "DELETE",
        headers: JSON_HEADERS,
        body: JSON.stringify(deletionPayload(settings, assessment)),
      }),
    enterGrade: (devoirId: string, studentId: string, studentName: string, typed: string) =>
      api.callApi("/api/gradebook/grades", {
        method: "PUT",
        headers: JSON_HEADERS,
        body: JSON.stringify({ devoirId, studentId, studentName, value: encodeGradeEntry(typed) }),
      }),
  };
}
