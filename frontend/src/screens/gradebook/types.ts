// The grade page as the core builds it (core/services/grades.cpp, fetch_grades); the browser
// build's companion service answers the same shape.
export interface Grade {
  studentId: string;
  studentName: string;
  value: string;
  notInClass?: boolean;
}

export interface Assessment {
  id: string;
  date: string; // dd/mm/yyyy
  name: string;
  scale: string;
  coefficient: string;
  isLocked?: boolean;
  publicationDate?: string;
  periodNames?: string[];
  grades: Grade[];
}

export interface GradePageStudent {
  id: string;
  name: string;
  position?: number;
  className?: string;
}

export interface GradePagePeriod {
  id: string;
  name: string;
  kind?: number;
}

export interface GradePage {
  service: {
    id: string;
    name: string;
    subject?: { id?: string; name?: string; color?: string };
    teacher?: string;
    className?: string;
    coefficient?: string;
  };
  assignments: Assessment[];
  students: GradePageStudent[];
  classes: { id: string; name: string; kind?: number; periods?: GradePagePeriod[] }[];
  defaultScale?: string;
}
