// The roll call's own shapes; the records of the attendance service are in core/records.
import type { StudentFlags } from "../../core/records";

export type {
  AttendanceColumn as SheetColumn,
  AttendanceEvent as RecordedEvent,
  AttendanceEventChange as EventChange,
  AttendanceSaveRequest,
  AttendanceSheet,
  AttendanceStudentChange as StudentChange,
  SheetStudent,
  StudentRecord as ClassStudent,
} from "../../core/records";

export type FlagKey = keyof StudentFlags;
/** Flags as shown or overridden: only some keys may be present. */
export type Flags = Partial<StudentFlags>;

export type AppelStatus = "pending" | "done" | "validated";

/** One lesson of the day as the roll call shows it. */
export interface RollCallLesson {
  id: string;
  subject: string;
  className: string;
  startTime: string; // dd/mm/yyyy HH:MM
  endTime: string;
  room?: string;
  appelStatus?: AppelStatus;
}
