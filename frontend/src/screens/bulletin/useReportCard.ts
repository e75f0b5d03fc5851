/**
 * The report card of the selected student, read 400 ms after the selection settles: moving
 * quickly through students reads only the one where the teacher stops. A read whose selection
 * changed meanwhile is dropped (the bridge cannot abort it).
 */
import { useCallback, useEffect, useState } from "react";
import { useAccountId } from "../../core/account";
import { useDataAccess } from "../../core/dataAccess";
import { mapErrorForDisplay, type DisplayedError } from "../../core/errors";
import type { BulletinRecord } from "../../core/records";

export const REPORT_CARD_DELAY_MS = 400;

export function useReportCard(student: string | undefined, classId: string | undefined, period: string | undefined) {
  const data = useDataAccess();
  const account = useAccountId();
  // The card with the selection it belongs to: a card is never shown under another student.
  const [read, setRead] = useState<{ key: string; card: BulletinRecord } | null>(null);
  const key = JSON.stringify([student, classId, period, account]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<DisplayedError | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    setRead(null);
    if (!student || !classId || account === null) {
      setLoading(false);
      return;
    }
    let cancelled = false;
    let done = false;
    setLoading(true);
    setError(null);
    const timer = setTimeout(() => {
      const t0 = performance.now();
      console.log("[Bulletin] fetch start: " + student);
      data.fetchBulletin(student, classId, period).then(
        (record) => {
          done = true;
          console.log(`[Bulletin] fetch done: ${student} (${Math.round(performance.now() - t0)}ms) cancelled=${cancelled}`);
          if (cancelled) return;
          setRead({ key, card: record });
          setLoading(false);
        },
        (e: unknown) => {
          done = true;
          const message = e instanceof Error ? e.message : String(e);
          console.log(`[Bulletin] fetch error: ${student} (${Math.round(performance.now() - t0)}ms) cancelled=${cancelled}`, message);
          if (cancelled) return;
          setError(mapErrorForDisplay(e));
          setLoading(false);
        },
      );
    }, REPORT_CARD_DELAY_MS);
    return () => {
      clearTimeout(timer);
      if (done) return;
      cancelled = true;
      console.log("[Bulletin] cancelled: " + student);
    };
  }, [student, classId, period, account, round, data, key]);

  const retry = useCallback(() => {
    setError(null);
    setRound((n) => n + 1);
  }, []);
  return { card: read && read.key === key ? read.card : null, loading, error, retry };
}
