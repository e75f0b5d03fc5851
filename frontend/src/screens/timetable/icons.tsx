/** Small icons of the timetable blocks. */
export const DiaryIcon = ({ className = "" }: { className?: string }) => (
  <svg viewBox="0 0 16 16" width="12" height="12" fill="none" stroke="currentColor" strokeWidth="1.6" className={className} aria-hidden="true">
    <path d="M3 2.5h7.5L13 5v8.5H3z" />
    <path d="M5.5 7h5M5.5 9.5h5" />
  </svg>
);

export const DownloadIcon = ({ className = "" }: { className?: string }) => (
  <svg viewBox="0 0 20 20" width="16" height="16" fill="none" stroke="currentColor" strokeWidth="1.8" className={className} aria-hidden="true">
    <path d="M10 3v10M6 9l4 4 4-4M4 16h12" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);
