// The report card as the core builds it (core/services/report_card.cpp, fetch_bulletin); the
// browser build's companion service answers the same shape, with `currentUserId` added.
export interface ReportCardSubject {
  subject?: { id?: string; name?: string };
  name?: string;
  coef?: number | string | null;
  coefficient?: number | string | null;
  averages?: {
    student?: number | string | null;
    classOverall?: number | string | null;
    class?: number | string | null;
    max?: number | string | null;
    min?: number | string | null;
  };
  assessments?: string[];
  teachers?: { name: string; id?: string }[];
}

export interface ReportCard {
  overallAssessments?: { name: string; value: string }[];
  subjects?: ReportCardSubject[];
  url?: string;
  currentUserId?: string;
}

export interface ClassStudent {
  id: string;
  name: string;
  kind?: number;
}
