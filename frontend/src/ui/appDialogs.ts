/**
 * The two application-wide dialogs any screen can open: the grade statistics (assessment
 * statistics, student evolution) and the new-discussion composer. Their providers sit at the
 * root (shell/AppDialogs.tsx) and draw the dialogs; screens only call the hooks below.
 *
 *   const { openStudentStats } = useStatisticsDialogs();
 *   const { openCompose } = useCompose();
 *   openCompose({ directRecipient: { name: "Marie Curie", kind: 4 } });
 */
import { createContext, useContext } from "react";

export interface AssignmentStatsInput {
  assignmentName: string;
  assignmentDate: string;
  scale: string;
  coefficient: string;
  grades: { studentId: string; studentName: string; value: string }[];
}

export interface StudentStatsInput {
  studentName: string;
  className?: string;
  classId?: string;
  /** A period name. */
  period?: string;
  serviceName?: string;
}

export type StatisticsRequest =
  | { kind: "assignment"; input: AssignmentStatsInput }
  | { kind: "student"; input: StudentStatsInput };

export interface StatisticsDialogs {
  openAssignmentStats: (input: AssignmentStatsInput) => void;
  openStudentStats: (input: StudentStatsInput) => void;
}

export interface ComposeOptions {
  /** Write to this one person (kind 3 teacher, 4 student, 34 staff). */
  directRecipient?: { name: string; kind: number };
  prefillSearch?: string;
  /** The tab shown first. */
  recipientKind?: number;
}

export interface ComposeDialog {
  openCompose: (options?: ComposeOptions) => void;
}

export const StatisticsContext = createContext<StatisticsDialogs | null>(null);
export const ComposeContext = createContext<ComposeDialog | null>(null);

export function useStatisticsDialogs(): StatisticsDialogs {
  const context = useContext(StatisticsContext);
  if (!context) throw new Error("useStatisticsDialogs must be used within StatisticsProvider");
  return context;
}

export function useCompose(): ComposeDialog {
  const context = useContext(ComposeContext);
  if (!context) throw new Error("useCompose must be used within ComposeProvider");
  return context;
}
