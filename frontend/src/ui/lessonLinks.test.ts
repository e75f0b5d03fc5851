import { describe, expect, it } from "vitest";
import { attendanceLink, diaryLink, timeRange } from "./lessonLinks";

describe("lesson links", () => {
  const start = new Date(2026, 2, 9, 8, 0);
  const end = new Date(2026, 2, 9, 9, 5);

  it("writes the time range", () => {
    expect(timeRange(start, end)).toBe("08:00 - 09:05");
  });

  it("opens the attendance sheet of the lesson with every value encoded", () => {
    expect(attendanceLink({ subject: { name: "Mathématiques" }, groupNames: ["4B", "4B Latin"] }, start, end)).toBe(
      "/appel?date=2026-03-09&subject=Math%C3%A9matiques&class=4B%2C%204B%20Latin&time=08%3A00%20-%2009%3A05",
    );
    expect(attendanceLink({}, start, end)).toBe("/appel?date=2026-03-09&subject=&class=&time=08%3A00%20-%2009%3A05");
  });

  it("opens the diary of the lesson in edit mode", () => {
    expect(diaryLink("5#W10L1", start)).toBe("/cahier-de-textes?date=2026-03-09&courseId=5%23W10L1&edit=true");
  });
});
